#pragma once
// TEncodingTag: the base of every frame class whose body starts with a text-encoding byte.
#include <cstdint>
#include <memory>
#include <optional>

#include "id3v2/FrameBody.h"
#include "id3v2/Tag.h"
#include "id3v2/UnknownTag.h"

namespace sleevit {

class TEncodingTag : public TTag {
public:
    uint8_t Encoding = encUTF16;
    bool BigEndian = false;

protected:
    TEncodingTag() = default;

    // Reads the frame header and the declared body. A body shorter than the frame's fixed
    // fields cannot be parsed; it is carried as read, to be written back unchanged, and
    // nothing is returned.
    std::optional<TFrameBodyReader> ReadBodyOrCarryShort(TStream& stream, int64_t fixedFieldBytes);
    bool CarriesShortBody() const { return shortBody_ != nullptr; }
    int64_t ShortBodyFrameSize() const { return shortBody_->GetSize(); }
    bool SaveShortBody(TStream& stream);

private:
    std::unique_ptr<TUnknownTag> shortBody_;
};

}  // namespace sleevit
