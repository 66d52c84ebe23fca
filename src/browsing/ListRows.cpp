/*
 * Gives the views one shared height for every row and passes each other role to the subclass's
 * `rowData`.
 */
#include "browsing/ListRows.h"

#include <QSize>

namespace quillbeck {

void ListRows::setRowHeight(int height) {
    if (height == rowHeight_) {
        return;
    }
    emit layoutAboutToBeChanged();
    rowHeight_ = height;
    emit layoutChanged();
}

int ListRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

QVariant ListRows::data(const QModelIndex& index, int role) const {
    // `rowData` is promised a real row, so an index past the end stops here.
    if (!index.isValid() || index.row() >= size()) {
        return {};
    }
    if (role == Qt::SizeHintRole) {
        return QSize(0, rowHeight_);
    }
    return rowData(index.row(), role);
}

}  // namespace quillbeck
