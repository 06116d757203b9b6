#include "imaging/PerceptualHash.h"

#include <array>
#include <bit>
#include <fstream>
#include <iterator>
#include <vector>

#include "imaging/JpegCodec.h"
#include "imaging/PictureInfo.h"
#include "imaging/PngCodec.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

constexpr int kColumns = 9;
constexpr int kRows = 8;
// A JPEG picture is decoded reduced to at least this many pixels a side: plenty for 9 x 8 cells.
constexpr int kDecodedSide = 64;
// Picture files larger than this are no cover.
constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;

uint32_t Brightness(Pixel32 pixel) {
    return (299u * RedComponent(pixel) + 587u * GreenComponent(pixel) + 114u * BlueComponent(pixel)) / 1000u;
}

std::vector<uint8_t> ReadPictureFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxPictureFileBytes)
        throw EReadError(
            Format(Msg::err_picture_read, {ReadablePath(file.string()), "it is no picture file"}));
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

uint64_t DifferenceHash(const TBitmap32& picture) {
    const int width = picture.Width(), height = picture.Height();
    if (width == 0 || height == 0) return 0;
    // The mean brightness of each cell: every pixel counts once, in the cell its position falls in.
    std::array<uint64_t, kColumns * kRows> sum{};
    std::array<uint64_t, kColumns * kRows> count{};
    for (int y = 0; y < height; ++y) {
        const int row = static_cast<int>(int64_t{y} * kRows / height);
        const auto pixels = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            const int cell = row * kColumns + static_cast<int>(int64_t{x} * kColumns / width);
            sum[static_cast<size_t>(cell)] += Brightness(pixels[static_cast<size_t>(x)]);
            ++count[static_cast<size_t>(cell)];
        }
    }
    // A picture narrower than the cells leaves some empty: they take their left neighbour's value.
    std::array<uint64_t, kColumns * kRows> mean{};
    for (size_t cell = 0; cell < mean.size(); ++cell)
        mean[cell] = count[cell] ? 256 * sum[cell] / count[cell] : (cell % kColumns ? mean[cell - 1] : 0);
    uint64_t hash = 0;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column + 1 < kColumns; ++column) {
            const size_t cell = static_cast<size_t>(row * kColumns + column);
            hash = (hash << 1) | (mean[cell] > mean[cell + 1] ? 1 : 0);
        }
    return hash;
}

int HashDistance(uint64_t a, uint64_t b) { return std::popcount(a ^ b); }

uint64_t DifferenceHashOfFile(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = ReadPictureFile(file);
    const auto info = ReadPictureInfo(bytes);
    if (!info)
        throw EReadError(
            Format(Msg::err_picture_read, {ReadablePath(file.string()), "it is no JPEG or PNG picture"}));
    if (info->Kind == PictureKind::Png) return DifferenceHash(DecodePng(bytes, file.string()));
    return DifferenceHash(JpegReader(file).DecodeAtLeast(kDecodedSide, kDecodedSide));
}

}  // namespace sleevit
