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

    // Enters the directory, shows it and passes it to the file list; nothing happens when it is
    // the directory shown already. Raises EInOutError when it cannot be entered; the rows then
    // stay as they were.
    void setDirectory(const std::string& directory);
    void setFileList(TFileListBox* fileList);

    const std::vector<Row>& rows() const { return rows_; }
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
    void readDirectoryNames();

    std::vector<Row> rows_;
    DirectoryRowsModel* model_;  // shows rows_
    QPointer<TFileListBox> fileList_;
};

}  // namespace quillbeck
