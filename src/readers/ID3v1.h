#pragma once
// TID3v1: reads the ID3v1 record at the end of an MP3 file and the Lyrics3 v2 block in
// front of it, whose longer fields replace the record's. Never writes to the file.
#include <cstdint>
#include <span>
#include <string>

#include "platform/Streams.h"

namespace sleevit {

class TID3v1 {
public:
    TID3v1() { Clear(); }

    bool Exists;
    // 1 for an ID3v1.0 record, 2 for an ID3v1.1 record.
    uint8_t Version;
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;
    uint8_t Track;
    uint8_t GenreID;
    bool HasLyrics;
    // The block's size as its footer gives it.
    int32_t LyricsSize;
    std::string ImageLinks;
    std::string Author;
    std::string Lyrics;

    void Clear();
    // True when every read succeeded; what was read before a failure stays, Exists too.
    // Texts are UTF-8; the file's bytes are taken as ISO-8859-1.
    bool ReadFromFile(const std::string& fileName);
    // The same for an open stream; its position is left anywhere.
    bool ReadFromStream(TStream& stream);

private:
    void ReadRecord(std::span<const uint8_t, 128> record);
    bool ReadLyrics3(TStream& stream, int64_t blockEnd);
    bool ReadLyrics3Fields(TStream& stream, int64_t position);
};

}  // namespace sleevit
