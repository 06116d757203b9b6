#pragma once
// The iTunes Search API's album search: the request address and what is read from its JSON
// answer. The API pages by its limit alone, so page P asks for 10 x P results and takes the
// last ten.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

// `<base>/search?term=<artist> <album>&entity=album&media=music&limit=<10 x page>&country=<CC>`,
// leaving out a field that is empty.
std::string ITunesSearchUrl(std::string_view baseAddress, std::string_view artist, std::string_view album,
                            int32_t page, std::string_view country);

struct ITunesAlbum {
    // The collection's name, " - ", the artist's name.
    std::string Title;
    // The artwork at 1200 pixels (LargeArtworkUrl).
    std::string CoverUrl;
};

// The albums of page `page` of an answer to ITunesSearchUrl: its collection rows from the
// page's first on, at most a page of them, each with artwork; rows of another kind (an artist, a
// track) are passed over. Nothing when the answer holds no list of results.
std::optional<std::vector<ITunesAlbum>> ReadITunesAlbums(std::string_view answer, int32_t page);

// The artwork address with the size token of its last path segment ("100x100bb" today,
// "100x100-75" in old answers) asking for 1200 x 1200 pixels; as given when it has none.
std::string LargeArtworkUrl(std::string_view artworkUrl);

}  // namespace sleevit
