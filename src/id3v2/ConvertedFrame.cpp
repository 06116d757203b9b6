#include "id3v2/ConvertedFrame.h"

#include "id3v2/SyncSafe.h"
#include "platform/ByteReader.h"

namespace sleevit {

std::optional<size_t> EmbeddedFramesOffset(std::string_view id, std::span<const uint8_t> body) {
    constexpr size_t kChapterTimes = 16;  // start and end time, start and end offset
    ByteReader reader(body);
    const auto skipString = [&] {
        while (reader.Has(1))
            if (reader.U8() == 0) return true;
        return false;
    };
    if (id == "CHAP") {
        if (!skipString() || !reader.Has(kChapterTimes)) return std::nullopt;
        reader.Skip(kChapterTimes);
        return reader.Position();
    }
    if (id == "CTOC") {
        if (!skipString() || !reader.Has(2)) return std::nullopt;
        reader.Skip(1);  // flags
        for (uint8_t entries = reader.U8(); entries > 0; --entries)
            if (!skipString()) return std::nullopt;
        return reader.Position();
    }
    return std::nullopt;
}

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
