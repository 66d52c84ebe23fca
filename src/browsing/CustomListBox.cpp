#include "browsing/CustomListBox.h"

#include "platform/files/Directory.h"

#include <QAccessible>
#include <QEvent>
#include <algorithm>

namespace quillbeck {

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
    rows_->setRowHeight(rowHeight());
}

void TCustomListBox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
    }
}

// Qt tells assistive technology which row is focused only when the current row changes while
// the list has the focus; taking the focus over, the list says it once itself, so that a screen
// reader names the list and then its selected row. Qt tells of the list's own focus once this
// event is over, so the row's turn comes after that.
void TCustomListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    QMetaObject::invokeMethod(this, &TCustomListBox::announceSelectedRow, Qt::QueuedConnection);
}

void TCustomListBox::announceSelectedRow() {
    const std::optional<int> row = selectedRow();
    if (!row || !QAccessible::isActive() || *row >= rows_->rowCount({})) {
        return;
    }
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(*row);
    QAccessible::updateAccessibility(&focused);
}

}  // namespace quillbeck
