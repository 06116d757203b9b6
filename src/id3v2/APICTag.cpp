/*
 * Recognises picture files by their first bytes, and loads, sizes and writes a single ID3v2
 * picture frame. LoadFromStream and SaveToStream handle the same fields in the same order:
 * encoding, MIME type, picture type, description, picture bytes. BodySize must count exactly what
 * SaveToStream writes, because that number goes into the frame header first. A body too short for
 * the fixed fields is not parsed but carried along and saved by a path of its own.
 */
#include "id3v2/APICTag.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/UnicodeFileUtils.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// The recognition looks at no more than this many bytes of the file.
constexpr int64_t kPictureHeadBytes = 18;
using TPictureHead = std::array<uint8_t, kPictureHeadBytes>;

// An ID3v2 tag's size field holds 28 bits, so no larger picture can ever be embedded.
constexpr int64_t kMaxPictureBytes = (int64_t{1} << 28) - 1;

// Encoding byte, MIME terminator, picture type and a one-byte description terminator.
constexpr int64_t kFixedFieldBytes = 4;

// Other processes may read and write the picture file while we look at it.
constexpr uint16_t kPictureOpenMode = fmOpenRead | fmShareDenyNone;

uint32_t U16LE(const TPictureHead& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
// Low half first: the bytes 36 00 01 00 give 0x0036 | (0x0001 << 16) = 65590. `at` may be 14 at
// most, which reads up to the last of the 18 head bytes.
uint32_t U32LE(const TPictureHead& b, size_t at) { return U16LE(b, at) | (U16LE(b, at + 2) << 16); }
// The cast matters where char is signed: '\xFF' would compare as -1 and never equal 255. There is
// no bounds check, so `at` plus the expected length must stay within the head.
bool HasBytes(const TPictureHead& b, size_t at, std::string_view expected) {
    return std::equal(expected.begin(), expected.end(), b.begin() + at,
                      [](char e, uint8_t actual) { return static_cast<uint8_t>(e) == actual; });
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLowerLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }

// Two letters are weak evidence, so the size field must also equal the file's real length, the two
// reserved words must be zero and the info header must be 40 bytes long. A file with extra bytes
// after its stated size is not taken for a BMP.
bool IsBMP(const TPictureHead& b, int64_t length) {
    return HasBytes(b, 0, "BM") && U32LE(b, 2) == length && U16LE(b, 6) == 0 && U16LE(b, 8) == 0 &&
           U32LE(b, 14) == 40;
}
// Bytes 4 and 5 hold the segment length, which varies and is not compared. A JPEG that opens with
// any segment other than JFIF or Exif is not recognised.
bool IsJPEG(const TPictureHead& b) {
    const bool jfif = HasBytes(b, 0, "\xFF\xD8\xFF\xE0") && HasBytes(b, 6, "JFIF");
    const bool exif = HasBytes(b, 0, "\xFF\xD8\xFF\xE1") && HasBytes(b, 6, "Exif");
    return (jfif || exif) && b[10] == 0;
}
bool IsGIF(const TPictureHead& b) {
    // Accepts GIF87a and GIF89a, and any other two digits followed by a lowercase letter.
    return HasBytes(b, 0, "GIF") && IsDigit(b[3]) && IsDigit(b[4]) && IsLowerLetter(b[5]);
}
bool IsTIFF(const TPictureHead& b) {
    // The explicit length of 4 keeps the zero bytes; without it "MM\0\x2A" would be cut to "MM".
    return HasBytes(b, 0, std::string_view("MM\0\x2A", 4)) || HasBytes(b, 0, std::string_view("II\x2A\0", 4));
}
bool IsPNG(const TPictureHead& b) { return HasBytes(b, 0, "\x89PNG\r\n\x1A\n"); }

// The first check that holds wins.
TPictureFormat PictureFormatOf(const TPictureHead& head, int64_t length) {
    if (IsBMP(head, length)) return TPictureFormat::BMP;
    if (IsJPEG(head)) return TPictureFormat::JPEG;
    if (IsGIF(head)) return TPictureFormat::GIF;
    if (IsTIFF(head)) return TPictureFormat::TIFF;
    if (IsPNG(head)) return TPictureFormat::PNG;
    return TPictureFormat::None;
}

std::vector<uint8_t> ReadPictureFile(const std::string& fileName) {
    TUnicodeFileStream file(WidePath(fileName), kPictureOpenMode);
    const int64_t size = file.Size();
    // Checked before the buffer is allocated; the largest size let through is 268435455 bytes.
    if (size > kMaxPictureBytes)
        throw EID3LibException(FormatMessage("The picture file %s is too large for an ID3v2 tag.", fileName));
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.ReadBuffer(bytes.data(), size);
    return bytes;
}

}  // namespace

std::string PictureMIMEType(TPictureFormat format) {
    switch (format) {
        case TPictureFormat::BMP:
            return "image/ms-bmp";
        case TPictureFormat::JPEG:
            return "image/jpeg";
        case TPictureFormat::GIF:
            return "image/gif";
        case TPictureFormat::TIFF:
            return "image/tiff";
        case TPictureFormat::PNG:
            return "image/png";
        case TPictureFormat::None:
            // None gives an empty MIME type.
            break;
    }
    return {};
}

TAPICTag::TAPICTag() {
    SetFrameID("APIC");
    LookupFrameNames();
}

TPictureFormat TAPICTag::DetectPictureFormat(const std::string& fileName) {
    TUnicodeFileStream file(WidePath(fileName), kPictureOpenMode);
    const int64_t length = file.Size();
    TPictureHead head{};
    file.ReadBuffer(head.data(), kPictureHeadBytes);
    return PictureFormatOf(head, length);
}

// A missing or unrecognised file comes back as a code, while a stream failure or an oversized file
// raises; the frame is unchanged in each case. Success replaces only the MIME type and the bytes,
// so description, encoding and picture type stay.
int TAPICTag::LoadFromFile(const std::string& fileName) {
    if (!WideFileExists(WidePath(fileName))) return kPictureFileMissing;
    const TPictureFormat format = DetectPictureFormat(fileName);
    if (format == TPictureFormat::None) return kPictureFormatUnknown;
    // Read first, so that a failing read leaves the frame as it was.
    std::vector<uint8_t> bytes = ReadPictureFile(fileName);
    Modified = true;
    MIMEType = PictureMIMEType(format);
    Picture.Clear();
    Picture.Bytes() = std::move(bytes);
    return kPictureLoaded;
}

// The value is stored as given and mapped only on writing: 25 stays 25 in memory but is saved as
// 0.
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

// The 3 stands for the encoding byte, the MIME terminator and the picture type; BytesPerChar adds
// the description's terminator. With "image/jpeg", an empty ISO-8859-1 description and 1000
// picture bytes that makes 10 + 3 + 0 + 1 + 1000 = 1014. The MIME type is measured after
// conversion, as a character can take two bytes in UTF-8 but one when written.
int64_t TAPICTag::BodySize() const {
    return static_cast<int64_t>(Utf8ToLatin1(MIMEType).size()) + 3 +
           FrameStringLength(Description, Encoding) + BytesPerChar(Encoding) +
           static_cast<int64_t>(Picture.Bytes().size());
}

// The 10 is the ID3v2 frame header.
int64_t TAPICTag::GetSize() const { return CarriesShortBody() ? ShortBodyFrameSize() : BodySize() + 10; }

bool TAPICTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    // No body here means it was too short and is being carried as it stands, which is not an
    // error.
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    // The limit leaves room for the picture type and a description terminator.
    MIMEType = Utf16ToUtf8(body->String(encLatin1, body->Remaining() - 2).Text);
    // Fields are assigned directly rather than through the setters, so reading does not mark the
    // frame Modified.
    PictureType = MapPictureTypeValue(body->Byte());
    // The description may take the whole rest: a frame with fewer than two picture bytes
    // must not have its description terminator counted as picture data.
    TBodyString description = body->String(Encoding);
    Description = std::move(description.Text);
    // Remembered so that a UTF-16 description is written back in the byte order it was read in.
    BigEndian = description.BigEndian;
    Picture.Clear();
    Picture.Bytes() = body->Rest();
    return true;
}

bool TAPICTag::SaveToStream(TStream& stream) {
    Modified = false;
    if (CarriesShortBody()) return SaveShortBody(stream);
    WriteFrameHeader(*this, stream, BodySize());
    const uint8_t encodingByte = EncodingToByte(Encoding);
    stream.WriteBuffer(&encodingByte, 1);
    const std::string mime = Utf8ToLatin1(MIMEType);
    stream.WriteBuffer(mime.data(), static_cast<int64_t>(mime.size()));
    WriteTerminator(stream, encLatin1);
    const uint8_t type = MapPictureTypeValue(PictureType);
    stream.WriteBuffer(&type, 1);
    WriteFrameString(stream, Description, Encoding, BigEndian);
    WriteTerminator(stream, Encoding);
    stream.WriteBuffer(Picture.Bytes());
    // Rewinds the picture so that its next reader starts at the first byte.
    Picture.SetPosition(0);
    return true;
}

}  // namespace sleevit
