#pragma once
// MusicBrainz's release search with the Cover Art Archive's front covers: one search request
// (paced, as MusicBrainz asks), then one listing per release; a release without art gives no row.
// Listings and images reach the archive through redirects, followed only to the archive's hosts.
#include <string>

#include "search/CoverSource.h"
#include "search/RequestPacing.h"
#include "search/SourceEntry.h"

namespace sleevit {

class MusicBrainzSource final : public CoverSource {
public:
    // Its addresses are MusicBrainz's and the Cover Art Archive's; it is paced.
    explicit MusicBrainzSource(const SourceContext& context);

    FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                       PageBudget& budget) override;
    RequestOptions CoverRequest() const override;
    bool CoversMustBeJpeg() const override { return true; }

private:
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
