#include "search/MusicBrainzSource.h"

#include <cctype>

#include "platform/ProgramIdentity.h"

namespace sleevit {

namespace {

// The listing and every image pass two or three redirects on their way to a data node.
constexpr int kMaxArchiveRedirects = 5;
const std::vector<std::string> kArchiveHosts = {"coverartarchive.org", "archive.org", "*.archive.org"};

std::string AddressOr(const std::string& address, std::string_view builtIn) {
    return address.empty() ? std::string(builtIn) : address;
}

// Listings name their images over http; they are fetched over https, except from a base address
// the user set, which is taken as it is.
std::string OverHttps(const std::string& address, const std::string& openHost) {
    constexpr std::string_view kHttp = "http://";
    if (address.size() < kHttp.size() || HostOf(address) == openHost) return address;
    for (size_t i = 0; i < kHttp.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kHttp[i]) return address;
    return "https://" + address.substr(kHttp.size());
}

}  // namespace

MusicBrainzSource::MusicBrainzSource(HttpClient& inet, const std::string& musicBrainzAddress,
                                     const std::string& coverArtArchiveAddress, SourceDeadlines deadlines,
                                     RequestPacing& pacing)
    : inet_(inet),
      musicBrainzAddress_(AddressOr(musicBrainzAddress, kMusicBrainzAddress)),
      coverArtArchiveAddress_(AddressOr(coverArtArchiveAddress, kCoverArtArchiveAddress)),
      deadlines_(deadlines),
      pacing_(pacing),
      userAgent_(ProgramUserAgent()) {}

RequestOptions MusicBrainzSource::ArchiveRequest(std::size_t maxBytes,
                                                 std::chrono::milliseconds deadline) const {
    RequestOptions request{maxBytes, deadline};
    request.Redirects.MaxHops = kMaxArchiveRedirects;
    request.Redirects.AllowedHosts = kArchiveHosts;
    if (coverArtArchiveAddress_ != kCoverArtArchiveAddress)
        request.Redirects.OpenHost = HostOf(coverArtArchiveAddress_);
    request.UserAgent = userAgent_;
    return request;
}

RequestOptions MusicBrainzSource::CoverRequest() const {
    return ArchiveRequest(kMaxCoverBytes, deadlines_.Cover);
}

ReleaseList MusicBrainzSource::Search(const std::string& url, std::stop_token stop) {
    RequestOptions searchRequest{kMaxAnswerBytes, deadlines_.Answer};
    searchRequest.UserAgent = userAgent_;
    searchRequest.Pacing = &pacing_;
    searchRequest.Stop = stop;
    const HttpText answer = inet_.Get(url, searchRequest);
    if (!answer) return {{}, "MusicBrainz: " + answer.Error};
    auto releases = ReadReleaseSearch(answer.Body);
    if (!releases) return {{}, "MusicBrainz: the answer holds no list of releases"};
    return {std::move(*releases), {}};
}

ReleaseList MusicBrainzSource::FindReleases(std::string_view artist, std::string_view album, int32_t page,
                                            std::stop_token stop) {
    if (artist.empty() && album.empty())
        return {{}, "MusicBrainz: there is no artist or album to search for"};
    return Search(MusicBrainzSearchUrl(musicBrainzAddress_, artist, album, page), std::move(stop));
}

ReleaseList MusicBrainzSource::FindReleasesByBarcode(std::string_view barcode, std::stop_token stop) {
    if (barcode.empty()) return {{}, "MusicBrainz: there is no barcode to search for"};
    return Search(MusicBrainzBarcodeUrl(musicBrainzAddress_, barcode), std::move(stop));
}

ArchiveCover MusicBrainzSource::FrontCoverOf(std::string_view releaseId, std::stop_token stop) {
    RequestOptions listingRequest = ArchiveRequest(kMaxAnswerBytes, deadlines_.Answer);
    listingRequest.Stop = std::move(stop);
    const HttpText listing =
        inet_.Get(CoverArtListingUrl(coverArtArchiveAddress_, releaseId), listingRequest);
    // 404: the release has no art.
    if (!listing) return {{}, listing.Status == 404 ? std::string() : listing.Error};
    const std::string cover = FrontCoverAddress(listing.Body);
    return {cover.empty() ? cover : OverHttps(cover, listingRequest.Redirects.OpenHost), {}};
}

FoundPage MusicBrainzSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                      std::stop_token stop) {
    const ReleaseList releases = FindReleases(artist, album, page, stop);
    if (!releases) return {{}, releases.Error};
    FoundPage found;
    std::string listingError;
    for (const MusicBrainzRelease& release : releases.Releases) {
        if (stop.stop_requested()) return {{}, std::string(kRequestStopped)};
        // A release without art gives no row.
        ArchiveCover cover = FrontCoverOf(release.Id, stop);
        if (!cover.Error.empty()) listingError = std::move(cover.Error);
        if (!cover.Url.empty()) found.Covers.push_back({release.Title, release.EAN, std::move(cover.Url)});
    }
    // The archive failing every release is a failed search, not a search without covers.
    if (found.Covers.empty() && !listingError.empty()) found.Error = "Cover Art Archive: " + listingError;
    return found;
}

}  // namespace sleevit
