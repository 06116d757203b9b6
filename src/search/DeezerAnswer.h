#pragma once
// Deezer's album search and album lookup: the request addresses and what is read from the JSON
// answers. Deezer reports errors inside answers of status 200.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

// `artist:"<artist>" album:"<album>"`, leaving out a field that is empty. Deezer's syntax knows no
// escape, so a double quote inside a value becomes a blank.
std::string DeezerQuery(std::string_view artist, std::string_view album);
// The album search for one page of ten results.
std::string DeezerSearchUrl(std::string_view baseAddress, std::string_view artist, std::string_view album,
                            int32_t page);
std::string DeezerAlbumUrl(std::string_view baseAddress, std::string_view albumId);

struct DeezerAlbum {
    // Digits only; empty when the answer gave none, and then the album is not looked up.
    std::string Id;
    // The album title, " - ", the artist's name.
    std::string Title;
    // cover_xl (1000 pixels), else cover_big.
    std::string CoverUrl;
    // The album title and the artist's name apart.
    std::string Album;
    std::string Artist;
};

struct DeezerSearch {
    // The albums that name a cover.
    std::vector<DeezerAlbum> Albums;
    // Deezer's own error message, or why the answer could not be read; empty when it answered.
    std::string Error;
    // Error code 4: too many requests in a short time.
    bool OverQuota = false;
};

DeezerSearch ReadAlbumSearch(std::string_view answer);

// The album's UPC from a lookup answer; empty when it has none or is an error.
std::string ReadAlbumUpc(std::string_view answer);

}  // namespace sleevit
