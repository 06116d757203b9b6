#include "imaging/Bitmap32.h"

#include <algorithm>

namespace sleevit {

void TBitmap32::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Color32(0, 0, 0));
}

std::span<Pixel32> TBitmap32::Row(int y) {
    return std::span<Pixel32>(pixels_).subspan(static_cast<size_t>(y) * static_cast<size_t>(width_),
                                               static_cast<size_t>(width_));
}

std::span<const Pixel32> TBitmap32::Row(int y) const {
    return std::span<const Pixel32>(pixels_).subspan(static_cast<size_t>(y) * static_cast<size_t>(width_),
                                                     static_cast<size_t>(width_));
}

std::vector<int> NearestSourceColumns(int targetWidth, int sourceWidth) {
    std::vector<int> columns(static_cast<size_t>(std::max(targetWidth, 0)));
    for (int x = 0; x < targetWidth; ++x)
        columns[static_cast<size_t>(x)] = NearestSourceIndex(x, targetWidth, sourceWidth);
    return columns;
}

void DrawNearest(const TBitmap32& source, TBitmap32& target) {
    if (source.Empty() || target.Empty()) return;
    const std::vector<int> columns = NearestSourceColumns(target.Width(), source.Width());
    for (int y = 0; y < target.Height(); ++y) {
        const auto from = source.Row(NearestSourceIndex(y, target.Height(), source.Height()));
        auto to = target.Row(y);
        for (size_t x = 0; x < to.size(); ++x) to[x] = from[static_cast<size_t>(columns[x])];
    }
}

}  // namespace sleevit
