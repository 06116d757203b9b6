/*
 * Builds MP3 bytes and JPEG pictures in memory for the tests to write out. Mp3File turns a Track
 * into an ID3v2.3 tag by appending one frame per filled field, then joins header, frames and
 * audio. The frame helpers nest: text and picture bodies go through Frame, which adds the id, size
 * and flags. Pictures are drawn from a pattern number by SoftShapes and then encoded, so no
 * picture files are needed.
 */
#include "library/LibraryFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "imaging/TestPictures.h"

namespace sleevit::test {
namespace {

// Big-endian with all eight bits of each byte in use, as ID3v2.3 wants for frame sizes: 300
// becomes 00 00 01 2C. The tag header needs Syncsafe instead.
Bytes SizeBytes(uint32_t size) {
    return {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
            static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
}

Bytes Frame(const std::string& id, const Bytes& body) {
    return Concat({Text(id), SizeBytes(static_cast<uint32_t>(body.size())), Bytes{0, 0}, body});
}

// A text frame in ISO-8859-1 (the tests' texts are ASCII).
Bytes TextFrame(const std::string& id, const std::string& text) {
    return Frame(id, Concat({Bytes{0}, Text(text)}));
}

Bytes UserTextFrame(const std::string& description, const std::string& value) {
    // The zero byte between the texts ends the description; without it a reader could not tell
    // where the value starts.
    return Frame("TXXX", Concat({Bytes{0}, Text(description), Bytes{0}, Text(value)}));
}

Bytes PictureFrame(const Bytes& picture) {
    // After the encoding byte and the MIME type, 0 ends the MIME type, 3 marks a front cover and 0
    // is an empty description.
    return Frame("APIC", Concat({Bytes{0}, Text("image/jpeg"), Bytes{0, 3, 0}, picture}));
}

// Seven bits per byte, so that no size byte has its top bit set: 300 becomes 00 00 02 2C.
Bytes Syncsafe(uint32_t size) {
    return {static_cast<uint8_t>((size >> 21) & 0x7F), static_cast<uint8_t>((size >> 14) & 0x7F),
            static_cast<uint8_t>((size >> 7) & 0x7F), static_cast<uint8_t>(size & 0x7F)};
}

// Large soft shapes, placed by the pattern, so that the picture survives scaling.
TBitmap32 SoftShapes(int width, int height, int pattern) {
    TBitmap32 bitmap(width, height);
    const double cx = 0.2 + 0.15 * (pattern % 5), cy = 0.8 - 0.13 * (pattern % 7);
    for (int line = 0; line < height; ++line) {
        // Positions are fractions of the picture's size, so a pattern keeps its shapes at any
        // size.
        const double y = static_cast<double>(line) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double d = std::hypot(u - cx, y - cy);
            const double wave = std::sin((u * (3 + pattern % 4) + y * (2 + pattern % 3)) * 3.14159);
            // The distance can exceed 1 (pattern 0 reaches about 1.13 near the top right corner),
            // so the red value is clamped before the cast; the other two channels stay within a
            // byte.
            bitmap.SetPixel(x, line,
                            Color32(static_cast<uint8_t>(std::clamp(255 * (1 - d), 0.0, 255.0)),
                                    static_cast<uint8_t>(127 + 120 * wave), static_cast<uint8_t>(255 * u)));
        }
    }
    return bitmap;
}

Bytes EncodeJpeg(int width, int height, int pattern, bool progressive) {
    return EncodeStyledJpeg(SoftShapes(width, height, pattern),
                            progressive ? JpegStyle::Progressive : JpegStyle::Baseline, 85);
}

}  // namespace

Track Untagged() {
    Track track;
    track.tagged = false;
    return track;
}

ScanResult ScanFolders(const std::vector<std::filesystem::path>& folders, const ScanCallbacks& callbacks,
                       std::stop_token stop) {
    ScanOptions options;
    options.Folders = folders;
    return ScanCollection(options, callbacks, std::move(stop));
}

Bytes Mp3File(const Track& track) {
    const Bytes audio = Concat({Bytes{0xFF, 0xFB, 0x90, 0x00}, NoiseBytes(4000, 7)});
    // The other fields are ignored when the track is untagged.
    if (!track.tagged) return audio;
    Bytes frames;
    const auto add = [&](const Bytes& frame) { frames.insert(frames.end(), frame.begin(), frame.end()); };
    if (!track.artist.empty()) add(TextFrame("TPE1", track.artist));
    if (!track.album.empty()) add(TextFrame("TALB", track.album));
    if (!track.albumArtist.empty()) add(TextFrame("TPE2", track.albumArtist));
    if (!track.disc.empty()) add(TextFrame("TPOS", track.disc));
    if (track.compilation) add(TextFrame("TCMP", "1"));
    if (!track.musicBrainzAlbumId.empty())
        add(UserTextFrame("MusicBrainz Album Id", track.musicBrainzAlbumId));
    if (!track.barcode.empty()) add(UserTextFrame("BARCODE", track.barcode));
    if (!track.frontCover.empty()) add(PictureFrame(track.frontCover));
    // Added to the frames, so the size in the header counts it; a tagged track with no fields
    // filled still gets a tag of 256 zero bytes.
    add(Zeros(256));  // padding
    return Concat(
        {Text("ID3"), Bytes{3, 0, 0}, Syncsafe(static_cast<uint32_t>(frames.size())), frames, audio});
}

void WriteMp3(const std::filesystem::path& file, const Track& track) {
    std::filesystem::create_directories(file.parent_path());
    WriteFileBytes(file, Mp3File(track));
}

Bytes JpegPicture(int width, int height, int pattern) { return EncodeJpeg(width, height, pattern, false); }
Bytes ProgressiveJpeg(int width, int height, int pattern) { return EncodeJpeg(width, height, pattern, true); }

}  // namespace sleevit::test
