/*
 * Decides at load time whether a frame is parsed by its class or carried whole by an inner raw
 * frame, whose presence later steers sizing and saving.
 */
#include "id3v2/EncodingTag.h"

namespace sleevit {

std::optional<TFrameBodyReader> TEncodingTag::ReadBodyOrCarryShort(TStream& stream, int64_t fixedFieldBytes) {
    const int64_t headerStart = stream.Position();
    const int64_t size = ReadHeader(stream);
    Modified = false;
    if (size >= fixedFieldBytes) {
        shortBody_.reset();
        return std::optional<TFrameBodyReader>(std::in_place, ReadFrameBody(stream, size));
    }
    // ReadHeader has moved past the header, which the raw frame has to read again.
    stream.SetPosition(headerStart);
    shortBody_ = std::make_unique<TUnknownTag>();
    shortBody_->LoadFromStream(stream);
    return std::nullopt;
}

bool TEncodingTag::SaveShortBody(TStream& stream) {
    Modified = false;
    return shortBody_->SaveToStream(stream);
}

}  // namespace sleevit
