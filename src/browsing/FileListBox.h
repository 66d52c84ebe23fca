#pragma once

#include "browsing/CustomListBox.h"
#include "browsing/RowMoves.h"
#include "browsing/TypeAhead.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {

class FileRowsModel;

// The file list: the names of the regular files of one directory that are not hidden, sorted
// as the user's locale sorts them ignoring case, one selectable row each. It raises its click
// (onClick) when the user selects a row, by mouse, by the navigation keys or by typing the
// beginning of a name; never when it reads its directory again.
class TFileListBox : public TCustomListBox {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // Characters typed with less than this between them build one search prefix.
    static constexpr std::chrono::milliseconds kTypeAheadWindow = TypeAhead::kWindow;
    static constexpr int kDefaultItemHeight = 20;

    explicit TFileListBox(QWidget* parent = nullptr);
    ~TFileListBox() override;

    // Full path of the selected item: the directory, "/" unless it ends in "/", then the
    // selected name as stored; empty text when no row is selected. Bytes, never re-encoded.
    std::string fileName() const;
    // Enters the directory and reads its files, leaving no row selected; nothing happens when
    // it is the directory listed already. Raises EInOutError when it cannot be entered; the
    // list then stays as it was. A directory that is entered but cannot be read, or not to its
    // end, is no failure here: the list shows what was read, and listingError() tells why.
    void setDirectory(const std::string& directory);
    // The errno value that kept the directory from being read in full, or 0.
    int listingError() const { return listingError_; }

    // The listed names, as the file system stores them, in row order.
    const std::vector<std::string>& items() const;
    // The selected row, or none.
    std::optional<int> itemIndex() const { return selectedRow_; }
    // Selects the row and raises the click, as the user's click on it does.
    void clickItem(int row);

    // The clock that times the type-ahead; tests give their own.
    void setClock(Clock clock);

    // The OnClick event; the window binds its handler here. Called inside runGuarded.
    std::function<void()> onClick;

protected:
    std::optional<int> selectedRow() const override { return selectedRow_; }
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void readFileNames();
    void select(std::optional<int> row);
    void raiseClick();
    bool moveSelection(RowMove move);
    void follow(const std::optional<TypeAhead::Selection>& selection);
    int rowsPerPage() const;

    FileRowsModel* model_;
    std::optional<int> selectedRow_;
    int listingError_ = 0;
    TypeAhead typeAhead_;
    Clock clock_;
};

}  // namespace quillbeck
