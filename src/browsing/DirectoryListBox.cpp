/*
 * Shows the current directory as rows, one for each level from "/" down and then its
 * subdirectories, and changes directory when a row is opened. Enter and double clicks go through
 * openRow to setDirectory, which moves the process first, then the file list, then rereads the
 * rows and only then emits directoryChanged. The rows are built from the directory string kept in
 * the base class, so that string must be right before they are read.
 */
#include "browsing/DirectoryListBox.h"

#include "browsing/FileListBox.h"
#include "browsing/FullPath.h"
#include "platform/files/Directory.h"
#include "platform/files/InOutError.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/qt/LocaleSort.h"
#include "platform/text/qt/QtStrings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>

namespace quillbeck {

namespace {

constexpr int kLevelRole = Qt::UserRole;

// Rows are drawn further right the deeper their directory lies.
class IndentingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Only the left edge moves and the right one stays, so deeper rows are narrower: level 3
        // starts 3 * 10 = 30 pixels in.
        indented.rect.setLeft(option.rect.left() +
                              index.data(kLevelRole).toInt() * TDirectoryListBox::kIndentPerLevel);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

std::vector<std::string> pathComponents(const std::string& directory) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start < directory.size()) {
        // find gives npos when no '/' is left; min turns that into the string's end, as npos + 1
        // would wrap to 0 and start the loop over. Empty pieces are dropped: "/usr//lib/" gives
        // "usr" and "lib", "/" gives nothing.
        const std::size_t end = std::min(directory.find('/', start), directory.size());
        if (end > start) {
            components.push_back(directory.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

}  // namespace

// The rows, with the pictures they show made once.
class DirectoryRowsModel : public ListRows {
public:
    DirectoryRowsModel() {
        for (auto kind : {pictures::Folder::Open, pictures::Folder::OpenCurrent, pictures::Folder::Closed}) {
            // The enum's value is the index, here and in rowData, so a further picture needs a
            // larger array too; at() throws for an index past its end.
            pixmaps_.at(static_cast<std::size_t>(kind)) = QPixmap::fromImage(pictures::folder(kind));
        }
    }

    const std::vector<TDirectoryListBox::Row>& rows() const { return rows_; }

    void setRows(std::vector<TDirectoryListBox::Row> rows) {
        change([&] { rows_ = std::move(rows); });
    }

protected:
    int size() const override { return static_cast<int>(rows_.size()); }

    QVariant rowData(int index, int role) const override {
        const TDirectoryListBox::Row& row = rows_[static_cast<std::size_t>(index)];
        switch (role) {
            case Qt::DisplayRole:
                return row.text;
            case Qt::DecorationRole:
                return pixmaps_.at(static_cast<std::size_t>(row.picture));
            case kLevelRole:
                return row.level;
            default:
                return {};
        }
    }

private:
    std::vector<TDirectoryListBox::Row> rows_;
    std::array<QPixmap, 3> pixmaps_;
};

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : TCustomListBox(kDefaultItemHeight, parent), model_(new DirectoryRowsModel) {
    // The model must be attached before the first read, which fills it and then selects a row
    // through the view.
    setRows(model_);
    setItemDelegate(new IndentingDelegate(this));
    setIconSize(QSize(pictures::kPictureSize, pictures::kPictureSize));
    // Nothing can be reported while the window is being made; the rows show what was read.
    static_cast<void>(readDirectoryNames());
}

TDirectoryListBox::~TDirectoryListBox() = default;

const std::vector<TDirectoryListBox::Row>& TDirectoryListBox::rows() const {
    return model_->rows();
}

void TDirectoryListBox::setDirectory(const std::string& path) {
    // This and the mark are taken before enterDirectory changes both the stored name and the
    // process's current directory; the catch block needs the old ones.
    const std::string shown = directory();
    const platform::CurrentDirectoryMark before;
    if (!enterDirectory(path)) {
        return;
    }
    // The file list enters the directory again itself, and on a failing share that second
    // entering can fail where the first did not.
    if (fileList_) {
        try {
            // Passes directory(), not path: a relative "sub" would now be looked up inside the
            // "sub" just entered.
            fileList_->setDirectory(directory());
        } catch (...) {
            // The rows are still the old ones and no signal has gone out, so only the current
            // directory and the stored name need putting back.
            [[maybe_unused]] const bool back = before.returnTo();
            restoreDirectory(shown);
            throw;
        }
    }
    const int unread = readDirectoryNames();
    emit directoryChanged(directory());
    // Reported last, so that both lists and the signal's receivers are already on the new
    // directory when this throws. This list's own error goes before the file list's.
    if (const int failure = unread != 0 ? unread : (fileList_ ? fileList_->listingError() : 0);
        failure != 0) {
        platform::throwInOutError(failure, directory());
    }
}

void TDirectoryListBox::setFileList(TFileListBox* fileList) {
    // Held in a QPointer, which turns null when the file list is destroyed; setDirectory then
    // skips it. Setting it does not move the file list.
    fileList_ = fileList;
}

int TDirectoryListBox::highlightedRow() const {
    return selectedRow().value_or(-1);
}

std::optional<int> TDirectoryListBox::selectedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? std::optional(current.row()) : std::nullopt;
}

void TDirectoryListBox::openRow(int row) {
    // Also turns away the -1 that highlightedRow() gives when no row is highlighted.
    if (row >= 0 && row < static_cast<int>(rows().size())) {
        const std::string path = rows()[static_cast<std::size_t>(row)].path;  // the rows change on entering
        setDirectory(path);
    }
}

int TDirectoryListBox::readDirectoryNames() {
    std::vector<Row> rows{{"/", QStringLiteral("/"), 0, pictures::Folder::Open}};
    std::string path;
    for (const std::string& component : pathComponents(directory())) {
        path += "/" + component;
        // The size is taken before the row is added, so it equals the depth: for "/usr/share",
        // "usr" gets level 1 and "share" level 2.
        rows.push_back(
            {path, text::toQString(component), static_cast<int>(rows.size()), pictures::Folder::Open});
    }
    // Along the path, row number and level are the same, so this serves both to select the row and
    // to put the subdirectories one level deeper.
    const int current = static_cast<int>(rows.size()) - 1;
    rows.back().picture = pictures::Folder::OpenCurrent;
    platform::DirectoryListing listing = platform::readDirectory(directory(), platform::EntryKind::Directory);
    for (platform::DisplayName& name : platform::sortForDisplay(std::move(listing.names))) {
        rows.push_back(
            {fullPath(directory(), name.bytes), std::move(name.text), current + 1, pictures::Folder::Closed});
    }
    model_->setRows(std::move(rows));
    // Comes after the model has the new rows, since selectRow clears the selection for a row
    // beyond the model's count.
    selectRow(current);
    return listing.errorNumber;
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    // Opening a row can throw, and an exception must not escape from a Qt event handler.
    platform::runGuarded([&] {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            openRow(highlightedRow());
            event->accept();
            return;
        }
        TCustomListBox::keyPressEvent(event);
    });
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    platform::runGuarded([&] {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid()) {
            // Selecting first leaves the highlight on the clicked row when the directory cannot be
            // entered.
            selectRow(index.row());
            openRow(index.row());
        }
        event->accept();
    });
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_DirectoryListBox.cpp"  // NOLINT(bugprone-suspicious-include)
