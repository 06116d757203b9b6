/*
 * Splits the body at the first Latin-1 terminator into an owner string and raw data, and writes
 * them back in that order with a terminator between.
 */
#include "id3v2/frames/PRIVTag.h"

#include "id3v2/FrameBody.h"
#include "platform/Text.h"

namespace sleevit {

TPRIVTag::TPRIVTag() {
    SetFrameID("PRIV");
    LookupFrameNames();
}

bool TPRIVTag::LoadFromStream(TStream& stream) {
    // ReadHeader runs first, being the inner argument: it supplies the size that ReadFrameBody
    // needs.
    FrameBodyReader body(ReadFrameBody(stream, ReadHeader(stream)));
    Owner = Utf16ToUtf8(body.String(encLatin1).Text);
    Data.Clear();
    Data.Bytes() = body.Rest();
    Modified = false;
    return true;
}

void TPRIVTag::WriteBody(FrameBodyWriter& body) const {
    body.Latin1(Owner);
    body.Terminator(encLatin1);
    body.Bytes(Data.Bytes());
}

bool TPRIVTag::SaveToStream(TStream& stream) {
    TTag::SaveToStream(stream);
    Data.SetPosition(0);
    return true;
}

FrameSummary TPRIVTag::Summary() const {
    return {"TPRIVTag", {{"owner", Owner}, {"data", FramePayload{Data.Bytes()}}}};
}

}  // namespace sleevit
