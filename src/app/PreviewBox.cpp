#include "app/PreviewBox.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "imaging/JpegCodec.h"

namespace sleevit {
namespace {

// The box as the layout gives it: 179 x 179 pixels.
constexpr int kBoxSide = 179;

QImage ToImage(const TBitmap32& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto row = bitmap.Row(y);
        std::memcpy(image.scanLine(y), row.data(), row.size_bytes());
    }
    return image;
}

// Where the picture is drawn, in the box's own pixels.
QSize DrawnSize(PictureSize picture) {
    const auto shrunk = ScaledPictureSize(picture, kBoxSide, kBoxSide);
    const PictureSize drawn = shrunk.value_or(picture);
    return {drawn.Width, drawn.Height};
}

}  // namespace

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {
    setFixedSize(kBoxSide, kBoxSide);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void PreviewBox::ShowPicture(const std::filesystem::path& jpegFile) {
    JpegReader reader(jpegFile);
    const PictureSize size{reader.Width(), reader.Height()};
    // A large picture is sampled down to the screen pixels it covers while it is decoded.
    const QSize screen = DrawnSize(size) * devicePixelRatioF();
    const bool shrink = screen.width() < size.Width || screen.height() < size.Height;
    const TBitmap32 pixels =
        shrink ? reader.DecodeNearest(std::max(screen.width(), 1), std::max(screen.height(), 1))
               : reader.Decode();
    image_ = ToImage(pixels);
    size_ = size;
    update();
}

void PreviewBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), DrawnSize(size_)), image_);
}

}  // namespace sleevit
