/*
 * Takes a text from the ID3v2 reader and opens the file again for the ID3v1 reader only when that
 * text came back empty.
 */
#include "readers/ArtistAlbum.h"

namespace sleevit {
namespace {

std::string ReadTagText(TID3v2& id3v2, TID3v1& id3v1, const std::string& path, std::string TID3v2::*v2Field,
                        std::string TID3v1::*v1Field) {
    std::string result;
    id3v2.ReadFromFile(path);
    if (id3v2.Exists) result = id3v2.*v2Field;
    if (result.empty()) {
        // The return value goes unchecked: the ID3v1 reader keeps a record it read before a
        // failure, and Exists tells of it.
        id3v1.ReadFromFile(path);
        if (id3v1.Exists) result = id3v1.*v1Field;
    }
    id3v2.Clear();
    id3v1.Clear();
    return result;
}

}  // namespace

std::string ReadArtist(TID3v2& id3v2, TID3v1& id3v1, const std::string& path) {
    return ReadTagText(id3v2, id3v1, path, &TID3v2::Artist, &TID3v1::Artist);
}

std::string ReadAlbum(TID3v2& id3v2, TID3v1& id3v1, const std::string& path) {
    return ReadTagText(id3v2, id3v1, path, &TID3v2::Album, &TID3v1::Album);
}

}  // namespace sleevit
