#pragma once
// One frame in ID3v2.3 form, as the version conversion makes it and the output policy for v2.3
// readers passes it on.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sleevit {

struct ConvertedFrame {
    std::vector<uint8_t> Bytes;  // the 10-byte v2.3 frame header, then the body
    // Compressed, encrypted or grouped, or under an id outside the standard's alphabet: the
    // body is no frame kind's plain layout, so only the raw frame class may carry it, and it
    // is carried byte for byte.
    bool Opaque = false;
};

ConvertedFrame MakeConvertedFrame(std::string_view id, uint16_t flags, std::span<const uint8_t> body,
                                  bool opaque = false);

}  // namespace sleevit
