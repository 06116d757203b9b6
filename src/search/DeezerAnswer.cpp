/*
 * Builds the search and lookup addresses and turns the JSON answers into plain values, sending no
 * request itself. The functions share no state. An unusable search answer comes back as text in
 * Error, an unusable lookup answer as an empty UPC, so a caller must check Error before it takes
 * an empty album list for no results.
 */
#include "search/DeezerAnswer.h"

#include <algorithm>

#include "search/JsonAnswer.h"
#include "search/SearchQuery.h"

namespace sleevit {

using nlohmann::json;

namespace {

constexpr int64_t kQuotaErrorCode = 4;

// std::all_of holds for an empty range, so empty text is ruled out first.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Ids are numbers in today's answers and strings of digits in old ones.
std::string IdText(const json& value) {
    // A negative or fractional number fails both tests and gives no id, like text with anything
    // but digits.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_string() && IsDigits(value.get_ref<const std::string&>())) return value.get<std::string>();
    return {};
}

std::string QuotedField(std::string_view name, std::string_view value) {
    std::string text(value);
    std::replace(text.begin(), text.end(), '"', ' ');
    return std::string(name) + ":\"" + text + "\"";
}

// `{"error":{"type","message","code"}}`, with or without code, or `{"error":"Not Found"}`.
void ReadError(const json& error, DeezerSearch& search) {
    if (error.is_string()) {
        search.Error = error.get<std::string>();
    } else {
        search.Error = TextOf(error, "message");
        if (search.Error.empty()) search.Error = TextOf(error, "type");
        const json* code = MemberOf(error, "code");
        // Code 4 counts as a number or as text; any other code, or none, leaves OverQuota false.
        search.OverQuota =
            code != nullptr && ((code->is_number_integer() && code->get<int64_t>() == kQuotaErrorCode) ||
                                (code->is_string() && code->get<std::string>() == "4"));
    }
    // Error must not stay empty here, because an empty Error means that the search was answered.
    if (search.Error.empty()) search.Error = "an error without a message";
}

}  // namespace

std::string DeezerQuery(std::string_view artist, std::string_view album) {
    std::string query;
    if (!artist.empty()) query = QuotedField("artist", artist);
    // The blank goes in only after an artist: Abba and Gold give artist:"Abba" album:"Gold", Gold
    // alone gives album:"Gold".
    if (!album.empty()) query += (query.empty() ? "" : " ") + QuotedField("album", album);
    return query;
}

std::string DeezerSearchUrl(std::string_view baseAddress, std::string_view artist, std::string_view album,
                            int32_t page) {
    // The index counts rows from 0: with ten rows a page, page 1 starts at 0 and page 3 at 20. The
    // 64-bit product cannot overflow for an int32_t page.
    const int64_t index = int64_t{kRowsPerPage} * (int64_t{page} - 1);
    return std::string(baseAddress) + "/search/album?q=" + PercentEncode(DeezerQuery(artist, album)) +
           "&index=" + std::to_string(index) + "&limit=" + std::to_string(kRowsPerPage);
}

// The id goes into the path unescaped, so it has to be digits only, as IdText leaves it.
std::string DeezerAlbumUrl(std::string_view baseAddress, std::string_view albumId) {
    return std::string(baseAddress) + "/album/" + std::string(albumId);
}

DeezerSearch ReadAlbumSearch(std::string_view answer) {
    DeezerSearch search;
    const auto parsed = ParseJsonAnswer(answer);
    if (!parsed) {
        search.Error = "the answer is no JSON";
        return search;
    }
    if (const json* error = MemberOf(*parsed, "error")) {
        ReadError(*error, search);
        return search;
    }
    const json* albums = MemberOf(*parsed, "data");
    if (albums == nullptr || !albums->is_array()) {
        search.Error = "the answer holds no list of albums";
        return search;
    }
    for (const json& album : *albums) {
        std::string cover = TextOf(album, "cover_xl");
        if (cover.empty()) cover = TextOf(album, "cover_big");
        if (cover.empty()) continue;
        const json* id = MemberOf(album, "id");
        std::string name = TextOf(album, "title");
        const json* artist = MemberOf(album, "artist");
        std::string artistName = artist != nullptr ? TextOf(*artist, "name") : std::string();
        // Built before name and artistName are moved from below; without an artist the title
        // stands alone, with no dash.
        std::string title = artistName.empty() ? name : name + " - " + artistName;
        search.Albums.push_back({id != nullptr ? IdText(*id) : std::string(), std::move(title),
                                 std::move(cover), std::move(name), std::move(artistName)});
    }
    return search;
}

std::string ReadAlbumUpc(std::string_view answer) {
    const auto parsed = ParseJsonAnswer(answer);
    return parsed ? TextOf(*parsed, "upc") : std::string();
}

}  // namespace sleevit
