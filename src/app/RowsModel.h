#pragma once
// A list of the window as a table model over rows the window core holds. The model keeps how many
// rows the views know, so that it can tell them about rows the core has already added or removed.
#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <map>

#include "window/WindowRows.h"

namespace sleevit {

class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How many rows the core holds now.
    using RowCount = std::function<std::size_t()>;
    // What a cell shows for a role; only asked for rows the core holds.
    using Cell = std::function<QVariant(std::size_t row, int column, int role)>;

    RowsModel(RowCount rowCount, Cell cell, QStringList headers, QObject* parent);

    // The headers, in the language loaded now.
    void SetHeaders(const QStringList& headers);
    // Lets the user edit the texts of a column in place; an edit is only shown, never read back.
    void SetEditableColumn(int column) { editableColumn_ = column; }
    // Tells the views what the core changed.
    void Show(const RowsChange& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    RowCount coreRows_;
    Cell cell_;
    QStringList headers_;
    int shownRows_ = 0;
    int editableColumn_ = -1;
    // Texts the user typed over, by row.
    std::map<int, QString> edits_;
};

}  // namespace sleevit
