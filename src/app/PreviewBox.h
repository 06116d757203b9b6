#pragma once
// img_local: the preview of the chosen picture. It is drawn at the box's top left corner, shrunk
// to fit (aspect kept, nearest-neighbour) when it is larger than the box, at its own size otherwise.
#include <QImage>
#include <QWidget>
#include <filesystem>

#include "imaging/ImagePreparation.h"

namespace sleevit {

class PreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent = nullptr);

    // Decodes the JPEG file; raises the decoder's error (naming the file) and then shows what it
    // showed before. Only the pixels the box can show are kept.
    void ShowPicture(const std::filesystem::path& jpegFile);
    // The size of the picture shown, in its own pixels; 0 x 0 before the first picture.
    PictureSize PictureSizeShown() const { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    PictureSize size_;
};

}  // namespace sleevit
