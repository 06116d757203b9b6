/*
 * Searches for releases and asks the archive for their front covers. Search is the shared path of
 * FindPage, FindReleases and FindReleasesByBarcode, and FrontCover that of FindPage and
 * FrontCoverOf. FindPage holds its requests to a page budget, while the other entry points use the
 * request deadlines and the caller's stop token. Search requests carry the pacing; archive
 * requests carry the redirect policy instead.
 */
#include "search/MusicBrainzSource.h"

#include "platform/ProgramIdentity.h"
#include "search/CoverSearchConfig.h"
#include "search/MusicBrainzAnswer.h"

namespace sleevit {

namespace {

// The listing and every image pass two or three redirects on their way to a data node.
constexpr int kMaxArchiveRedirects = 5;

}  // namespace

// Address 0 must be the search service and address 1 the archive. The context must carry a pacing,
// since its pointer is dereferenced here.
MusicBrainzSource::MusicBrainzSource(const SourceContext& context)
    : inet_(context.Inet),
      musicBrainzAddress_(context.Address(0)),
      coverArtArchiveAddress_(context.Address(1)),
      deadlines_(context.Config.Deadlines),
      pacing_(*context.Pacing),
      archivePolicy_(context.CoverPolicy()),
      userAgent_(ProgramUserAgent()) {
    // Replaces only the hop limit; the rest of the context's cover policy stays as given.
    archivePolicy_.MaxHops = kMaxArchiveRedirects;
}

RequestOptions MusicBrainzSource::ArchiveRequest(std::size_t maxBytes,
                                                 std::chrono::milliseconds deadline) const {
    RequestOptions request{maxBytes, deadline};
    request.Redirects = archivePolicy_;
    request.UserAgent = userAgent_;
    return request;
}

RequestOptions MusicBrainzSource::CoverRequest() const {
    return ArchiveRequest(kMaxCoverBytes, deadlines_.Cover);
}

RequestOptions MusicBrainzSource::SearchRequest() const {
    RequestOptions request{kMaxAnswerBytes, deadlines_.Answer};
    request.UserAgent = userAgent_;
    request.Pacing = &pacing_;
    return request;
}

ReleaseList MusicBrainzSource::Search(const std::string& url, const RequestOptions& request) {
    const HttpText answer = inet_.Get(url, request);
    if (!answer) return {{}, "MusicBrainz: " + answer.Error};
    auto releases = ReadReleaseSearch(answer.Body);
    if (!releases) return {{}, "MusicBrainz: the answer holds no list of releases"};
    KeepOnePage(*releases);
    // An empty list still counts as success, because ReleaseList is judged by its Error alone.
    return {std::move(*releases), {}};
}

ReleaseList MusicBrainzSource::FindReleases(std::string_view artist, std::string_view album, int32_t page,
                                            std::stop_token stop) {
    if (artist.empty() && album.empty())
        return {{}, "MusicBrainz: there is no artist or album to search for"};
    RequestOptions request = SearchRequest();
    request.Stop = std::move(stop);
    return Search(MusicBrainzSearchUrl(musicBrainzAddress_, artist, album, page), request);
}

ReleaseList MusicBrainzSource::FindReleasesByBarcode(std::string_view barcode, std::stop_token stop) {
    if (barcode.empty()) return {{}, "MusicBrainz: there is no barcode to search for"};
    RequestOptions request = SearchRequest();
    request.Stop = std::move(stop);
    return Search(MusicBrainzBarcodeUrl(musicBrainzAddress_, barcode), request);
}

ArchiveCover MusicBrainzSource::FrontCover(std::string_view releaseId, const RequestOptions& listingRequest) {
    // There are three outcomes: an address, an error, or both fields empty, which is how a 404 and
    // a listing without a front image come back. Callers have to look at Error to tell a failure
    // from missing art.
    const HttpText listing =
        inet_.Get(CoverArtListingUrl(coverArtArchiveAddress_, releaseId), listingRequest);
    // 404: the release has no art.
    if (!listing) return {{}, listing.Status == 404 ? std::string() : listing.Error};
    return {FrontCoverAddress(listing.Body), {}};
}

ArchiveCover MusicBrainzSource::FrontCoverOf(std::string_view releaseId, std::stop_token stop) {
    RequestOptions request = ArchiveRequest(kMaxAnswerBytes, deadlines_.Answer);
    request.Stop = std::move(stop);
    return FrontCover(releaseId, request);
}

FoundPage MusicBrainzSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                      PageBudget& budget) {
    if (artist.empty() && album.empty())
        return {{}, "MusicBrainz: there is no artist or album to search for"};
    const ReleaseList releases = Search(MusicBrainzSearchUrl(musicBrainzAddress_, artist, album, page),
                                        budget.Bounded(SearchRequest()));
    if (!releases) return {{}, releases.Error};

    // Bounded takes its argument by value, so each listing starts again from the full deadline and
    // is cut to the time left at that moment.
    const RequestOptions listingRequest = ArchiveRequest(kMaxAnswerBytes, deadlines_.Answer);
    FoundPage found;
    std::string listingError;
    for (const MusicBrainzRelease& release : releases.Releases) {
        // The releases not asked about in time give no row.
        if (budget.Stop().stop_requested() || budget.TimeSpent()) {
            // Running out of time keeps the rows found so far; this text reaches the caller only
            // when there are none.
            listingError = budget.EndError();
            break;
        }
        // A release without art gives no row.
        ArchiveCover cover = FrontCover(release.Id, budget.Bounded(listingRequest));
        // A failed listing does not end the loop, and the last failure is the one kept. If one
        // release fails and a later one has a cover, the page is returned without an error.
        if (!cover.Error.empty()) listingError = std::move(cover.Error);
        if (!cover.Url.empty()) found.Covers.push_back({release.Title, release.EAN, std::move(cover.Url)});
    }
    // Tested again after the loop because a stop may arrive during the last listing. Rows already
    // found are dropped in that case.
    if (budget.Stop().stop_requested()) return {{}, std::string(kRequestStopped)};
    // The archive failing every release is a failed search, not a search without covers.
    if (found.Covers.empty() && !listingError.empty()) found.Error = "Cover Art Archive: " + listingError;
    return found;
}

}  // namespace sleevit
