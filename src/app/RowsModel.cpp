/*
 * Presents rows held elsewhere to Qt's views, fetching counts and cell contents through two
 * callbacks. The core changes its rows first and Show then announces the change, so shownRows_ may
 * briefly differ from the core's count. rowCount answers from shownRows_, while data checks
 * against the core. Texts typed by the user lie over the core's cells, keyed by row number.
 */
#include "app/RowsModel.h"

namespace sleevit {

RowsModel::RowsModel(RowCount rowCount, Cell cell, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent),
      coreRows_(std::move(rowCount)),
      cell_(std::move(cell)),
      headers_(std::move(headers)) {}

void RowsModel::SetHeaders(const QStringList& headers) {
    headers_ = headers;
    // Only the texts are announced, so the new list must be as long as the old one, since
    // columnCount follows its size.
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(headers_.size()) - 1);
}

void RowsModel::Show(const RowsChange& change) {
    const int first = static_cast<int>(change.First);
    const int count = static_cast<int>(change.Count);
    switch (change.What) {
        case RowsChange::Kind::Reset:
            beginResetModel();
            edits_.clear();
            // A reset takes the count afresh from the core; the other kinds adjust it by the
            // change's count.
            shownRows_ = static_cast<int>(coreRows_());
            endResetModel();
            break;
        case RowsChange::Kind::Inserted:
            // Qt's row ranges include their last row, so an empty range cannot be expressed. First
            // 3 and count 2 give rows 3 to 4.
            if (count == 0) return;
            beginInsertRows({}, first, first + count - 1);
            shownRows_ += count;
            endInsertRows();
            break;
        case RowsChange::Kind::Removed:
            if (count == 0) return;
            beginRemoveRows({}, first, first + count - 1);
            shownRows_ -= count;
            // Rows after the removed ones move up, so edits kept by row number would show in the
            // wrong rows.
            edits_.clear();
            endRemoveRows();
            break;
        case RowsChange::Kind::Changed:
            if (count == 0) return;
            emit dataChanged(index(first, 0), index(first + count - 1, columnCount() - 1));
            break;
    }
}

// A table's cells have no children, so a valid parent has no rows.
int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    // While the views learn of removed rows, they may still ask for them.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= coreRows_()) return {};
    if (index.column() == editableColumn_ && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const auto edited = edits_.find(index.row());
        if (edited != edits_.end()) return edited->second;
    }
    // An editor asks with EditRole; passing it on as DisplayRole makes it open with the text the
    // cell shows.
    return cell_(static_cast<std::size_t>(index.row()), index.column(),
                 role == Qt::EditRole ? Qt::DisplayRole : role);
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RowsModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The initial column of -1 matches no valid cell, so nothing is editable until
    // SetEditableColumn is called.
    return index.column() == editableColumn_ ? flags | Qt::ItemIsEditable : flags;
}

bool RowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != editableColumn_) return false;
    edits_[index.row()] = value.toString();
    emit dataChanged(index, index);
    return true;
}

}  // namespace sleevit
