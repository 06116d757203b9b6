/*
 * Stores pixels row after row in one vector and scales bitmaps in two ways: by copying the nearest
 * source pixel, or by averaging the source area under each target pixel. Both work out the mapping
 * of an axis on its own and then fill the target row by row. Averaging sums in floats and rounds
 * to bytes only when a target row is finished.
 */
#include "imaging/Bitmap32.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sleevit {

void TBitmap32::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Both factors are widened first so the product is not computed in int; assign also blackens
    // pixels kept from an earlier size.
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Color32(0, 0, 0));
}

// The caller keeps y within 0 to height - 1, as subspan does not check it; a later SetSize can
// invalidate the span.
std::span<Pixel32> TBitmap32::Row(int y) {
    return std::span<Pixel32>(pixels_).subspan(static_cast<size_t>(y) * static_cast<size_t>(width_),
                                               static_cast<size_t>(width_));
}

std::span<const Pixel32> TBitmap32::Row(int y) const {
    return std::span<const Pixel32>(pixels_).subspan(static_cast<size_t>(y) * static_cast<size_t>(width_),
                                                     static_cast<size_t>(width_));
}

// Five source columns mapped to two give 1 and 3: 1 * 5 / 4 and 3 * 5 / 4, rounded down.
std::vector<int> NearestSourceColumns(int targetWidth, int sourceWidth) {
    std::vector<int> columns(static_cast<size_t>(std::max(targetWidth, 0)));
    for (int x = 0; x < targetWidth; ++x)
        columns[static_cast<size_t>(x)] = NearestSourceIndex(x, targetWidth, sourceWidth);
    return columns;
}

void DrawNearest(const TBitmap32& source, TBitmap32& target) {
    // An empty source has no row to index, so the target keeps its pixels.
    if (source.Empty() || target.Empty()) return;
    const std::vector<int> columns = NearestSourceColumns(target.Width(), source.Width());
    for (int y = 0; y < target.Height(); ++y) {
        const auto from = source.Row(NearestSourceIndex(y, target.Height(), source.Height()));
        auto to = target.Row(y);
        for (size_t x = 0; x < to.size(); ++x) to[x] = from[static_cast<size_t>(columns[x])];
    }
}

namespace {

// One target pixel's share of the source along one axis: source pixels First, First + 1, ...
// with their weights, which add up to 1.
struct Span {
    int First = 0;
    std::vector<float> Weights;
};

// Both sizes must be positive. Five source pixels over two targets make a step of 2.5: the first
// span starts at 0 with weights 0.4, 0.4, 0.2, the second at 2 with 0.2, 0.4, 0.4, so pixel 2 is
// shared half and half.
std::vector<Span> AreaSpans(int targetSize, int sourceSize) {
    std::vector<Span> spans(static_cast<size_t>(targetSize));
    const double step = static_cast<double>(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        const double from = t * step, to = std::min((t + 1) * step, static_cast<double>(sourceSize));
        Span& span = spans[static_cast<size_t>(t)];
        // The clamp keeps First a valid index even if rounding pushed `from` up to the source
        // size.
        span.First = std::min(static_cast<int>(from), sourceSize - 1);
        for (int s = span.First; s < sourceSize && s < to; ++s) {
            const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
            span.Weights.push_back(static_cast<float>(covered / (to - from)));
        }
    }
    return spans;
}

using Channels = std::array<float, 3>;

// One source row scaled along x.
void ScaleRow(std::span<const Pixel32> row, const std::vector<Span>& columns, std::vector<Channels>& out) {
    // Results are stored by index, so `out` must already hold one entry per column.
    for (size_t x = 0; x < columns.size(); ++x) {
        Channels sum{};
        const Span& span = columns[x];
        for (size_t i = 0; i < span.Weights.size(); ++i) {
            const Pixel32 pixel = row[static_cast<size_t>(span.First) + i];
            sum[0] += span.Weights[i] * RedComponent(pixel);
            sum[1] += span.Weights[i] * GreenComponent(pixel);
            sum[2] += span.Weights[i] * BlueComponent(pixel);
        }
        out[x] = sum;
    }
}

// Adding a half before the cast truncates rounds to nearest: 127.6 becomes 128. The clamp stops
// 255 plus a half, or float error, from leaving the byte range.
uint8_t ToComponent(float value) { return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)); }

}  // namespace

TBitmap32 ScaleByArea(const TBitmap32& source, int width, int height) {
    // The minimum of 1 also keeps AreaSpans from dividing by zero; an empty source yields this
    // black target.
    TBitmap32 target(std::max(width, 1), std::max(height, 1));
    if (source.Empty()) return target;
    const std::vector<Span> columns = AreaSpans(target.Width(), source.Width());
    const std::vector<Span> rows = AreaSpans(target.Height(), source.Height());
    std::vector<Channels> scaled(columns.size()), sum(columns.size());
    // Two target rows share at most one source row, the last of one and the first of the next:
    // keeping the last row scaled scales each source row once.
    int scaledRow = -1;
    for (int y = 0; y < target.Height(); ++y) {
        const Span& span = rows[static_cast<size_t>(y)];
        std::fill(sum.begin(), sum.end(), Channels{});
        for (size_t i = 0; i < span.Weights.size(); ++i) {
            const int row = span.First + static_cast<int>(i);
            // With five rows scaled to two, row 2 ends the first span and starts the second, and
            // is still in `scaled` then.
            if (row != scaledRow) ScaleRow(source.Row(row), columns, scaled);
            scaledRow = row;
            for (size_t x = 0; x < sum.size(); ++x)
                for (size_t c = 0; c < 3; ++c) sum[x][c] += span.Weights[i] * scaled[x][c];
        }
        auto out = target.Row(y);
        for (size_t x = 0; x < out.size(); ++x)
            out[x] = Color32(ToComponent(sum[x][0]), ToComponent(sum[x][1]), ToComponent(sum[x][2]));
    }
    return target;
}

}  // namespace sleevit
