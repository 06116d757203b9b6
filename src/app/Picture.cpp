// The chosen picture: selecting and preparing it, the preview with its size, the resize
// panel and the temp folder.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

#include "app/PreviewBox.h"
#include "app/Tmainform.h"
#include "embed/JpegFiles.h"
#include "imaging/ImagePreparation.h"
#include "platform/StrToInt.h"

namespace sleevit {
namespace fs = std::filesystem;

fs::path Tmainform::TempFolder() const { return temp_->Path(); }

void Tmainform::SelectPicture(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return;
    const fs::path path = fs::path(folder) / fileName;
    std::error_code error;
    if (fs::exists(path, error) && IsJpegFileName(fileName)) {
        try {
            ShowInPreview(path);
        } catch (const std::exception& failure) {
            // The picture that was chosen before stays chosen, and stays as it was prepared.
            ShowMessage(failure.what());
            return;
        }
        ChosenPicture = path.string();
    }
    if (lst_files->rowCount() > 0 && !ChosenPicture.empty()) SetStartEnabled(true);
    const ScaleDecision decision = DecideScaling(
        {settings_.EnableScale, settings_.ResizeWidth, settings_.ResizeHeight}, !ChosenPicture.empty());
    if (!decision.Scale) return;
    // A maximum of -1 is kept as 1000 from now on; the panel's fields show it at the next start.
    settings_.ResizeWidth = decision.ResizeWidth;
    settings_.ResizeHeight = decision.ResizeHeight;
    ScalePicture(decision.ResizeWidth, decision.ResizeHeight);
}

void Tmainform::ScalePicture(int32_t maxWidth, int32_t maxHeight) {
    std::optional<fs::path> scaled;
    try {
        scaled =
            sleevit::ScalePicture(ChosenPicture, maxWidth, maxHeight, settings_.JpegQuality, TempFolder());
    } catch (const std::exception& failure) {
        // The selected file stays the chosen picture, as it is.
        ShowMessage(failure.what());
        return;
    }
    if (!scaled) return;
    ChosenPicture = scaled->string();
    ShowInPreview(*scaled);
}

void Tmainform::ShowInPreview(const fs::path& picture) {
    img_local->ShowPicture(picture);
    Label2->setText(SizeText());
}

QString Tmainform::SizeText() const {
    const QString word = Text(UIText::image_size);
    if (ChosenPicture.empty() && img_local->PictureSizeShown().Width == 0)
        return word + QStringLiteral(": ---");
    const PictureSize size = img_local->PictureSizeShown();
    return QStringLiteral("%1: %2x%3").arg(word).arg(size.Width).arg(size.Height);
}

void Tmainform::EmptyTempFolder() { sleevit::EmptyTempFolder(temp_->Descriptor()); }

void Tmainform::cbx_resizeClick(bool checked) {
    if (!checked) {
        pnl_resize->hide();
        settings_.EnableScale = false;
    } else if (!settings_.EnableScale) {
        pnl_resize->show();
        edt_maxWidth->setFocus();
    }
}

void Tmainform::btn_save2Click() {
    const auto width = TryStrToInt(edt_maxWidth->text().toStdString());
    if (width) settings_.ResizeWidth = *width;
    const auto height = width ? TryStrToInt(edt_maxHeight->text().toStdString()) : std::nullopt;
    if (!width || !height) {
        ShowMessage(language_.Text(UIText::msg_resize));
        return;
    }
    settings_.ResizeHeight = *height;
    settings_.JpegQuality = scr_jpeg->value();
    settings_.EnableScale = true;
    pnl_resize->hide();
}

void Tmainform::btn_cancel2Click() {
    pnl_resize->hide();
    cbx_resize->setChecked(false);
}

void Tmainform::scr_jpegChange(int) { lbl_jpeg->setText(QualityText()); }

QString Tmainform::QualityText() const {
    return QStringLiteral("%1 %2").arg(Text(UIText::jpg_quali)).arg(scr_jpeg->value());
}

}  // namespace sleevit
