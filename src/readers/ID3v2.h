#pragma once
// TID3v2: reads a few texts of an MP3 file's ID3v2 tag (major versions 2 to 4) without
// the tag library's frame model. Only the first bytes of each wanted frame are read;
// other bodies, pictures above all, are passed by seeking. Never writes to the file.
#include <cstdint>
#include <string>

#include "platform/Streams.h"

namespace sleevit {

class TID3v2 {
public:
    TID3v2() { Clear(); }

    // The file begins with "ID3".
    bool Exists;
    uint8_t Version;
    // The whole tag in bytes, header and footer included; 0 when it is larger than the file.
    int32_t TagSize;
    // All texts are UTF-8.
    std::string Title;
    std::string Artist;
    std::string Album;
    uint16_t Track;
    std::string TrackText;
    std::string Year;
    std::string Genre;
    std::string Comment;
    std::string Composer;
    std::string Encoder;
    std::string Rights;
    std::string Language;
    std::string Link;
    std::string AudioSize;

    void Clear();
    // True when the file's first 10 bytes could be read, whether or not they start a tag.
    bool ReadFromFile(const std::string& fileName);
    // The same for an open stream; its position is left anywhere.
    bool ReadFromStream(TStream& stream);
};

}  // namespace sleevit
