/*
 * Moves a frame's body between the stream and Data without interpreting it, so no field layout is
 * needed to write it back.
 */
#include "id3v2/frames/UnknownTag.h"

#include "id3v2/FrameBody.h"

namespace sleevit {

bool TUnknownTag::LoadFromStream(TStream& stream) {
    Data.Clear();
    // The header has to be consumed before the body, and it supplies the body's size.
    Data.Bytes() = ReadFrameBody(stream, ReadHeader(stream));
    Modified = false;
    return true;
}

void TUnknownTag::WriteBody(FrameBodyWriter& body) const { body.Bytes(Data.Bytes()); }

bool TUnknownTag::SaveToStream(TStream& stream) {
    TTag::SaveToStream(stream);
    Data.SetPosition(0);
    return true;
}

FrameSummary TUnknownTag::Summary() const { return {"TUnknownTag", {{"data", FramePayload{Data.Bytes()}}}}; }

}  // namespace sleevit
