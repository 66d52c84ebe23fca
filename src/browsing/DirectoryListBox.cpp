#include "browsing/DirectoryListBox.h"

#include "browsing/FileListBox.h"
#include "browsing/FullPath.h"
#include "platform/files/Directory.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/qt/LocaleSort.h"
#include "platform/text/qt/QtStrings.h"

#include <QAbstractListModel>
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
        indented.rect.setLeft(option.rect.left() +
                              index.data(kLevelRole).toInt() * TDirectoryListBox::kIndentPerLevel);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

std::vector<std::string> pathComponents(const std::string& directory) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start < directory.size()) {
        const std::size_t end = std::min(directory.find('/', start), directory.size());
        if (end > start) {
            components.push_back(directory.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

}  // namespace

class DirectoryRowsModel : public QAbstractListModel {
public:
    DirectoryRowsModel(const std::vector<TDirectoryListBox::Row>& rows, QObject* parent)
        : QAbstractListModel(parent), rows_(rows) {
        for (auto kind : {pictures::Folder::Open, pictures::Folder::OpenCurrent, pictures::Folder::Closed}) {
            pixmaps_.at(static_cast<std::size_t>(kind)) = QPixmap::fromImage(pictures::folder(kind));
        }
    }

    // Changes the rows the model shows; `change` does the changing.
    template <typename Change>
    void change(Change&& change) {
        beginResetModel();
        std::forward<Change>(change)();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
            return {};
        }
        const TDirectoryListBox::Row& row = rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                return row.text;
            case Qt::DecorationRole:
                return pixmaps_.at(static_cast<std::size_t>(row.picture));
            case Qt::SizeHintRole:
                return QSize(0, rowHeight);
            case kLevelRole:
                return row.level;
            default:
                return {};
        }
    }

    int rowHeight = TDirectoryListBox::kDefaultItemHeight;

private:
    const std::vector<TDirectoryListBox::Row>& rows_;
    std::array<QPixmap, 3> pixmaps_;
};

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListView(parent), model_(new DirectoryRowsModel(rows_, this)) {
    setModel(model_);
    setItemDelegate(new IndentingDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(pictures::kPictureSize, pictures::kPictureSize));
    directory_ = platform::currentDirectory().value_or("/");
    readDirectoryNames();
}

TDirectoryListBox::~TDirectoryListBox() = default;

std::string TDirectoryListBox::directory() const {
    return directory_;
}

void TDirectoryListBox::setDirectory(const std::string& directory) {
    if (directory == directory_) {
        return;
    }
    directory_ = platform::changeDirectory(directory);
    readDirectoryNames();
    emit directoryChanged(directory_);
    if (fileList_) {
        fileList_->setDirectory(directory_);
    }
}

void TDirectoryListBox::setFileList(TFileListBox* fileList) {
    fileList_ = fileList;
}

void TDirectoryListBox::setItemHeight(int height) {
    itemHeight_ = height;
    applyRowHeight();
}

// Rows are never lower than the list font's text, so that a larger font cannot make names
// overlap.
void TDirectoryListBox::applyRowHeight() {
    const int height = std::max(itemHeight_, fontMetrics().height());
    const int highlighted = highlightedRow();
    model_->change([&] { model_->rowHeight = height; });
    highlight(highlighted);
}

void TDirectoryListBox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
    }
}

int TDirectoryListBox::highlightedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDirectoryListBox::openRow(int row) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) {
        const std::string path = rows_[static_cast<std::size_t>(row)].path;  // the rows change on entering
        setDirectory(path);
    }
}

void TDirectoryListBox::readDirectoryNames() {
    std::vector<Row> rows{{"/", QStringLiteral("/"), 0, pictures::Folder::Open}};
    std::string path;
    for (const std::string& component : pathComponents(directory_)) {
        path += "/" + component;
        rows.push_back(
            {path, text::toQString(component), static_cast<int>(rows.size()), pictures::Folder::Open});
    }
    const int current = static_cast<int>(rows.size()) - 1;
    rows.back().picture = pictures::Folder::OpenCurrent;
    const auto names = platform::listDirectory(directory_, platform::EntryKind::Directory);
    for (platform::DisplayName& name : platform::sortForDisplay(names.value_or(std::vector<std::string>()))) {
        rows.push_back(
            {fullPath(directory_, name.bytes), std::move(name.text), current + 1, pictures::Folder::Closed});
    }
    model_->change([&] { rows_ = std::move(rows); });
    highlight(current);
}

void TDirectoryListBox::highlight(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    const QModelIndex index = model_->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    platform::runGuarded([&] {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            openRow(highlightedRow());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    });
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    platform::runGuarded([&] {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid()) {
            highlight(index.row());
            openRow(index.row());
        }
        event->accept();
    });
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_DirectoryListBox.cpp"  // NOLINT(bugprone-suspicious-include)
