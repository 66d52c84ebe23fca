#include "platform/forms/TLabel.h"

#include "platform/text/qt/QtStrings.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>

namespace quillbeck {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setMargin(0);
    setIndent(0);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::setCaption(std::string caption) {
    if (caption != caption_) {
        caption_ = std::move(caption);
        setText(text::toQString(caption_));
        textSize_.reset();
    }
    adjustBounds();
}

void TLabel::setAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    adjustBounds();
}

void TLabel::loaded() {
    loading_ = false;
    adjustBounds();
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        textSize_.reset();
        adjustBounds();
    }
}

// A hidden label reads out nothing (see Accessibility.cpp); a screen reader that has read its
// name is told when showing or hiding it changes that.
bool TLabel::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
    }
    return handled;
}

void TLabel::adjustBounds() {
    if (!autoSize_ || loading_) {
        return;
    }
    resize(textSize());
}

// Measuring lays the text out, which costs more than the rest of a caption change; the size
// is kept until the caption or the font changes.
QSize TLabel::textSize() {
    if (!textSize_) {
        // An empty caption is measured as a space, so that the label keeps the height of a line.
        const QString measured = caption_.empty() ? QStringLiteral(" ") : text();
        const QFontMetrics metrics(font());
        textSize_ = QSize(metrics.horizontalAdvance(measured), metrics.height());
    }
    return *textSize_;
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_TLabel.cpp"  // NOLINT(bugprone-suspicious-include)
