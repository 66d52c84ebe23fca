#include "browsing/FileListBox.h"

#include "browsing/FullPath.h"
#include "platform/files/Directory.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/LocaleSort.h"
#include "platform/text/Text.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace quillbeck {

// The rows as the view shows them. The names' bytes stay with the list; the model holds only
// the texts made from them for display.
class FileRowsModel : public QAbstractListModel {
public:
    explicit FileRowsModel(QObject* parent) : QAbstractListModel(parent) {}

    void setRows(std::vector<QString> texts) {
        beginResetModel();
        texts_ = std::move(texts);
        endResetModel();
    }

    void setRowHeight(int height) {
        beginResetModel();
        rowHeight_ = height;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(texts_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(texts_.size())) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return texts_[static_cast<std::size_t>(index.row())];
        }
        if (role == Qt::SizeHintRole) {
            return QSize(0, rowHeight_);
        }
        return {};
    }

private:
    std::vector<QString> texts_;
    int rowHeight_ = TFileListBox::kDefaultItemHeight;
};

namespace {

std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

bool isNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

// Keys held with Alt or Meta belong to the window's shortcuts, not to the list.
bool isTypedText(const QKeyEvent& event) {
    return !event.text().isEmpty() && !(event.modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent), model_(new FileRowsModel(this)), clock_(steadyNow) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    directory_ = platform::currentDirectory().value_or("/");
    readFileNames();
}

TFileListBox::~TFileListBox() = default;

std::string TFileListBox::fileName() const {
    if (!selectedRow_) {
        return {};
    }
    return fullPath(directory_, names_[static_cast<std::size_t>(*selectedRow_)]);
}

std::string TFileListBox::directory() const {
    return directory_;
}

void TFileListBox::setDirectory(const std::string& directory) {
    if (directory == directory_) {
        return;
    }
    directory_ = platform::changeDirectory(directory);
    readFileNames();
}

void TFileListBox::setItemHeight(int height) {
    itemHeight_ = height;
    applyRowHeight();
}

// Rows are never lower than the list font's text, so that a larger font (a higher resolution,
// a substituted font) cannot make names overlap.
int TFileListBox::rowHeight() const {
    return std::max(itemHeight_, fontMetrics().height());
}

void TFileListBox::applyRowHeight() {
    model_->setRowHeight(rowHeight());
    selectRow(selectedRow_);  // the model's reset dropped the view's selection
}

void TFileListBox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
    }
}

void TFileListBox::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void TFileListBox::readFileNames() {
    auto sorted = platform::sortForDisplay(
        platform::listDirectory(directory_, platform::EntryKind::File).value_or(std::vector<std::string>()));
    std::vector<std::string> names;
    std::vector<QString> texts;
    names.reserve(sorted.size());
    texts.reserve(sorted.size());
    for (platform::DisplayName& name : sorted) {
        names.push_back(std::move(name.bytes));
        texts.push_back(std::move(name.text));
    }
    names_ = std::move(names);
    lowerCaseNames_.clear();
    selectedRow_.reset();
    model_->setRows(std::move(texts));
}

void TFileListBox::selectRow(std::optional<int> row) {
    selectedRow_ = row;
    if (!row) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = model_->index(*row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void TFileListBox::raiseClick() {
    // A copy: the handler may rebind onClick while it runs.
    const std::function<void()> handler = onClick;
    if (handler) {
        platform::runGuarded(handler);
    }
}

int TFileListBox::rowsPerPage() const {
    return std::max(1, viewport()->height() / std::max(1, rowHeight()));
}

// Moves the selection as the key asks; true when it moved. With no row selected, the moves
// start from before the first row.
bool TFileListBox::moveSelection(int key) {
    const int last = static_cast<int>(names_.size()) - 1;
    if (last < 0) {
        return false;
    }
    const int from = selectedRow_.value_or(-1);
    int to = from;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            to = from - 1;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            to = from + 1;
            break;
        case Qt::Key_PageUp:
            to = from - (rowsPerPage() - 1);
            break;
        case Qt::Key_PageDown:
            to = from + std::max(1, rowsPerPage() - 1);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = last;
            break;
        default:
            return false;
    }
    to = std::clamp(to, 0, last);
    if (selectedRow_ == to) {
        return false;
    }
    selectRow(to);
    return true;
}

void TFileListBox::restartPrefixIfPaused() {
    const std::chrono::milliseconds now = clock_();
    if (!lastKeyTime_ || now - *lastKeyTime_ >= kTypeAheadWindow) {
        prefix_.clear();
    }
    lastKeyTime_ = now;
}

void TFileListBox::typeAhead(const std::string& typed) {
    restartPrefixIfPaused();
    prefix_ += typed;
    selectFirstMatch();
}

void TFileListBox::typeBackspace() {
    restartPrefixIfPaused();
    if (!prefix_.empty()) {
        prefix_.erase(text::lastCharStart(prefix_));  // a double-byte character goes whole
    }
    if (prefix_.empty()) {
        selectRow(names_.empty() ? std::nullopt : std::optional<int>(0));
        raiseClick();
        return;
    }
    selectFirstMatch();
}

void TFileListBox::selectFirstMatch() {
    if (const auto row = firstRowStartingWith(prefix_)) {
        selectRow(row);
        raiseClick();
    }
}

std::optional<int> TFileListBox::firstRowStartingWith(const std::string& prefix) {
    if (lowerCaseNames_.size() != names_.size()) {
        lowerCaseNames_.clear();
        lowerCaseNames_.reserve(names_.size());
        for (const std::string& name : names_) {
            lowerCaseNames_.push_back(text::lowerCase(name));
        }
    }
    const std::string wanted = text::lowerCase(prefix);
    const auto found = std::find_if(lowerCaseNames_.begin(), lowerCaseNames_.end(),
                                    [&wanted](const std::string& name) { return name.starts_with(wanted); });
    if (found == lowerCaseNames_.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - lowerCaseNames_.begin());
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    platform::runGuarded([&] {
        const int key = event->key();
        if (isNavigationKey(key)) {
            if (moveSelection(key)) {
                raiseClick();
            }
        } else if (key == Qt::Key_Backspace) {
            typeBackspace();
        } else if (isTypedText(*event)) {
            typeAhead(text::fromQString(event->text()));
        } else {
            event->ignore();
            return;
        }
        event->accept();
    });
}

void TFileListBox::mousePressEvent(QMouseEvent* event) {
    platform::runGuarded([&] {
        if (focusPolicy() & Qt::ClickFocus) {
            setFocus(Qt::MouseFocusReason);
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid()) {
            selectRow(index.row());
            raiseClick();
        }
        event->accept();
    });
}

// The selection changes only where the button goes down; dragging and releasing select
// nothing, so each selection raises exactly one click.
void TFileListBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void TFileListBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

// A double click as such raises no click; its first press has raised one already.
void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace quillbeck
