// The chosen picture: its preview with its size, the resize panel and the temp folder.
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <cstring>

#include "app/PreviewBox.h"
#include "app/Tmainform.h"
#include "embed/JpegFiles.h"

namespace sleevit {
namespace fs = std::filesystem;

fs::path Tmainform::TempFolder() const { return temp_->Path(); }

void Tmainform::PictureChanged() { ShowPicture(); }

// Picture and size text both come from the core's current preview, so they are redrawn together.
void Tmainform::ShowPicture() {
    img_local->ShowPicture(core_->Preview());
    Label2->setText(SizeText());
}

QString Tmainform::SizeText() const {
    const QString word = Text(UIText::image_size);
    const PictureSize size = core_->Preview().Size;
    // A width of 0 stands for no picture and gives dashes; a 600 by 400 picture gives "600x400"
    // after the word.
    if (size.Width == 0) return word + QStringLiteral(": ---");
    return QStringLiteral("%1: %2x%3").arg(word, QString::number(size.Width), QString::number(size.Height));
}

// The qualified name is needed: inside this method the plain name would find the method itself,
// which takes no argument.
void Tmainform::EmptyTempFolder() { sleevit::EmptyTempFolder(temp_->Descriptor()); }

// Image data wins over file links when the clipboard offers both, and of several links only the
// first is looked at.
void Tmainform::PastePicture() {
    const QMimeData* pasted = QGuiApplication::clipboard()->mimeData();
    if (!pasted) return;
    if (pasted->hasImage()) {
        // RGB32 has four bytes per pixel, the layout the row copy below relies on. Data that holds
        // no image stays null through the conversion and is dropped by the next check.
        const QImage image = qvariant_cast<QImage>(pasted->imageData()).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return;
        TBitmap32 picture(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y) {
            const auto row = picture.Row(y);
            std::memcpy(row.data(), image.constScanLine(y), row.size_bytes());
        }
        core_->ChoosePastedPicture(picture);
    } else if (pasted->hasUrls() && pasted->urls().front().isLocalFile()) {
        // encodeName gives the path in the bytes the file system uses, which is the form a file
        // name needs outside Qt.
        core_->ChoosePictureFile(QFile::encodeName(pasted->urls().front().toLocalFile()).toStdString());
    }
}

void Tmainform::cbx_resizeClick(bool checked) {
    // The core decides whether a tick opens the panel. When it answers false to a tick, the panel
    // stays as it is; unticking hides it.
    if (core_->ResizeTicked(checked)) {
        pnl_resize->show();
        edt_maxWidth->setFocus();
    } else if (!checked) {
        pnl_resize->hide();
    }
}

void Tmainform::btn_save2Click() {
    // The texts go to the core unparsed, and the panel stays open with them when the core does not
    // accept the values.
    if (core_->SaveResize(edt_maxWidth->text().toStdString(), edt_maxHeight->text().toStdString(),
                          scr_jpeg->value()))
        pnl_resize->hide();
}

void Tmainform::btn_cancel2Click() {
    pnl_resize->hide();
    cbx_resize->setChecked(false);
}

void Tmainform::scr_jpegChange(int) { lbl_jpeg->setText(QualityText()); }

QString Tmainform::QualityText() const {
    // The value is read from the scroll bar and not passed in, so the text can be rebuilt without
    // a scroll event.
    return QStringLiteral("%1 %2").arg(Text(UIText::jpg_quali), QString::number(scr_jpeg->value()));
}

}  // namespace sleevit
