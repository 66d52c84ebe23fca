#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <optional>
#include <string>
#include <utility>

namespace quillbeck {

// The rows of a list box, every one as high as the list box asks.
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

// What the file list and the directory list share: they show one directory, the process's
// current one when they are made; and one row at a time is selected among rows as high as the
// item height, or as the list font's text where that is higher, so that a larger font (a higher
// resolution, a substituted font) cannot make names overlap.
class TCustomListBox : public QListView {
public:
    // The directory shown (bytes), as the system reported it on entering.
    std::string directory() const { return directory_; }
    void setItemHeight(int height);
    int itemHeight() const { return itemHeight_; }

protected:
    TCustomListBox(int itemHeight, QWidget* parent);

    // Enters the directory, unless it is the one shown already: then it returns false. Raises
    // EInOutError when the directory cannot be entered.
    bool enterDirectory(const std::string& directory);
    // Shows the directory again that was shown before a change that could not be completed; the
    // caller has made it the current directory again.
    void restoreDirectory(std::string directory) { directory_ = std::move(directory); }
    // The rows the list box shows; it owns them from then on.
    void setRows(ListRows* rows);

    int rowHeight() const;
    // Selects the row and scrolls it into view; none, or a row that is not there, clears the
    // selection.
    void selectRow(std::optional<int> row);
    // The row the list box has selected, which a new row height keeps.
    virtual std::optional<int> selectedRow() const = 0;

    void changeEvent(QEvent* event) override;

private:
    void applyRowHeight();

    ListRows* rows_ = nullptr;
    std::string directory_;
    int itemHeight_;
};

}  // namespace quillbeck
