/*
 * An image widget that refuses focus and leaves its painting empty.
 */
#include "platform/TImage.h"

namespace quillbeck {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TImage::paintEvent(QPaintEvent*) {}

}  // namespace quillbeck
