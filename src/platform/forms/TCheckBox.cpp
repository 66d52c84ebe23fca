#include "platform/forms/TCheckBox.h"

#include "platform/text/qt/QtStrings.h"

namespace quillbeck {

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {
    setLayoutDirection(Qt::LeftToRight);
}

void TCheckBox::setCaption(std::string caption) {
    caption_ = std::move(caption);
    setText(text::toQString(caption_));
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_TCheckBox.cpp"  // NOLINT(bugprone-suspicious-include)
