/*
 * Reads and writes a frame whose whole body is one Latin-1 URL; in memory the URL is UTF-8, so
 * both sizing and saving convert it back first.
 */
#include "id3v2/WURLTag.h"

#include "id3v2/FrameBody.h"
#include "platform/ByteReader.h"
#include "platform/Text.h"

namespace sleevit {

TWURLTag::TWURLTag() {
    SetFrameID("WOAR");
    LookupFrameNames();
}

// The 10 is the frame header. Length is taken after conversion: an "é" counts one byte, not
// UTF-8's two.
int64_t TWURLTag::GetSize() const { return static_cast<int64_t>(Utf8ToLatin1(URL).size()) + 10; }

bool TWURLTag::LoadFromStream(TStream& stream) {
    const int64_t size = ReadHeader(stream);
    URL = Latin1ToUtf8(AsChars(ReadFrameBody(stream, size)));
    Modified = false;
    return true;
}

bool TWURLTag::SaveToStream(TStream& stream) {
    const std::string body = Utf8ToLatin1(URL);
    WriteFrameHeader(*this, stream, static_cast<int64_t>(body.size()));
    stream.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
    Modified = false;
    return true;
}

}  // namespace sleevit
