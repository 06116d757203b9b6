#include "search/MusicBrainzSource.h"

#include "platform/ProgramIdentity.h"
#include "search/CoverSearchConfig.h"
#include "search/MusicBrainzAnswer.h"

namespace sleevit {

namespace {

// The listing and every image pass two or three redirects on their way to a data node.
constexpr int kMaxArchiveRedirects = 5;

}  // namespace

MusicBrainzSource::MusicBrainzSource(const SourceContext& context)
    : inet_(context.Inet),
      musicBrainzAddress_(context.Address(0)),
      coverArtArchiveAddress_(context.Address(1)),
      deadlines_(context.Config.Deadlines),
      pacing_(*context.Pacing),
      archivePolicy_(context.CoverPolicy()),
      userAgent_(ProgramUserAgent()) {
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

FoundPage MusicBrainzSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                      PageBudget& budget) {
    if (artist.empty() && album.empty())
        return {{}, "MusicBrainz: there is no artist or album to search for"};
    RequestOptions searchRequest{kMaxAnswerBytes, deadlines_.Answer};
    searchRequest.UserAgent = userAgent_;
    searchRequest.Pacing = &pacing_;
    const HttpText answer = inet_.Get(MusicBrainzSearchUrl(musicBrainzAddress_, artist, album, page),
                                      budget.Bounded(searchRequest));
    if (!answer) return {{}, "MusicBrainz: " + answer.Error};
    auto releases = ReadReleaseSearch(answer.Body);
    if (!releases) return {{}, "MusicBrainz: the answer holds no list of releases"};
    KeepOnePage(*releases);

    const RequestOptions listingRequest = ArchiveRequest(kMaxAnswerBytes, deadlines_.Answer);
    FoundPage found;
    std::string listingError;
    for (const MusicBrainzRelease& release : *releases) {
        // The releases not asked about in time give no row.
        if (budget.Stop().stop_requested() || budget.TimeSpent()) {
            listingError = budget.EndError();
            break;
        }
        const HttpText listing = inet_.Get(CoverArtListingUrl(coverArtArchiveAddress_, release.Id),
                                           budget.Bounded(listingRequest));
        // 404: the release has no art, so no row.
        if (!listing) {
            if (listing.Status != 404) listingError = listing.Error;
            continue;
        }
        const std::string cover = FrontCoverAddress(listing.Body);
        if (!cover.empty()) found.Covers.push_back({release.Title, release.EAN, cover});
    }
    if (budget.Stop().stop_requested()) return {{}, std::string(kRequestStopped)};
    // The archive failing every release is a failed search, not a search without covers.
    if (found.Covers.empty() && !listingError.empty()) found.Error = "Cover Art Archive: " + listingError;
    return found;
}

}  // namespace sleevit
