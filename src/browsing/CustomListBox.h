#pragma once

#include "browsing/ListRows.h"

#include <QListView>
#include <optional>
#include <string>
#include <utility>

namespace quillbeck {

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
    //
    // Entering makes the directory the process's current one, and it stays so: the lists show a
    // directory as the system reports it once changed into (links and ".." resolved), every
    // browsing control starts in the current directory when it is made, and a path the program
    // is given relative (on its command line) is taken from it. A change that cannot be
    // completed puts the current directory back, so that it is always the one both lists show.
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
    // The row the list box has selected; a new row height keeps it, and the list box reports it
    // to assistive technology as the focused row when it takes the focus.
    virtual std::optional<int> selectedRow() const = 0;

    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void applyRowHeight();
    void announceSelectedRow();

    ListRows* rows_ = nullptr;
    std::string directory_;
    int itemHeight_;
};

}  // namespace quillbeck
