#pragma once
// The artist and album of an MP3 file for the search fields: from its ID3v2 tag, and
// where that gives nothing, from its ID3v1 record (or the Lyrics3 block in front of it).
#include <string>

#include "readers/ID3v1.h"
#include "readers/ID3v2.h"

namespace sleevit {

// UTF-8, empty when neither tag has one. Both readers are left cleared for the next file.
std::string ReadArtist(TID3v2& id3v2, TID3v1& id3v1, const std::string& path);
std::string ReadAlbum(TID3v2& id3v2, TID3v1& id3v1, const std::string& path);

}  // namespace sleevit
