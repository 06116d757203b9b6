/*
 * Treats the entire body as one Latin-1 string held as UTF-8, splitting off neither an encoding
 * byte nor a terminator, so zero bytes stay part of URL.
 */
#include "id3v2/frames/WURLTag.h"

#include "id3v2/FrameBody.h"
#include "platform/ByteReader.h"
#include "platform/Text.h"

namespace sleevit {

TWURLTag::TWURLTag() {
    SetFrameID("WOAR");
    LookupFrameNames();
}

bool TWURLTag::LoadFromStream(TStream& stream) {
    const int64_t size = ReadHeader(stream);
    URL = Latin1ToUtf8(AsChars(ReadFrameBody(stream, size)));
    Modified = false;
    return true;
}

void TWURLTag::WriteBody(FrameBodyWriter& body) const { body.Latin1(URL); }

FrameSummary TWURLTag::Summary() const { return {"TWURLTag", {{"url", URL}}}; }

}  // namespace sleevit
