// The online cover search: the store list, the result list and the waiting panel.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/Icons.h"
#include "app/RowsModel.h"
#include "app/Tmainform.h"
#include "search/StoreList.h"

namespace sleevit {

// The position of an entry in the combo box is what btn_searchClick and cmb_amazonChange hand to
// the core, so the entries go in as the table has them, neither sorted nor filtered.
void Tmainform::FillStoreList() {
    // The length goes along because a string_view need not end in a null byte.
    for (const std::string_view entry : kStoreListEntries)
        cmb_amazon->addItem(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
}

void Tmainform::btn_searchClick() {
    core_->Search(edt_artist->text().toStdString(), edt_album->text().toStdString(),
                  cmb_amazon->currentIndex());
}

void Tmainform::ResultRowsChanged(const RowsChange& change) { ShowResultRows(change); }

void Tmainform::ShowResultRows(const RowsChange& change) {
    // The caption takes its count from the core's results and not from the model, so it is right
    // even when the change names only some of the rows.
    resultsModel_->Show(change);
    grp_result->setTitle(ResultCaption());
}

void Tmainform::ShowSearchState() {
    // The two buttons share one condition, so exactly one of them is offered at a time.
    btn_search->setVisible(!core_->ShowsMore());
    btn_more->setVisible(core_->ShowsMore());
    const SearchState state = core_->SearchStatus();
    const bool failed = state == SearchState::Failed;
    lbl_conCause->setText(QString::fromStdString(core_->SearchError()));
    // A failed search shows the error and its cause, not the waiting text.
    lbl_wait->setVisible(!failed);
    btn_stopSearch->setVisible(state == SearchState::Running);
    lbl_conError->setVisible(failed);
    btn_conError->setVisible(failed);
    lbl_conCause->setVisible(failed);
    pnl_wait->setVisible(state != SearchState::Idle);
    // A failed search shows the warning sign, as error boxes do.
    img_wait->setPixmap((failed ? ThemeIcon("dialog-warning", QStyle::SP_MessageBoxWarning)
                                : ThemeIcon("dialog-information", QStyle::SP_MessageBoxInformation))
                            .pixmap(32, 32));
    // Focus moves only when the state differs from the one last shown. A repeated call in the same
    // state would otherwise pull the focus away from the control in use. The buttons must already
    // be visible here, as a hidden widget cannot take the focus.
    if (state != shownSearchState_) {
        if (failed) btn_conError->setFocus();
        if (state == SearchState::Running) btn_stopSearch->setFocus();
    }
    shownSearchState_ = state;
}

QString Tmainform::ResultCaption() const {
    // Both values go into one arg call, so a percent sign in the translated text is not taken for
    // a place marker. With 12 results the title ends in "(12)".
    return QStringLiteral("%1 (%2)").arg(Text(UIText::grp_result), QString::number(core_->Results().size()));
}

// The flag is ignored: the row losing the selection is reported first, so the row gaining it is
// the last the core hears of. The row must not be negative, as the cast would turn it into a huge
// index.
void Tmainform::lst_resultSelectItem(int row, bool) { core_->SelectResult(static_cast<std::size_t>(row)); }

void Tmainform::cmb_amazonChange(int index) { core_->ChooseStore(index); }

void Tmainform::edt_artistChange() { ResetPaging(); }

void Tmainform::edt_albumChange() { ResetPaging(); }

void Tmainform::btn_conErrorClick() { core_->DismissSearchError(); }

void Tmainform::btn_stopSearchClick() { core_->CancelSearch(); }

void Tmainform::ResetPaging() { core_->ResetPaging(); }

bool Tmainform::ApplyProxy(const std::string& server, const std::string& port, const std::string& user,
                           const std::string& password) {
    // Every outcome other than Set reaches the caller as false.
    return core_->ApplyProxy(server, port, user, password) == ProxyOutcome::Set;
}

}  // namespace sleevit
