// Fuzz targets for the JSON answers of the online sources: MusicBrainz's release search with the
// Cover Art Archive's listings, Deezer's album search with its album lookups, and iTunes' album
// search with its artwork addresses. The input also
// serves as search words, whose encoding must keep every character inside its value.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "entries/FuzzEntries.h"
#include "search/DeezerAnswer.h"
#include "search/ITunesAnswer.h"
#include "search/MusicBrainzAnswer.h"
#include "search/SearchQuery.h"

namespace sleevit::fuzz {
namespace {

bool IsUnreservedOrEncoded(std::string_view encoded) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~')
            continue;
        if (c != '%' || i + 2 >= encoded.size() || kHex.find(encoded[i + 1]) == std::string_view::npos ||
            kHex.find(encoded[i + 2]) == std::string_view::npos)
            return false;
        i += 2;
    }
    return true;
}

// Drops the backslash before each escaped character.
std::string Unescape(std::string_view escaped) {
    std::string text;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size()) ++i;
        text += escaped[i];
    }
    return text;
}

}  // namespace

void MusicBrainzAnswerText(FuzzInput input) {
    const std::string_view text = AsText(input);
    if (const auto releases = ReadReleaseSearch(text)) {
        for (const MusicBrainzRelease& release : *releases)
            Check(IsMusicBrainzId(release.Id), "a release whose id is no MusicBrainz id was taken");
    }
    FrontCoverAddress(text);

    Check(Unescape(EscapeSearchValue(text)) == text, "an escaped search value does not read back");
    const std::string query = MusicBrainzQuery(text, text);
    Check(IsUnreservedOrEncoded(PercentEncode(query)), "a query value holds a character that ends it");
}

void DeezerAnswerText(FuzzInput input) {
    const std::string_view text = AsText(input);
    const DeezerSearch search = ReadAlbumSearch(text);
    Check(search.Error.empty() || search.Albums.empty(), "a failed search lists albums");
    Check(!search.OverQuota || !search.Error.empty(), "a quota error without a message");
    for (const DeezerAlbum& album : search.Albums) {
        Check(!album.CoverUrl.empty(), "an album without a cover was taken");
        Check(std::all_of(album.Id.begin(), album.Id.end(), [](char c) { return c >= '0' && c <= '9'; }),
              "an album id that is not all digits");
    }
    ReadAlbumUpc(text);

    const std::string query = DeezerQuery(text, text);
    Check(std::count(query.begin(), query.end(), '"') == (text.empty() ? 0 : 4),
          "a quote inside a value ends it early");
}

void ITunesAnswerText(FuzzInput input) {
    const std::string_view text = AsText(input);
    for (const int32_t page : {1, 2}) {
        if (const auto albums = ReadITunesAlbums(text, page)) {
            Check(albums->size() <= static_cast<size_t>(kRowsPerPage), "more than a page of albums");
            for (const ITunesAlbum& album : *albums)
                Check(!album.CoverUrl.empty(), "an album without artwork was taken");
        }
    }

    // Only the last path segment's size token changes, once.
    const std::string large = LargeArtworkUrl(text);
    const size_t slash = text.rfind('/');
    const size_t kept = slash == std::string_view::npos ? 0 : slash + 1;
    Check(std::string_view(large).substr(0, kept) == text.substr(0, kept),
          "the artwork's address changed before its last segment");
    Check(LargeArtworkUrl(large) == large, "a rewritten artwork address changed again");

    // Five parameters, each value encoded so that no character of it ends it.
    const std::string url = ITunesSearchUrl("", text, text, 1, text);
    const std::string_view query = std::string_view(url).substr(url.find('?') + 1);
    size_t parameters = 0;
    for (size_t at = 0; at <= query.size(); ++parameters) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string_view pair = query.substr(at, end - at);
        Check(pair.find('=') != std::string_view::npos &&
                  IsUnreservedOrEncoded(pair.substr(pair.find('=') + 1)),
              "a query value holds a character that ends it");
        at = end + 1;
    }
    Check(parameters == 5, "the query does not hold its five parameters");
}

}  // namespace sleevit::fuzz
