/*
 * Builds a v2.3 frame in one buffer: id, size, flags with the high byte first, then the body. The
 * size leaves out the ten header bytes, so a 5-byte body stores 5 and makes 15 bytes.
 */
#include "id3v2/ConvertedFrame.h"

#include "id3v2/SyncSafe.h"

namespace sleevit {

ConvertedFrame MakeConvertedFrame(std::string_view id, uint16_t flags, std::span<const uint8_t> body,
                                  bool opaque) {
    ConvertedFrame frame;
    frame.Opaque = opaque;
    frame.Bytes.reserve(10 + body.size());
    frame.Bytes.insert(frame.Bytes.end(), id.begin(), id.end());
    PutU32BE(frame.Bytes, static_cast<uint32_t>(body.size()));
    frame.Bytes.push_back(static_cast<uint8_t>(flags >> 8));
    frame.Bytes.push_back(static_cast<uint8_t>(flags));
    frame.Bytes.insert(frame.Bytes.end(), body.begin(), body.end());
    return frame;
}

}  // namespace sleevit
