#include "id3v2/frames/APICTag.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

// The recognition looks at no more than this many bytes of the file.
constexpr int64_t kPictureHeadBytes = 18;
using PictureHead = std::array<uint8_t, kPictureHeadBytes>;

// An ID3v2 tag's size field holds 28 bits, so no larger picture can ever be embedded.
constexpr int64_t kMaxPictureBytes = (int64_t{1} << 28) - 1;

// Encoding byte, MIME terminator, picture type and a one-byte description terminator.
constexpr int64_t kFixedFieldBytes = 4;

// Other processes may read and write the picture file while we look at it.
constexpr uint16_t kPictureOpenMode = fmOpenRead | fmShareDenyNone;

uint32_t U16LE(const PictureHead& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t U32LE(const PictureHead& b, size_t at) { return U16LE(b, at) | (U16LE(b, at + 2) << 16); }
bool HasBytes(const PictureHead& b, size_t at, std::string_view expected) {
    return std::equal(expected.begin(), expected.end(), b.begin() + at,
                      [](char e, uint8_t actual) { return static_cast<uint8_t>(e) == actual; });
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLowerLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }

bool IsBMP(const PictureHead& b, int64_t length) {
    return HasBytes(b, 0, "BM") && U32LE(b, 2) == length && U16LE(b, 6) == 0 && U16LE(b, 8) == 0 &&
           U32LE(b, 14) == 40;
}
bool IsJPEG(const PictureHead& b) {
    const bool jfif = HasBytes(b, 0, "\xFF\xD8\xFF\xE0") && HasBytes(b, 6, "JFIF");
    const bool exif = HasBytes(b, 0, "\xFF\xD8\xFF\xE1") && HasBytes(b, 6, "Exif");
    return (jfif || exif) && b[10] == 0;
}
bool IsGIF(const PictureHead& b) {
    return HasBytes(b, 0, "GIF") && IsDigit(b[3]) && IsDigit(b[4]) && IsLowerLetter(b[5]);
}
bool IsTIFF(const PictureHead& b) {
    return HasBytes(b, 0, std::string_view("MM\0\x2A", 4)) || HasBytes(b, 0, std::string_view("II\x2A\0", 4));
}
bool IsPNG(const PictureHead& b) { return HasBytes(b, 0, "\x89PNG\r\n\x1A\n"); }

// The first check that holds wins.
PictureFormat PictureFormatOf(const PictureHead& head, int64_t length) {
    if (IsBMP(head, length)) return PictureFormat::BMP;
    if (IsJPEG(head)) return PictureFormat::JPEG;
    if (IsGIF(head)) return PictureFormat::GIF;
    if (IsTIFF(head)) return PictureFormat::TIFF;
    if (IsPNG(head)) return PictureFormat::PNG;
    return PictureFormat::None;
}

// The format from the file's first bytes and its length; leaves the stream behind those bytes.
PictureFormat ReadPictureFormat(TStream& file) {
    const int64_t length = file.Size();
    PictureHead head{};
    file.ReadBuffer(head.data(), kPictureHeadBytes);
    return PictureFormatOf(head, length);
}

}  // namespace

std::string PictureMIMEType(PictureFormat format) {
    switch (format) {
        case PictureFormat::BMP:
            return "image/ms-bmp";
        case PictureFormat::JPEG:
            return "image/jpeg";
        case PictureFormat::GIF:
            return "image/gif";
        case PictureFormat::TIFF:
            return "image/tiff";
        case PictureFormat::PNG:
            return "image/png";
        case PictureFormat::None:
            break;
    }
    return {};
}

TAPICTag::TAPICTag() {
    SetFrameID("APIC");
    LookupFrameNames();
}

PictureFile ReadPicture(const std::string& fileName) {
    TUnicodeFileStream file(WidePath(fileName), kPictureOpenMode);
    PictureFile picture{ReadPictureFormat(file), {}};
    if (picture.Format == PictureFormat::None) return picture;
    const int64_t size = file.Size();
    if (size > kMaxPictureBytes)
        throw EID3LibException(FormatMessage("The picture file %s is too large for an ID3v2 tag.", fileName));
    picture.Bytes.resize(static_cast<size_t>(size));
    file.SetPosition(0);
    file.ReadBuffer(picture.Bytes.data(), size);
    return picture;
}

PictureFormat TAPICTag::DetectPictureFormat(const std::string& fileName) {
    TUnicodeFileStream file(WidePath(fileName), kPictureOpenMode);
    return ReadPictureFormat(file);
}

int TAPICTag::LoadFromFile(const std::string& fileName) {
    if (!WideFileExists(WidePath(fileName))) return kPictureFileMissing;
    // Read whole first, so that a failing read leaves the frame as it was.
    PictureFile picture = ReadPicture(fileName);
    if (picture.Format == PictureFormat::None) return kPictureFormatUnknown;
    Modified = true;
    MIMEType = PictureMIMEType(picture.Format);
    Picture.Clear();
    Picture.Bytes() = std::move(picture.Bytes);
    return kPictureLoaded;
}

void TAPICTag::SetPictureType(uint8_t value) {
    if (value == PictureType) return;
    PictureType = value;
    Modified = true;
}

void TAPICTag::SetDescription(const std::u16string& value) {
    if (value == Description) return;
    Description = value;
    Modified = true;
}

bool TAPICTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    // The limit leaves room for the picture type and a description terminator.
    MIMEType = Utf16ToUtf8(body->String(encLatin1, body->Remaining() - 2).Text);
    PictureType = MapPictureTypeValue(body->Byte());
    // The description may take the whole rest: a frame with fewer than two picture bytes
    // must not have its description terminator counted as picture data.
    BodyString description = body->String(EncodingUsed());
    Description = std::move(description.Text);
    BigEndian = description.BigEndian;
    Picture.Clear();
    Picture.Bytes() = body->Rest();
    return true;
}

void TAPICTag::WriteFields(FrameBodyWriter& body) const {
    body.Byte(EncodingToByte(EncodingUsed()));
    body.Latin1(MIMEType);
    body.Terminator(encLatin1);
    body.Byte(MapPictureTypeValue(PictureType));
    body.String(Description, EncodingUsed(), BigEndian);
    body.Terminator(EncodingUsed());
    body.Bytes(Picture.Bytes());
}

bool TAPICTag::SaveToStream(TStream& stream) {
    TEncodingTag::SaveToStream(stream);
    Picture.SetPosition(0);
    return true;
}

FrameSummary TAPICTag::Summary() const {
    return {"TAPICTag",
            {{"encoding", int64_t{Encoding}},
             {"mime_type", MIMEType},
             {"picture_type", int64_t{PictureType}},
             {"description", ShownText(Description)},
             {"data", FramePayload{Picture.Bytes()}}}};
}

}  // namespace sleevit
