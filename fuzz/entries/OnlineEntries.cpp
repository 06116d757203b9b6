// Fuzz targets for the JSON answers of the online sources: MusicBrainz's release search with the
// Cover Art Archive's listings, and Deezer's album search with its album lookups. The input also
// serves as search words, whose encoding must keep every character inside its value.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "entries/FuzzEntries.h"
#include "search/DeezerAnswer.h"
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

}  // namespace sleevit::fuzz
