/*
 * Turns the core's bitmap into a Qt image and paints it into a fixed square with a white ground.
 * ShowPicture stores the converted pixels together with the picture's size and requests a repaint;
 * paintEvent later works out the drawn size from that stored size.
 */
#include "app/PreviewBox.h"

#include <QPainter>
#include <cstring>

namespace sleevit {
namespace {

// Where the picture is drawn, in the box's own pixels.
QSize DrawnSize(PictureSize picture) {
    const auto shrunk = ScaledPictureSize(picture, kPreviewSide, kPreviewSide);
    // No scaled size means the picture keeps its own: 100x80 stays 100x80, while 358x358 becomes
    // 179x179.
    const PictureSize drawn = shrunk.value_or(picture);
    return {drawn.Width, drawn.Height};
}

}  // namespace

QImage ToImage(const TBitmap32& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto row = bitmap.Row(y);
        std::memcpy(image.scanLine(y), row.data(), row.size_bytes());
    }
    return image;
}

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {
    setFixedSize(kPreviewSide, kPreviewSide);
    // Without this the white window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void PreviewBox::ShowPicture(const PreviewPicture& picture) {
    image_ = ToImage(picture.Pixels);
    size_ = picture.Size;
    update();
}

void PreviewBox::paintEvent(QPaintEvent*) {
    // Nothing has been shown yet, or the bitmap was empty, so just the white ground remains.
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), DrawnSize(size_)), image_);
}

}  // namespace sleevit
