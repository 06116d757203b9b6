/*
 * Builds the album search address and turns its JSON answer into titles with cover addresses. The
 * address asks for every row up to the end of the wanted page and the reader skips the rows of
 * earlier pages, so both must be given the same page, counted from 1. Artwork addresses are
 * switched to the large size as the rows are read.
 */
#include "search/ITunesAnswer.h"

#include "search/JsonAnswer.h"
#include "search/SearchQuery.h"

namespace sleevit {

using nlohmann::json;

namespace {

constexpr std::string_view kLargeSize = "1200x1200";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the digits starting at `at`; `at` itself when there are none.
size_t DigitsEnd(std::string_view text, size_t at) {
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at;
}

// The end of "<digits>x<digits>" at `at` when "bb" or "-<digit>" follows it; 0 when none is there.
size_t SizeTokenEnd(std::string_view text, size_t at) {
    // In "100x100bb" width is 3 and height is 7, so 7 is returned and "bb" stays outside the
    // token. The shortest token has three characters, which leaves 0 free to mean none.
    const size_t width = DigitsEnd(text, at);
    if (width == at || width >= text.size() || text[width] != 'x') return 0;
    const size_t height = DigitsEnd(text, width + 1);
    if (height == width + 1) return 0;
    const std::string_view rest = text.substr(height);
    const bool newForm = rest.starts_with("bb");
    const bool oldForm = rest.size() >= 2 && rest[0] == '-' && IsDigit(rest[1]);
    return newForm || oldForm ? height : 0;
}

}  // namespace

std::string ITunesSearchUrl(std::string_view baseAddress, std::string_view artist, std::string_view album,
                            int32_t page, std::string_view country) {
    std::string term(artist);
    // The space is added only after an artist, so an album alone gives a term without a leading
    // blank.
    if (!album.empty()) term += (term.empty() ? "" : " ") + std::string(album);
    return std::string(baseAddress) + "/search?term=" + PercentEncode(term) +
           "&entity=album&media=music&limit=" + std::to_string(int64_t{kRowsPerPage} * page) +
           "&country=" + PercentEncode(country);
}

std::optional<std::vector<ITunesAlbum>> ReadITunesAlbums(std::string_view answer, int32_t page) {
    const auto parsed = ParseJsonAnswer(answer);
    const json* results = parsed ? MemberOf(*parsed, "results") : nullptr;
    if (results == nullptr || !results->is_array()) return std::nullopt;
    const int64_t first = int64_t{kRowsPerPage} * (int64_t{page} - 1);
    int64_t collection = 0;
    std::vector<ITunesAlbum> albums;
    for (const json& result : *results) {
        // The counter moves only for collection rows, and before the artwork is looked at, so a
        // row without artwork still uses up its place. With ten rows a page, page 2 has first =
        // 10: collections 1 to 10 are skipped, 11 to 20 are read, and the 21st ends the loop.
        if (TextOf(result, "wrapperType") != "collection" || collection++ < first) continue;
        if (collection > first + kRowsPerPage) break;
        const std::string artwork = TextOf(result, "artworkUrl100");
        if (artwork.empty()) continue;
        std::string title = TextOf(result, "collectionName");
        const std::string artist = TextOf(result, "artistName");
        if (!artist.empty()) title += " - " + artist;
        albums.push_back({std::move(title), LargeArtworkUrl(artwork)});
    }
    return albums;
}

std::string LargeArtworkUrl(std::string_view artworkUrl) {
    const size_t slash = artworkUrl.rfind('/');
    const size_t segment = slash == std::string_view::npos ? 0 : slash + 1;
    size_t tokenStart = 0;
    size_t tokenEnd = 0;
    // Without the skip below, "100x100bb" would match again at "00x100bb" and "0x100bb", and "10"
    // would be left standing before the new size. A later token in the segment replaces an earlier
    // one.
    for (size_t at = segment; at < artworkUrl.size(); ++at) {
        // A token starts where a run of digits starts.
        if (at > segment && IsDigit(artworkUrl[at - 1])) continue;
        if (const size_t end = SizeTokenEnd(artworkUrl, at)) {
            tokenStart = at;
            tokenEnd = end;
        }
    }
    if (tokenEnd == 0) return std::string(artworkUrl);
    return std::string(artworkUrl.substr(0, tokenStart)) + std::string(kLargeSize) +
           std::string(artworkUrl.substr(tokenEnd));
}

}  // namespace sleevit
