#include "browsing/CustomListBox.h"

#include "platform/files/Directory.h"

#include <QEvent>
#include <algorithm>

namespace quillbeck {

void ListRows::setRowHeight(int height) {
    change([&] { rowHeight_ = height; });
}

int ListRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

QVariant ListRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) {
        return {};
    }
    if (role == Qt::SizeHintRole) {
        return QSize(0, rowHeight_);
    }
    return rowData(index.row(), role);
}

TCustomListBox::TCustomListBox(int itemHeight, QWidget* parent)
    : QListView(parent), directory_(platform::currentDirectory().value_or("/")), itemHeight_(itemHeight) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TCustomListBox::setRows(ListRows* rows) {
    rows_ = rows;
    rows_->setParent(this);
    rows_->setRowHeight(itemHeight_);
    setModel(rows_);
}

bool TCustomListBox::enterDirectory(const std::string& directory) {
    if (directory == directory_) {
        return false;
    }
    directory_ = platform::changeDirectory(directory);
    return true;
}

void TCustomListBox::setItemHeight(int height) {
    itemHeight_ = height;
    applyRowHeight();
}

int TCustomListBox::rowHeight() const {
    return std::max(itemHeight_, fontMetrics().height());
}

void TCustomListBox::selectRow(std::optional<int> row) {
    if (!row || *row < 0 || *row >= rows_->rowCount({})) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = rows_->index(*row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void TCustomListBox::applyRowHeight() {
    const std::optional<int> selected = selectedRow();
    rows_->setRowHeight(rowHeight());
    selectRow(selected);  // the model's reset dropped the view's selection
}

void TCustomListBox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
    }
}

}  // namespace quillbeck
