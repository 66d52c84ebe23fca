#pragma once

#include "browsing/CustomListBox.h"
#include "browsing/Pictures.h"

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {

class TFileListBox;
class DirectoryRowsModel;

// The directory list: "/", the directories down to the current one, then the current one's
// subdirectories that are not hidden, sorted as the user's locale sorts them ignoring case.
// A double click or Enter opens a row; a single click or an arrow key only moves the highlight.
// Every directory it enters is passed on to its file list.
class TDirectoryListBox : public TCustomListBox {
    Q_OBJECT
public:
    static constexpr int kDefaultItemHeight = 16;
    // How far each level of the tree is indented.
    static constexpr int kIndentPerLevel = 10;

    struct Row {
        std::string path;  // the directory that opening the row enters
        QString text;
        int level = 0;
        pictures::Folder picture = pictures::Folder::Closed;
    };

    explicit TDirectoryListBox(QWidget* parent = nullptr);
    ~TDirectoryListBox() override;

    // Enters the directory, passes it to the file list and shows it; nothing happens when it is
    // the directory shown already. Raises EInOutError when either list cannot enter it: both
    // lists and the current directory then stay as they were, so that the file list never shows
    // another folder's files than the one shown here. A directory that is entered but cannot be
    // read (or not to its end) is shown with what was read, and then reported as EInOutError.
    void setDirectory(const std::string& directory);
    void setFileList(TFileListBox* fileList);

    const std::vector<Row>& rows() const;
    // The highlighted row, or -1.
    int highlightedRow() const;
    // Opens a row as a double click or Enter on it does.
    void openRow(int row);

signals:
    // A new directory is shown.
    void directoryChanged(const std::string& directory);

protected:
    std::optional<int> selectedRow() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Reads the rows again; the errno value that kept the directory from being read in full,
    // or 0.
    int readDirectoryNames();

    DirectoryRowsModel* model_;
    QPointer<TFileListBox> fileList_;
};

}  // namespace quillbeck
