/*
 * Builds the addresses for release searches and for a release's image listing, and reads both
 * kinds of answer. A search answer yields rows whose id has been checked; such an id makes the
 * listing address, and the listing yields one image address. Text fields that are absent or of
 * another type read as empty.
 */
#include "search/MusicBrainzAnswer.h"

#include <algorithm>
#include <array>

#include "search/JsonAnswer.h"
#include "search/SearchQuery.h"

namespace sleevit {

using nlohmann::json;

namespace {

constexpr std::string_view kSearchSyntax = "+-&|!(){}[]^\"~*?:\\/";

// The thumbnails by preference: the largest the listing offers up to 1200 pixels; "large" and
// "small" are the old names of 500 and 250.
constexpr std::array<std::string_view, 5> kThumbnailKeys = {"1200", "500", "large", "250", "small"};

// The image marked front, else the first whose types include "Front".
const json* FrontImage(const json& images) {
    // Two passes, so that a marked image wins over an earlier one that only has the type: with
    // types ["Front"] on the first image and front: true on the second, the second is returned.
    // The result points into `images`.
    for (const json& image : images) {
        const json* front = MemberOf(image, "front");
        if (front != nullptr && front->is_boolean() && front->get<bool>()) return &image;
    }
    for (const json& image : images) {
        const json* types = MemberOf(image, "types");
        if (types != nullptr && types->is_array() &&
            std::find(types->begin(), types->end(), json("Front")) != types->end())
            return &image;
    }
    return nullptr;
}

}  // namespace

std::string EscapeSearchValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        // AC/DC becomes AC\/DC. Likewise a closing parenthesis in a title does not end the group
        // that MusicBrainzQuery puts around the value.
        if (kSearchSyntax.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string MusicBrainzQuery(std::string_view artist, std::string_view album) {
    std::string query;
    if (!album.empty()) query = "release:(" + EscapeSearchValue(album) + ")";
    if (!artist.empty())
        query += (query.empty() ? "" : " AND ") + ("artist:(" + EscapeSearchValue(artist) + ")");
    return query;
}

std::string MusicBrainzSearchUrl(std::string_view baseAddress, std::string_view artist,
                                 std::string_view album, int32_t page) {
    // Pages count from 1: with ten rows a page, page 1 starts at offset 0 and page 3 at 20. The
    // 64-bit product keeps a large page number from overflowing.
    const int64_t offset = int64_t{kRowsPerPage} * (int64_t{page} - 1);
    // The value is escaped before it is percent-encoded, so the backslashes are still part of the
    // query once the address is decoded.
    return std::string(baseAddress) +
           "/ws/2/release?query=" + PercentEncode(MusicBrainzQuery(artist, album)) +
           "&fmt=json&limit=" + std::to_string(kRowsPerPage) + "&offset=" + std::to_string(offset);
}

std::string MusicBrainzBarcodeUrl(std::string_view baseAddress, std::string_view barcode) {
    return std::string(baseAddress) +
           "/ws/2/release?query=" + PercentEncode("barcode:" + EscapeSearchValue(barcode)) +
           "&fmt=json&limit=" + std::to_string(kRowsPerPage);
}

std::string CoverArtListingUrl(std::string_view baseAddress, std::string_view releaseId) {
    // The id goes in without encoding, so it must be one that IsMusicBrainzId accepts.
    return std::string(baseAddress) + "/release/" + std::string(releaseId);
}

std::string ArtistCreditText(const json& credit) {
    std::string text;
    if (!credit.is_array()) return text;
    for (const json& part : credit) {
        std::string name = TextOf(part, "name");
        if (name.empty()) {
            const json* artist = MemberOf(part, "artist");
            if (artist != nullptr) name = TextOf(*artist, "name");
        }
        // A join phrase belongs to the part before it: "A" with " Ft. " and then "B" gives "A Ft.
        // B". A part without one adds its name alone.
        text += name + TextOf(part, "joinphrase");
    }
    return text;
}

bool IsMusicBrainzId(std::string_view id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        // Groups of 8, 4, 4 and 4 digits, each followed by a dash, put the dashes at 8, 13, 18 and
        // 23 and leave 12 digits at the end.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::optional<std::vector<MusicBrainzRelease>> ReadReleaseSearch(std::string_view answer) {
    const auto parsed = ParseJsonAnswer(answer);
    if (!parsed) return std::nullopt;
    const json* releases = MemberOf(*parsed, "releases");
    if (releases == nullptr || !releases->is_array()) return std::nullopt;
    std::vector<MusicBrainzRelease> found;
    for (const json& release : *releases) {
        std::string id = TextOf(release, "id");
        // The id goes into the listing's address: anything else could point the request elsewhere.
        if (!IsMusicBrainzId(id)) continue;
        std::string album = TextOf(release, "title");
        const json* credit = MemberOf(release, "artist-credit");
        std::string artists = credit != nullptr ? ArtistCreditText(*credit) : std::string();
        // Copies album and artists, since both are moved into the row afterwards.
        std::string title = artists.empty() ? album : album + " - " + artists;
        found.push_back({std::move(id), std::move(title), TextOf(release, "barcode"), std::move(album),
                         std::move(artists)});
    }
    return found;
}

std::string FrontCoverAddress(std::string_view listing) {
    const auto parsed = ParseJsonAnswer(listing);
    if (!parsed) return {};
    const json* images = MemberOf(*parsed, "images");
    if (images == nullptr || !images->is_array()) return {};
    const json* front = FrontImage(*images);
    if (front == nullptr) return {};
    if (const json* thumbnails = MemberOf(*front, "thumbnails")) {
        // The first key with an address wins, so a listing with "250" and "large" gives "large".
        // When no key has one, the image's own address is the fallback.
        for (const std::string_view key : kThumbnailKeys) {
            std::string address = TextOf(*thumbnails, key);
            if (!address.empty()) return address;
        }
    }
    return TextOf(*front, "image");
}

}  // namespace sleevit
