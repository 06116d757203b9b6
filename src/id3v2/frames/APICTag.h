#pragma once
// TAPICTag: the attached-picture frame "APIC", read from a tag or built from a picture file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2/frames/EncodingTag.h"
#include "platform/Streams.h"

namespace sleevit {

enum class PictureFormat { None, BMP, JPEG, GIF, TIFF, PNG };

// Results of TAPICTag::LoadFromFile.
constexpr int kPictureLoaded = 0;
constexpr int kPictureFileMissing = 1;
constexpr int kPictureFormatUnknown = 2;

// The ID3v2.3 picture types run from 0 to 20; any other value counts as 0, "Other".
constexpr uint8_t kMaxPictureType = 20;
constexpr uint8_t MapPictureTypeValue(uint32_t value) {
    return value <= kMaxPictureType ? static_cast<uint8_t>(value) : 0;
}
// The picture type of a front cover.
constexpr uint8_t kFrontCoverType = 3;

// The standard's names of the picture types, by type.
inline constexpr std::array<std::string_view, kMaxPictureType + 1> kPictureTypeNames = {
    "Other",
    "32x32 pixels file icon",
    "Other file icon",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media (e.g. label side of CD)",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};

// The MIME type recorded for a format; empty for None.
std::string PictureMIMEType(PictureFormat format);

struct PictureFile {
    PictureFormat Format = PictureFormat::None;
    std::vector<uint8_t> Bytes;  // empty when the format is None
};

// Reads a picture file through one open: its format from the first 18 bytes and its length, and,
// when it is one of the five formats, all its bytes. Raises EReadError for a file under 18 bytes,
// EID3LibException for one too large for a tag, and the stream's errors (a missing file among
// them).
PictureFile ReadPicture(const std::string& fileName);

class TAPICTag : public TEncodingTag {
public:
    TAPICTag();

    // Held in the system code page, one character per stored byte.
    std::string MIMEType;
    uint8_t PictureType = 0;
    std::u16string Description;
    TMemoryStream Picture;

    // 0 loaded, 1 no such file, 2 none of the five formats; the frame is left as it was
    // unless the result is 0. Raises EReadError for a file under 18 bytes.
    int LoadFromFile(const std::string& fileName);
    // Recognises the picture format from the file's first 18 bytes and its length.
    static PictureFormat DetectPictureFormat(const std::string& fileName);

    void SetPictureType(uint8_t value);
    void SetDescription(const std::u16string& value);

    bool LoadFromStream(TStream& stream) override;
    // Leaves `Picture` at its first byte, as after copying it from there.
    bool SaveToStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteFields(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
