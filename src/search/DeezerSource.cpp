#include "search/DeezerSource.h"

#include <utility>

#include "platform/ProgramIdentity.h"

namespace sleevit {

DeezerSource::DeezerSource(HttpClient& inet, const std::string& deezerAddress, SourceDeadlines deadlines,
                           WaitClock& clock)
    : inet_(inet),
      deezerAddress_(deezerAddress.empty() ? std::string(kDeezerAddress) : deezerAddress),
      deadlines_(deadlines),
      clock_(clock),
      userAgent_(ProgramUserAgent()) {}

RequestOptions DeezerSource::AnswerRequest(std::stop_token stop) const {
    RequestOptions request{kMaxAnswerBytes, deadlines_.Answer};
    request.UserAgent = userAgent_;
    request.Stop = std::move(stop);
    return request;
}

RequestOptions DeezerSource::CoverRequest() const {
    RequestOptions request{kMaxCoverBytes, deadlines_.Cover};
    request.UserAgent = userAgent_;
    return request;
}

std::string DeezerSource::LookUpUpc(const std::string& albumId, const RequestOptions& request) {
    if (albumId.empty()) return {};
    const HttpText answer = inet_.Get(DeezerAlbumUrl(deezerAddress_, albumId), request);
    return answer ? ReadAlbumUpc(answer.Body) : std::string();
}

DeezerSearch DeezerSource::FindAlbums(std::string_view artist, std::string_view album, int32_t page,
                                      std::stop_token stop) {
    DeezerSearch search;
    if (artist.empty() && album.empty()) {
        search.Error = "Deezer: there is no artist or album to search for";
        return search;
    }
    const RequestOptions request = AnswerRequest(stop);
    const std::string url = DeezerSearchUrl(deezerAddress_, artist, album, page);
    for (bool retried = false;; retried = true) {
        const HttpText answer = inet_.Get(url, request);
        if (!answer) {
            search.Error = "Deezer: " + answer.Error;
            return search;
        }
        search = ReadAlbumSearch(answer.Body);
        if (!search.OverQuota || retried) break;
        if (!clock_.Wait(kDeezerQuotaWait, stop)) {
            search.Error = std::string(kRequestStopped);
            return search;
        }
    }
    if (!search.Error.empty()) search.Error = "Deezer: " + search.Error;
    return search;
}

FoundPage DeezerSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                 std::stop_token stop) {
    DeezerSearch search = FindAlbums(artist, album, page, stop);
    if (!search.Error.empty()) return {{}, std::move(search.Error)};
    const RequestOptions request = AnswerRequest(stop);

    FoundPage found;
    for (DeezerAlbum& result : search.Albums) {
        if (stop.stop_requested()) return {{}, std::string(kRequestStopped)};
        // The search answer carries no barcode; a failed lookup leaves the EAN empty.
        std::string ean = LookUpUpc(result.Id, request);
        found.Covers.push_back({std::move(result.Title), std::move(ean), std::move(result.CoverUrl)});
    }
    return found;
}

}  // namespace sleevit
