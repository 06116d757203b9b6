#pragma once
// The ID3v1 record at the end of the file, kept in the container's frame list at index 0.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "id3v2/Tag.h"

namespace sleevit {

constexpr int64_t kID3v1RecordSize = 128;

class TID3v1Tag : public TTag {
public:
    TID3v1Tag();

    std::string Artist;
    std::string Title;
    std::string Album;
    std::string Year;
    std::string Comment;
    uint8_t Genre = 0;
    uint8_t Track = 0;
    bool IsV11 = true;

    int64_t GetSize() const override { return 0; }
    // True when the stream ends with a "TAG" record; leaves the position where it was.
    bool LoadFromStream(TStream& stream) override;
    // Overwrites the stream's last 128 bytes when they are a record, else appends one. A
    // record read from a file whose fields nobody changed goes back byte for byte; one
    // rebuilt from its fields would lose padding blanks and bytes behind a zero.
    bool SaveToStream(TStream& stream) override;
    FrameSummary Summary() const override;

    // The record SaveToStream writes.
    std::array<uint8_t, 128> Record() const;

protected:
    // The record is no ID3v2 frame: it has no body to write into a tag.
    void WriteBody(FrameBodyWriter&) const override {}

private:
    // Whether the fields are still those the record read holds.
    bool Untouched() const;

    std::optional<std::array<uint8_t, 128>> record_;
};

}  // namespace sleevit
