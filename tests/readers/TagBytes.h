#pragma once
// Builders for the tag bytes the reader tests feed in.
#include <cstdint>
#include <string>

#include "support/TestFiles.h"

namespace sleevit::test {

inline Bytes U32BE(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

inline Bytes Syncsafe(uint32_t value) {
    return {static_cast<uint8_t>((value >> 21) & 0x7F), static_cast<uint8_t>((value >> 14) & 0x7F),
            static_cast<uint8_t>((value >> 7) & 0x7F), static_cast<uint8_t>(value & 0x7F)};
}

// An encoding byte followed by text bytes.
inline Bytes TextBody(uint8_t encoding, const Bytes& text) { return Concat({{encoding}, text}); }
inline Bytes Latin1Body(const std::string& text) { return TextBody(0, Text(text)); }

// UTF-16 code units, little- or big-endian, without byte-order mark.
inline Bytes Utf16(std::u16string_view text, bool bigEndian) {
    Bytes out;
    for (char16_t unit : text) {
        const auto high = static_cast<uint8_t>(unit >> 8);
        const auto low = static_cast<uint8_t>(unit);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
    return out;
}

// Frame headers: version 3 (and 4 with plain sizes), version 4 with syncsafe sizes, version 2.
inline Bytes FrameV3(const std::string& id, const Bytes& body, uint8_t formatFlags = 0) {
    return Concat({Text(id), U32BE(static_cast<uint32_t>(body.size())), {0, formatFlags}, body});
}
inline Bytes FrameV4(const std::string& id, const Bytes& body, uint8_t formatFlags = 0) {
    return Concat({Text(id), Syncsafe(static_cast<uint32_t>(body.size())), {0, formatFlags}, body});
}
inline Bytes FrameV2(const std::string& id, const Bytes& body) {
    const auto size = static_cast<uint32_t>(body.size());
    return Concat(
        {Text(id),
         {static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)},
         body});
}

// A tag header whose size covers `content` (extended header, frames, padding).
inline Bytes Tag(uint8_t version, uint8_t flags, const Bytes& content) {
    return Concat(
        {Text("ID3"), {version, 0, flags}, Syncsafe(static_cast<uint32_t>(content.size())), content});
}

// A 128-byte ID3v1 record; bytes 125 and 126 as given.
inline Bytes Id3v1Record(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment, uint8_t byte125,
                         uint8_t byte126, uint8_t genre) {
    Bytes record(128, 0);
    auto put = [&](size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), record.begin() + at);
    };
    put(0, "TAG");
    put(3, title);
    put(33, artist);
    put(63, album);
    put(93, year);
    put(97, comment);
    record[125] = byte125;
    record[126] = byte126;
    record[127] = genre;
    return record;
}

}  // namespace sleevit::test
