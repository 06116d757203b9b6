// The online cover search: every call the window makes into CoverSearch, the store list,
// the result list and the waiting panel.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/Tmainform.h"
#include "search/CoverSearch.h"
#include "search/StoreList.h"

namespace sleevit {
namespace {

// The downloaded cover's path rides along with the row's title.
constexpr int kCoverRole = Qt::UserRole;

}  // namespace

void Tmainform::FillStoreList() {
    for (const std::string_view entry : kStoreListEntries)
        cmb_amazon->addItem(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
}

void Tmainform::btn_searchClick() {
    if (search_->SearchPage() == 1) {
        ClearRows(lst_result);
        LastResultIndex = -1;
    }
    // The request blocks the window, so the emptied list and the waiting panel are painted first.
    lst_result->repaint();
    lbl_conError->hide();
    btn_conError->hide();
    lbl_conCause->hide();
    pnl_wait->show();
    pnl_wait->repaint();
    SearchOutcome outcome;
    try {
        outcome = search_->Search(edt_artist->text().toStdString(), edt_album->text().toStdString(),
                                  static_cast<uint8_t>(cmb_amazon->currentIndex()));
    } catch (const std::exception& failure) {
        // A cover that cannot be saved at all: the rows found so far stay listed.
        ShowResultRows();
        pnl_wait->hide();
        ShowMessage(failure.what());
        return;
    }
    ShowResultRows();
    if (outcome) {
        pnl_wait->hide();
    } else {
        lbl_conCause->setText(QString::fromStdString(outcome.Error));
        lbl_conError->show();
        btn_conError->show();
        lbl_conCause->show();
        btn_conError->setFocus();
    }
    if (lst_result->rowCount() > 0) {
        btn_search->hide();
        btn_more->show();
    }
}

void Tmainform::ShowResultRows() {
    const auto& rows = search_->Rows();
    for (size_t i = static_cast<size_t>(lst_result->rowCount()); i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        lst_result->insertRow(row);
        auto* title = new QTableWidgetItem(QString::fromStdString(rows[i].Title));
        title->setData(kCoverRole, QByteArray::fromStdString(rows[i].CoverPath.string()));
        auto* ean = new QTableWidgetItem(QString::fromStdString(rows[i].EAN));
        ean->setFlags(ean->flags() & ~Qt::ItemIsEditable);
        // A row whose cover could not be fetched says why when the pointer rests on it.
        const QString coverError = QString::fromStdString(rows[i].CoverError);
        title->setToolTip(coverError);
        ean->setToolTip(coverError);
        lst_result->setItem(row, 0, title);
        lst_result->setItem(row, 1, ean);
    }
    grp_result->setTitle(ResultCaption());
}

QString Tmainform::ResultCaption() const {
    return QStringLiteral("%1 (%2)").arg(Text(UIText::grp_result)).arg(lst_result->rowCount());
}

void Tmainform::lst_resultSelectItem(int row, bool) {
    if (row != LastResultIndex) {
        const std::filesystem::path cover =
            lst_result->item(row, 0)->data(kCoverRole).toByteArray().toStdString();
        // A row whose cover could not be downloaded has no folder, and nothing happens.
        SelectPicture(cover.empty() ? std::string() : cover.parent_path().string(),
                      cover.filename().string());
    }
    LastResultIndex = row;
}

void Tmainform::cmb_amazonChange(int index) {
    settings_.AmazonIndex = index;
    ResetPaging();
}

void Tmainform::edt_artistChange() { ResetPaging(); }

void Tmainform::edt_albumChange() { ResetPaging(); }

void Tmainform::btn_conErrorClick() {
    lbl_conError->hide();
    btn_conError->hide();
    lbl_conCause->hide();
    pnl_wait->hide();
}

void Tmainform::ResetPaging() {
    search_->ResetPaging();
    btn_more->hide();
    btn_search->show();
}

bool Tmainform::ApplyProxy(const std::string& server, const std::string& port, const std::string& user,
                           const std::string& password) {
    switch (search_->ApplyProxy(server, port, user, password)) {
        case ProxyOutcome::Set:
            return true;
        case ProxyOutcome::InvalidPort:
            ShowMessage(language_.Text(UIText::msg_error));
            return false;
        case ProxyOutcome::Cleared:
            break;
    }
    return false;
}

void Tmainform::ClearProxy() { search_->ApplyProxy({}, {}, {}, {}); }

}  // namespace sleevit
