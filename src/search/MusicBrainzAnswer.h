#pragma once
// MusicBrainz's release search and the Cover Art Archive's listing of a release: the request
// addresses and what is read from the JSON answers.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

// A backslash before every character of the search syntax (+ - & | ! ( ) { } [ ] ^ " ~ * ? : \ /),
// so that a title with a quote or a colon stays one value.
std::string EscapeSearchValue(std::string_view value);
// "release:(<album>) AND artist:(<artist>)", leaving out a field that is empty.
std::string MusicBrainzQuery(std::string_view artist, std::string_view album);
// The release search for one page of ten results.
std::string MusicBrainzSearchUrl(std::string_view baseAddress, std::string_view artist,
                                 std::string_view album, int32_t page);
// The releases that carry a barcode, up to ten.
std::string MusicBrainzBarcodeUrl(std::string_view baseAddress, std::string_view barcode);
// The Cover Art Archive's listing of one release.
std::string CoverArtListingUrl(std::string_view baseAddress, std::string_view releaseId);

struct MusicBrainzRelease {
    std::string Id;
    // The release title, " - ", the artist credit.
    std::string Title;
    // The barcode; empty when the release has none.
    std::string EAN;
    // The release title and the artist credit apart.
    std::string Album;
    std::string Artist;
};

// The releases of a search answer whose id can name a listing; nothing when the answer holds no
// release list.
std::optional<std::vector<MusicBrainzRelease>> ReadReleaseSearch(std::string_view answer);

// The credited names joined by their join phrases ("A Ft. B & C"); a name missing in the credit
// is taken from its artist.
std::string ArtistCreditText(const nlohmann::json& credit);

// A MusicBrainz id: 36 characters, lower-case hex digits in groups of 8-4-4-4-12.
bool IsMusicBrainzId(std::string_view id);

// The address of the front cover in a listing, at the largest size it offers up to 1200 pixels;
// empty when the listing has no front image.
std::string FrontCoverAddress(std::string_view listing);

}  // namespace sleevit
