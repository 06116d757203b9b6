/*
 * Holds a frame's body as plain bytes in Data, so the size written on saving follows whatever Data
 * holds then.
 */
#include "id3v2/UnknownTag.h"

#include "platform/Exceptions.h"

namespace sleevit {

int64_t TUnknownTag::GetSize() const { return static_cast<int64_t>(Data.Bytes().size()) + 10; }

bool TUnknownTag::LoadFromStream(TStream& stream) {
    const int64_t size = ReadHeader(stream);
    // Checked before the body is allocated: the size comes from the file.
    if (size > stream.Size() - stream.Position()) throw EReadError();
    // Reached only after the size check, so an oversized claim leaves the earlier Data in place.
    Data.Clear();
    Data.Bytes().resize(static_cast<size_t>(size));
    stream.ReadBuffer(Data.Bytes().data(), size);
    // Rewinds so that reading Data starts at its first byte.
    Data.SetPosition(0);
    Modified = false;
    return true;
}

bool TUnknownTag::SaveToStream(TStream& stream) {
    const auto& body = Data.Bytes();
    if (WriteHeader(stream, static_cast<uint32_t>(body.size())) != 10) throw EWriteError();
    stream.WriteBuffer(body);
    Data.SetPosition(0);
    Modified = false;
    return true;
}

}  // namespace sleevit
