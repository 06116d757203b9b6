/*
 * Fetches one page of albums, then asks for each row's UPC in turn. FindPage relies on FindAlbums
 * for the rows and on LookUpUpc for the barcodes; the search, the quota wait and the lookups all
 * draw on the caller's one budget. The HTTP client is held by reference and must outlive the
 * source.
 */
#include "search/DeezerSource.h"

#include <utility>

#include "platform/ProgramIdentity.h"
#include "search/CoverSearchConfig.h"

namespace sleevit {

DeezerSource::DeezerSource(const SourceContext& context)
    : inet_(context.Inet),
      deezerAddress_(context.Address(0)),
      deadlines_(context.Config.Deadlines),
      coverRequest_(context.CoverRequest(ProgramUserAgent())),
      userAgent_(ProgramUserAgent()) {}

// Redirects and pacing stay at their defaults, so a 30x answer fails and a 503 is not retried.
RequestOptions DeezerSource::AnswerRequest() const {
    RequestOptions request{kMaxAnswerBytes, deadlines_.Answer};
    request.UserAgent = userAgent_;
    return request;
}

std::string DeezerSource::LookUpUpc(const std::string& albumId, const PageBudget& budget) {
    // The lookup only adds the EAN: without time for it the row stays, without one.
    if (albumId.empty() || budget.TimeSpent()) return {};
    const HttpText answer =
        inet_.Get(DeezerAlbumUrl(deezerAddress_, albumId), budget.Bounded(AnswerRequest()));
    return answer ? ReadAlbumUpc(answer.Body) : std::string();
}

DeezerSearch DeezerSource::FindAlbums(std::string_view artist, std::string_view album, int32_t page,
                                      PageBudget& budget) {
    DeezerSearch search;
    if (artist.empty() && album.empty()) {
        search.Error = "Deezer: there is no artist or album to search for";
        return search;
    }
    const std::string url = DeezerSearchUrl(deezerAddress_, artist, album, page);
    // Two requests at most: retried turns true only after the quota wait, and a second quota error
    // is then reported like any other.
    for (bool retried = false;; retried = true) {
        const HttpText answer = inet_.Get(url, budget.Bounded(AnswerRequest()));
        if (!answer) {
            search.Error = "Deezer: " + answer.Error;
            return search;
        }
        search = ReadAlbumSearch(answer.Body);
        if (!search.OverQuota || retried) break;
        if (!budget.Wait(kDeezerQuotaWait)) {
            search.Error = budget.EndError();
            return search;
        }
    }
    if (!search.Error.empty()) search.Error = "Deezer: " + search.Error;
    // Cut before FindPage loops over the albums, so a longer answer cannot cause extra lookups.
    KeepOnePage(search.Albums);
    return search;
}

FoundPage DeezerSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                 PageBudget& budget) {
    DeezerSearch search = FindAlbums(artist, album, page, budget);
    if (!search.Error.empty()) return {{}, std::move(search.Error)};

    FoundPage found;
    for (DeezerAlbum& result : search.Albums) {
        // A stopped lookup looks like a missing UPC, so the stop is checked here before each row;
        // it discards the rows gathered so far. Spent time does not end the loop: the remaining
        // rows just get no EAN.
        if (budget.Stop().stop_requested()) return {{}, std::string(kRequestStopped)};
        // The search answer carries no barcode; a failed lookup leaves the EAN empty.
        std::string ean = LookUpUpc(result.Id, budget);
        found.Covers.push_back({std::move(result.Title), std::move(ean), std::move(result.CoverUrl)});
    }
    return found;
}

}  // namespace sleevit
