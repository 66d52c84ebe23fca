#include "browsing/FileListBox.h"

#include "browsing/FullPath.h"
#include "platform/files/Directory.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/qt/LocaleSort.h"
#include "platform/text/qt/QtStrings.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <string_view>

namespace quillbeck {

// The rows as the view shows them: the names' bytes, each turned into the text shown only when
// the view asks for it, which it does for the rows it paints.
class FileRowsModel : public QAbstractListModel {
public:
    explicit FileRowsModel(QObject* parent) : QAbstractListModel(parent) {}

    const std::vector<std::string>& names() const { return names_; }

    void setRows(std::vector<std::string> names) {
        beginResetModel();
        names_ = std::move(names);
        endResetModel();
    }

    void setRowHeight(int height) {
        beginResetModel();
        rowHeight_ = height;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(names_.size())) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return text::toQString(names_[static_cast<std::size_t>(index.row())]);
        }
        if (role == Qt::SizeHintRole) {
            return QSize(0, rowHeight_);
        }
        return {};
    }

private:
    std::vector<std::string> names_;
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

bool isAscii(unsigned char byte) {
    return byte < 0x80;
}

// Whether the name, lower-cased, begins with `lowerPrefix`. While both are plain ASCII, which
// lower-cases byte for byte in either code page, the bytes are compared as they stand; only a
// name that agrees with the prefix up to a character beyond ASCII is lower-cased whole.
bool startsWithIgnoringCase(std::string_view name, std::string_view lowerPrefix) {
    std::size_t i = 0;
    for (; i < name.size() && i < lowerPrefix.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const auto wanted = static_cast<unsigned char>(lowerPrefix[i]);
        if (!isAscii(byte) || !isAscii(wanted)) {
            return text::lowerCase(name).starts_with(lowerPrefix);
        }
        const auto lower = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
        if (lower != wanted) {
            return false;
        }
    }
    return i == lowerPrefix.size();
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

const std::vector<std::string>& TFileListBox::items() const {
    return model_->names();
}

std::string TFileListBox::fileName() const {
    if (!selectedRow_) {
        return {};
    }
    return fullPath(directory_, items()[static_cast<std::size_t>(*selectedRow_)]);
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
    platform::SortedNames sorted = platform::sortNames(
        platform::listDirectory(directory_, platform::EntryKind::File).value_or(std::vector<std::string>()));
    rowsInKeyOrder_ = sorted.inKeyOrder;
    selectedRow_.reset();
    model_->setRows(std::move(sorted.names));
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

void TFileListBox::clickItem(int row) {
    if (row < 0 || row >= static_cast<int>(items().size())) {
        return;
    }
    selectRow(row);
    raiseClick();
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
    const int last = static_cast<int>(items().size()) - 1;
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
        selectRow(items().empty() ? std::nullopt : std::optional<int>(0));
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

std::optional<int> TFileListBox::firstRowStartingWith(const std::string& prefix) const {
    const std::vector<std::string>& names = items();
    const std::string wanted = text::lowerCase(prefix);
    const auto matches = [&wanted](const std::string& name) { return startsWithIgnoringCase(name, wanted); };
    auto found = names.end();
    if (rowsInKeyOrder_) {
        // Every name that begins with the prefix has a key that begins with the prefix's key, and
        // those names follow one another from the first whose key is not below the prefix's key.
        const std::string wantedKey = platform::caseInsensitiveKey(prefix);
        auto row = std::partition_point(names.begin(), names.end(), [&wantedKey](const std::string& name) {
            return platform::caseInsensitiveKey(name) < wantedKey;
        });
        while (row != names.end() && platform::caseInsensitiveKey(*row).starts_with(wantedKey) &&
               !matches(*row)) {
            ++row;
        }
        if (row != names.end() && matches(*row)) {
            found = row;
        }
    } else {
        found = std::find_if(names.begin(), names.end(), matches);
    }
    if (found == names.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - names.begin());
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

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_FileListBox.cpp"  // NOLINT(bugprone-suspicious-include)
