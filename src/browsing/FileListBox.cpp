#include "browsing/FileListBox.h"

#include "browsing/FullPath.h"
#include "browsing/RowMoves.h"
#include "platform/files/Directory.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/qt/QtStrings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace quillbeck {

// The names' bytes, each turned into the text shown only when the view asks for it, which it
// does for the rows it paints.
class FileRowsModel : public ListRows {
public:
    using ListRows::ListRows;

    const platform::SortedNames& sorted() const { return sorted_; }

    void setRows(platform::SortedNames sorted) {
        change([&] { sorted_ = std::move(sorted); });
    }

protected:
    int size() const override { return static_cast<int>(sorted_.names.size()); }

    QVariant rowData(int row, int role) const override {
        if (role == Qt::DisplayRole) {
            return text::toQString(sorted_.names[static_cast<std::size_t>(row)]);
        }
        return {};
    }

private:
    platform::SortedNames sorted_;
};

namespace {

std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Keys held with Alt or Meta belong to the window's shortcuts, not to the list.
bool isTypedText(const QKeyEvent& event) {
    return !event.text().isEmpty() && !(event.modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

TFileListBox::TFileListBox(QWidget* parent)
    : TCustomListBox(kDefaultItemHeight, parent), model_(new FileRowsModel), clock_(steadyNow) {
    setRows(model_);
    readFileNames();
}

TFileListBox::~TFileListBox() = default;

const std::vector<std::string>& TFileListBox::items() const {
    return model_->sorted().names;
}

std::string TFileListBox::fileName() const {
    if (!selectedRow_) {
        return {};
    }
    return fullPath(directory(), items()[static_cast<std::size_t>(*selectedRow_)]);
}

void TFileListBox::setDirectory(const std::string& directory) {
    if (enterDirectory(directory)) {
        readFileNames();
    }
}

void TFileListBox::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void TFileListBox::readFileNames() {
    selectedRow_.reset();
    platform::DirectoryListing listing = platform::readDirectory(directory(), platform::EntryKind::File);
    listingError_ = listing.errorNumber;
    model_->setRows(platform::sortNames(std::move(listing.names)));
}

void TFileListBox::select(std::optional<int> row) {
    selectedRow_ = row;
    selectRow(row);
}

void TFileListBox::clickItem(int row) {
    if (row < 0 || row >= static_cast<int>(items().size())) {
        return;
    }
    select(row);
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

// Moves the selection as the navigation key asks; true when it moved.
bool TFileListBox::moveSelection(RowMove move) {
    const auto to = rowAfter(move, selectedRow_, static_cast<int>(items().size()), rowsPerPage());
    if (!to || to == selectedRow_) {
        return false;
    }
    select(to);
    return true;
}

void TFileListBox::follow(const std::optional<TypeAhead::Selection>& selection) {
    if (selection) {
        select(selection->row);
        raiseClick();
    }
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    platform::runGuarded([&] {
        if (const auto move = rowMoveOf(event->key())) {
            if (moveSelection(*move)) {
                raiseClick();
            }
        } else if (event->key() == Qt::Key_Backspace) {
            follow(typeAhead_.backspace(clock_(), model_->sorted()));
        } else if (isTypedText(*event)) {
            follow(typeAhead_.type(text::fromQString(event->text()), clock_(), model_->sorted()));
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
            select(index.row());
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
