#pragma once
// img_local: the preview of the chosen picture. It is drawn at the box's top left corner, shrunk
// to fit (aspect kept, nearest-neighbour) when it is larger than the box, at its own size otherwise.
#include <QImage>
#include <QWidget>

#include "window/PreviewPicture.h"

namespace sleevit {

// The box's side in its own pixels, as the layout gives it.
constexpr int kPreviewSide = 179;

class PreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent = nullptr);

    // Shows the picture as decoded for the box.
    void ShowPicture(const PreviewPicture& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    PictureSize size_;
};

// The bitmap as a Qt image.
QImage ToImage(const TBitmap32& bitmap);

}  // namespace sleevit
