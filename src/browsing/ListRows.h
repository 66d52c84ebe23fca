#pragma once

#include <QAbstractListModel>
#include <utility>

namespace quillbeck {

// The rows of a list box, every one as high as the list box asks. The model holds what its rows
// show; the list box reads them through it.
class ListRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Changes what the rows show; `change` does the changing. The views forget their selection.
    template <typename Change>
    void change(Change&& change) {
        beginResetModel();
        std::forward<Change>(change)();
        endResetModel();
    }

    // The rows stay what they are, and so does the views' selection: only their layout changes.
    void setRowHeight(int height);

    int rowCount(const QModelIndex& parent) const final;
    QVariant data(const QModelIndex& index, int role) const final;

protected:
    virtual int size() const = 0;
    // What a row shows for the role, other than its height; `row` is one of the rows.
    virtual QVariant rowData(int row, int role) const = 0;

private:
    int rowHeight_ = 0;
};

}  // namespace quillbeck
