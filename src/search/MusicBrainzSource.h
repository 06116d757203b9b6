#pragma once
// MusicBrainz's release search with the Cover Art Archive's front covers: one search request
// (paced, as MusicBrainz asks), then one listing per release; a release without art gives no row.
// Listings and images reach the archive through redirects, followed only to the archive's hosts.
#include <string>
#include <vector>

#include "search/CoverSource.h"
#include "search/MusicBrainzAnswer.h"
#include "search/RequestPacing.h"
#include "search/SourceEntry.h"

namespace sleevit {

// The releases of a search, or why there are none.
struct ReleaseList {
    std::vector<MusicBrainzRelease> Releases;
    std::string Error;
    explicit operator bool() const { return Error.empty(); }
};

// The address of a release's front cover in the archive: empty when the release has no front
// image, and then Error says why when the archive could not be asked.
struct ArchiveCover {
    std::string Url;
    std::string Error;
};

class MusicBrainzSource final : public CoverSource {
public:
    // Its addresses are MusicBrainz's and the Cover Art Archive's; it is paced.
    explicit MusicBrainzSource(const SourceContext& context);

    FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                       PageBudget& budget) override;
    RequestOptions CoverRequest() const override;
    bool CoversMustBeJpeg() const override { return true; }

    // The steps of FindPage, for callers that pick among the releases before fetching listings:
    // one paced search for a page of releases, by artist and album or by barcode, and the front
    // cover of one release.
    ReleaseList FindReleases(std::string_view artist, std::string_view album, int32_t page,
                             std::stop_token stop);
    ReleaseList FindReleasesByBarcode(std::string_view barcode, std::stop_token stop);
    ArchiveCover FrontCoverOf(std::string_view releaseId, std::stop_token stop);

private:
    RequestOptions SearchRequest() const;
    // One page of releases at most, whatever the answer lists.
    ReleaseList Search(const std::string& url, const RequestOptions& request);
    ArchiveCover FrontCover(std::string_view releaseId, const RequestOptions& listingRequest);
    // The listing request and the cover downloads: redirects only to the archive's hosts.
    RequestOptions ArchiveRequest(std::size_t maxBytes, std::chrono::milliseconds deadline) const;

    HttpClient& inet_;
    std::string musicBrainzAddress_;
    std::string coverArtArchiveAddress_;
    SourceDeadlines deadlines_;
    RequestPacing& pacing_;
    RedirectPolicy archivePolicy_;
    std::string userAgent_;
};

}  // namespace sleevit
