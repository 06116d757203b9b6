#include "imaging/JpegCodec.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/Messages.h"
#include "platform/ReplacementFile.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace fs = std::filesystem;

// How libjpeg's errors reach C++.
//
// libjpeg reports a fatal error by calling error_exit, which must not return. Throwing a C++
// exception from it would unwind through libjpeg's C frames, which are not built to be unwound,
// and the default handler ends the process. So every libjpeg call runs inside Guarded(): it does
// setjmp, and error_exit longjmps back to it with the message saved in the error manager. The
// frames that longjmp leaves are libjpeg's own, our C callbacks below and the small lambda passed
// to Guarded; none of them owns an object with a destructor (the lambda is checked to be
// trivially destructible and captures references only), so nothing is skipped that C++ would
// have cleaned up. Guarded returns false, and ordinary C++ code raises the exception; the
// libjpeg object is then only destroyed, which is valid after any error.
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

ErrorManager& ErrorsOf(j_common_ptr info) { return *reinterpret_cast<ErrorManager*>(info->err); }

template <typename Call>
bool Guarded(ErrorManager& errors, Call call) {
    static_assert(std::is_trivially_destructible_v<Call>, "longjmp must not skip a destructor");
    if (setjmp(errors.jump) != 0) return false;
    call();
    return true;
}

// Warnings after which libjpeg would go on with pixels it made up (grey or smeared blocks, or
// the coarse picture of a progressive file cut short): such a picture is damaged, and embedding
// it would hide that. A file must also end with its end marker, as every complete JPEG does.
bool WarningMeansDamage(j_common_ptr info) {
    switch (info->err->msg_code) {
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_JPEG_EOF:
            return true;
        default:
            return false;
    }
}

// 0xAARRGGBB in memory order, so libjpeg reads and writes TBitmap32 rows directly.
constexpr J_COLOR_SPACE kColor32Space =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr int kColor32Components = 4;
static_assert(sizeof(Pixel32) == kColor32Components);

// Bytes read from the file per refill of libjpeg's input buffer.
constexpr size_t kReadBlockSize = 64 * 1024;

struct StreamSource {
    jpeg_source_mgr pub;  // first, as with ErrorManager
    TStream* stream;
    bool startOfFile;
    JOCTET buffer[kReadBlockSize];
};

// libjpeg decodes at scale_num / 8 of each side; this many eighths is the full picture.
constexpr unsigned kFullScale = 8;

// Made before any callback runs: the callbacks must not allocate.
const std::string kTooManyScans = Format(Msg::why_too_many_scans, {std::to_string(kMaxJpegScans)});

}  // namespace

// libjpeg's callbacks: C linkage, internal to this file, and free of C++ objects (see above).
extern "C" {

static void ExitWithJpegError(j_common_ptr info) {
    ErrorManager& errors = ErrorsOf(info);
    (*info->err->format_message)(info, errors.message);
    std::longjmp(errors.jump, 1);
}

static void EmitJpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace output
    if (WarningMeansDamage(info)) ExitWithJpegError(info);
    ++info->err->num_warnings;
}

static void StopAtScanLimit(j_common_ptr info) {
    if (!info->is_decompressor ||
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxJpegScans)
        return;
    ErrorManager& errors = ErrorsOf(info);
    std::snprintf(errors.message, sizeof errors.message, "%s", kTooManyScans.c_str());
    std::longjmp(errors.jump, 1);
}

static void InitStreamSource(j_decompress_ptr) {}
static void TermStreamSource(j_decompress_ptr) {}

static boolean FillStreamBuffer(j_decompress_ptr info) noexcept {
    auto& source = *reinterpret_cast<StreamSource*>(info->src);
    // TStream::Read reports a short count instead of raising, so nothing unwinds through libjpeg.
    int64_t count = source.stream->Read(source.buffer, kReadBlockSize);
    if (count <= 0) {
        if (source.startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // libjpeg stops at an end marker; give it one past the end of the file.
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = static_cast<size_t>(count);
    source.startOfFile = false;
    return TRUE;
}

static void SkipStreamData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *info->src;
    while (static_cast<size_t>(count) > source.bytes_in_buffer) {
        count -= static_cast<long>(source.bytes_in_buffer);
        FillStreamBuffer(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<size_t>(count);
}

}  // extern "C"

namespace {

void UseOurErrorHandling(ErrorManager& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ExitWithJpegError;
    errors.pub.emit_message = EmitJpegMessage;
}

// Adobe's CMYK JPEGs (Photoshop's and most others) store inverted inks, that is the light each
// channel lets through; other CMYK JPEGs store the inks themselves.
Pixel32 CmykToColor32(Pixel32 decoded, bool storesInvertedInks) {
    uint8_t light[kColor32Components];
    std::memcpy(light, &decoded, sizeof light);  // C, M, Y, K in memory order
    if (!storesInvertedInks)
        for (auto& value : light) value = static_cast<uint8_t>(255 - value);
    const auto channel = [&](uint8_t ink) { return static_cast<uint8_t>(ink * light[3] / 255); };
    return Color32(channel(light[0]), channel(light[1]), channel(light[2]));
}

}  // namespace

struct JpegReader::State {
    explicit State(const fs::path& name);
    State(TStream& stream, std::string name) : fileName(std::move(name)), input(&stream) {}
    void ReadHeader();
    ~State() { jpeg_destroy_decompress(&info); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    template <typename Call>
    void Run(Call call) {
        if (!Guarded(errors, call)) Fail(errors.message);
    }
    [[noreturn]] void Fail(const std::string& reason) const {
        throw EJpegError(Format(Msg::err_picture_read, {ReadablePath(fileName), reason}));
    }
    // Decoding at eighths / 8 of each side.
    void Start(unsigned eighths = kFullScale) {
        const int64_t pixels = int64_t{info.image_width} * info.image_height;
        if (pixels > kMaxPicturePixels)
            Fail(Format(Msg::why_too_many_pixels,
                        {std::to_string(info.image_width), std::to_string(info.image_height),
                         std::to_string(kMaxPicturePixels)}));
        info.scale_num = eighths;
        info.scale_denom = kFullScale;
        Run([this] { jpeg_start_decompress(&info); });
        if (info.output_components != kColor32Components) Fail(Format(Msg::why_colour_layout));
    }
    void ReadRow(Pixel32* row) {
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
        JDIMENSION read = 0;
        Run([&] { read = jpeg_read_scanlines(&info, rows, 1); });
        if (read != 1) Fail(Format(Msg::why_pixels_end_early));
    }
    void Finish() {
        Run([this] { jpeg_finish_decompress(&info); });
    }
    // A decoded pixel as libjpeg delivered it, in TBitmap32's form.
    Pixel32 ToColor32(Pixel32 decoded) const {
        return cmyk ? CmykToColor32(decoded, info.saw_Adobe_marker) : decoded;
    }

    std::string fileName;
    // The file, when the picture is read from one.
    std::unique_ptr<TUnicodeFileStream> file;
    TStream* input = nullptr;
    ErrorManager errors{};
    StreamSource source{};
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct info{};
    bool cmyk = false;
};

JpegReader::State::State(const fs::path& name)
    : fileName(name.string()),
      file(std::make_unique<TUnicodeFileStream>(WidePath(fileName), fmOpenRead | fmShareDenyWrite)),
      input(file.get()) {}

// Not part of the constructor: the destructor, which frees libjpeg's memory, only runs for a
// fully constructed State.
void JpegReader::State::ReadHeader() {
    UseOurErrorHandling(errors);
    info.err = &errors.pub;
    Run([this] { jpeg_create_decompress(&info); });
    progress.progress_monitor = StopAtScanLimit;
    info.progress = &progress;
    source.pub.init_source = InitStreamSource;
    source.pub.fill_input_buffer = FillStreamBuffer;
    source.pub.skip_input_data = SkipStreamData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermStreamSource;
    source.stream = input;
    source.startOfFile = true;
    info.src = &source.pub;
    Run([this] { jpeg_read_header(&info, TRUE); });
    cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : kColor32Space;
}

JpegReader::JpegReader(const fs::path& fileName) : state_(std::make_unique<State>(fileName)) {
    state_->ReadHeader();
}
JpegReader::JpegReader(TStream& stream, const std::string& name)
    : state_(std::make_unique<State>(stream, name)) {
    state_->ReadHeader();
}
JpegReader::~JpegReader() = default;

int JpegReader::Width() const { return static_cast<int>(state_->info.image_width); }
int JpegReader::Height() const { return static_cast<int>(state_->info.image_height); }

TBitmap32 JpegReader::Decode() { return DecodeScaled(kFullScale); }

TBitmap32 JpegReader::DecodeAtLeast(int minWidth, int minHeight) {
    // libjpeg's output side for a scale of eighths / 8: the side times the scale, rounded up.
    const auto side = [](int full, unsigned eighths) {
        return (int64_t{full} * eighths + kFullScale - 1) / kFullScale;
    };
    unsigned eighths = 1;
    while (eighths < kFullScale && (side(Width(), eighths) < minWidth || side(Height(), eighths) < minHeight))
        ++eighths;
    return DecodeScaled(eighths);
}

TBitmap32 JpegReader::DecodeScaled(unsigned eighths) {
    State& state = *state_;
    state.Start(eighths);
    TBitmap32 bitmap(static_cast<int>(state.info.output_width), static_cast<int>(state.info.output_height));
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto row = bitmap.Row(y);
        state.ReadRow(row.data());
        if (state.cmyk)
            for (auto& pixel : row) pixel = state.ToColor32(pixel);
    }
    state.Finish();
    return bitmap;
}

TBitmap32 JpegReader::DecodeNearest(int targetWidth, int targetHeight) {
    State& state = *state_;
    if (targetWidth < 1 || targetHeight < 1)
        throw EJpegError(Format(
            Msg::err_picture_scale,
            {ReadablePath(state.fileName), std::to_string(targetWidth), std::to_string(targetHeight)}));
    state.Start();
    TBitmap32 target(targetWidth, targetHeight);
    const std::vector<int> columns = NearestSourceColumns(targetWidth, Width());
    std::vector<Pixel32> decoded(static_cast<size_t>(Width()));
    int targetY = 0;
    // Every row is decoded, needed or not: the decoder cannot skip rows without changing the
    // result, and reading to the end finds damage exactly as Decode does.
    for (int y = 0; y < Height(); ++y) {
        state.ReadRow(decoded.data());
        for (; targetY < targetHeight && NearestSourceIndex(targetY, targetHeight, Height()) == y;
             ++targetY) {
            const auto row = target.Row(targetY);
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = state.ToColor32(decoded[static_cast<size_t>(columns[x])]);
        }
    }
    state.Finish();
    return target;
}

TBitmap32 LoadJpegFile(const fs::path& fileName) { return JpegReader(fileName).Decode(); }

namespace {

// The marker of the frame header (SOF0 to SOF15), which tells how the picture is coded; libjpeg
// reads SOF0 and SOF1 alike and keeps no note of which it met. Nothing when the segments end first.
std::optional<uint8_t> FrameMarker(std::span<const uint8_t> jpeg) {
    constexpr uint8_t kDefineHuffman = 0xC4, kDefineArithmetic = 0xCC, kJpegExtension = 0xC8;
    constexpr uint8_t kStartOfScan = 0xDA, kEndOfImage = 0xD9, kFirstRestart = 0xD0, kLastRestart = 0xD7;
    try {
        ByteReader reader(jpeg);
        reader.Skip(2);  // start of image
        for (;;) {
            if (reader.U8() != 0xFF) return std::nullopt;
            uint8_t marker = reader.U8();
            while (marker == 0xFF) marker = reader.U8();  // fill bytes
            if (marker >= 0xC0 && marker <= 0xCF && marker != kDefineHuffman && marker != kJpegExtension &&
                marker != kDefineArithmetic)
                return marker;
            if (marker == kStartOfScan || marker == kEndOfImage) return std::nullopt;
            if (marker == 0x01 || (marker >= kFirstRestart && marker <= kLastRestart)) continue;  // no length
            const uint16_t length = reader.U16BE();
            if (length < 2) return std::nullopt;
            reader.Skip(length - 2u);
        }
    } catch (const EReadError&) {
        return std::nullopt;
    }
}

JpegColours ColoursOf(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_YCbCr:
            return JpegColours::YCbCr;
        case JCS_GRAYSCALE:
            return JpegColours::Greyscale;
        case JCS_CMYK:
        case JCS_YCCK:
            return JpegColours::Cmyk;
        default:
            return JpegColours::Other;
    }
}

}  // namespace

JpegHeader ReadJpegHeader(std::span<const uint8_t> jpeg, const std::string& name) {
    TMemoryStream stream(std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
    const JpegReader reader(stream, name);
    const jpeg_decompress_struct& info = reader.state_->info;
    constexpr uint8_t kBaselineFrame = 0xC0;
    return {reader.Width(), reader.Height(), FrameMarker(jpeg) == kBaselineFrame && info.data_precision == 8,
            info.progressive_mode != 0, ColoursOf(info.jpeg_color_space)};
}

namespace {

struct Compressor {
    Compressor() = default;
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(output);  // libjpeg's memory destination leaves its buffer to the caller
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    ErrorManager errors{};
    jpeg_compress_struct info{};
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
};

}  // namespace

std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality, const fs::path& fileName) {
    const auto fail = [&](const std::string& reason) {
        return EJpegError(Format(Msg::err_picture_write, {ReadablePath(fileName.string())}) + ": " + reason);
    };
    if (bitmap.Empty()) throw fail(Format(Msg::why_no_pixels));
    Compressor compressor;
    jpeg_compress_struct& info = compressor.info;
    UseOurErrorHandling(compressor.errors);
    info.err = &compressor.errors.pub;
    const auto run = [&](auto call) {
        if (!Guarded(compressor.errors, call)) throw fail(compressor.errors.message);
    };
    run([&] { jpeg_create_compress(&info); });
    run([&] { jpeg_mem_dest(&info, &compressor.output, &compressor.outputSize); });
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = kColor32Components;
    info.in_color_space = kColor32Space;
    run([&] {
        jpeg_set_defaults(&info);  // YCbCr with a JFIF header, sequential Huffman coding
        jpeg_set_quality(&info, quality, TRUE);
        info.optimize_coding = TRUE;
        jpeg_start_compress(&info, TRUE);
    });
    for (int y = 0; y < bitmap.Height(); ++y) {
        // libjpeg's API is not const-correct; it only reads the rows it is given.
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(const_cast<Pixel32*>(bitmap.Row(y).data()))};
        run([&] { jpeg_write_scanlines(&info, rows, 1); });
    }
    run([&] { jpeg_finish_compress(&info); });
    return {compressor.output, compressor.output + compressor.outputSize};
}

void SaveJpegFile(const TBitmap32& bitmap, int quality, const fs::path& fileName) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(bitmap, quality, fileName);
    // Written beside the target and renamed over it, so a failure leaves an existing picture as
    // it was. The temporary name ends in ".jpg", so emptying the temp folder also removes one
    // that a crash left behind.
    try {
        ReplaceFileContents(WidePath(fileName.string()), jpeg, {.TempSuffix = ".jpg", .Durable = false});
    } catch (const EStreamError& error) {
        throw EWriteError(Format(Msg::err_picture_write, {ReadablePath(fileName.string())}), error.Cause());
    }
}

}  // namespace sleevit
