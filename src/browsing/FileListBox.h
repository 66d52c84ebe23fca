#pragma once

#include <QListView>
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
class TFileListBox : public QListView {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // Characters typed with less than this between them build one search prefix.
    static constexpr std::chrono::milliseconds kTypeAheadWindow{500};
    static constexpr int kDefaultItemHeight = 20;

    explicit TFileListBox(QWidget* parent = nullptr);
    ~TFileListBox() override;

    // Full path of the selected item: the directory, "/" unless it ends in "/", then the
    // selected name as stored; empty text when no row is selected. Bytes, never re-encoded.
    std::string fileName() const;
    // The directory whose files are listed (bytes), as the system reported it on entering.
    std::string directory() const;
    // Enters the directory and reads its files, leaving no row selected; nothing happens when
    // it is the directory listed already. Raises EInOutError when it cannot be entered; the
    // list then stays as it was.
    void setDirectory(const std::string& directory);
    void setItemHeight(int height);
    int itemHeight() const { return itemHeight_; }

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
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void readFileNames();
    int rowHeight() const;
    void applyRowHeight();
    void selectRow(std::optional<int> row);
    void raiseClick();
    bool moveSelection(int key);
    void typeAhead(const std::string& typed);
    void typeBackspace();
    void restartPrefixIfPaused();
    void selectFirstMatch();
    std::optional<int> firstRowStartingWith(const std::string& prefix) const;
    int rowsPerPage() const;

    FileRowsModel* model_;
    std::string directory_;
    bool rowsInKeyOrder_ = false;  // the names sort by their case-insensitive key
    std::optional<int> selectedRow_;
    int itemHeight_ = kDefaultItemHeight;
    std::string prefix_;
    std::optional<std::chrono::milliseconds> lastKeyTime_;
    Clock clock_;
};

}  // namespace quillbeck
