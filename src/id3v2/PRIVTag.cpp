/*
 * Loads and saves a frame made of a zero-terminated Latin-1 owner string followed by raw bytes,
 * with GetSize supplying the body size that SaveToStream puts in the header.
 */
#include "id3v2/PRIVTag.h"

#include "id3v2/FrameBody.h"
#include "platform/Text.h"

namespace sleevit {

TPRIVTag::TPRIVTag() {
    SetFrameID("PRIV");
    LookupFrameNames();
}

// Owner counts by its Latin-1 length: "abc" with 5 data bytes gives 3 + 1 + 5 + 10 = 19.
int64_t TPRIVTag::GetSize() const {
    return static_cast<int64_t>(Utf8ToLatin1(Owner).size() + 1 + Data.Bytes().size()) + 10;
}

bool TPRIVTag::LoadFromStream(TStream& stream) {
    TFrameBodyReader body(ReadFrameBody(stream, ReadHeader(stream)));
    Owner = Utf16ToUtf8(body.String(encLatin1).Text);
    Data.Clear();
    Data.Bytes() = body.Rest();
    Modified = false;
    return true;
}

bool TPRIVTag::SaveToStream(TStream& stream) {
    const std::string owner = Utf8ToLatin1(Owner);
    WriteFrameHeader(*this, stream, GetSize() - 10);
    stream.WriteBuffer(owner.data(), static_cast<int64_t>(owner.size()));
    WriteTerminator(stream, encLatin1);
    stream.WriteBuffer(Data.Bytes());
    Data.SetPosition(0);
    Modified = false;
    return true;
}

}  // namespace sleevit
