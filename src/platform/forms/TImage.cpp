#include "platform/forms/TImage.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <span>

namespace quillbeck {

namespace {
// Screen pixels carry no alpha; Qt's RGB32 wants the unused byte set.
QImage opaqueImageOf(const platform::Bitmap& pixels) {
    QImage image(pixels.width(), pixels.height(), QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto row = pixels.row(y);
        const std::span line(reinterpret_cast<QRgb*>(image.scanLine(y)), row.size());
        std::transform(row.begin(), row.end(), line.begin(),
                       [](platform::Bgra pixel) { return qRgb(pixel.r, pixel.g, pixel.b); });
    }
    return image;
}
}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    picture_.onChange = [this] { update(); };
}

TCanvas& TImage::canvas() {
    if (picture_.empty()) {
        TBitmap made;
        made.setWidth(width());
        made.setHeight(height());
        picture_.assign(made);
    }
    return picture_.bitmap()->canvas();
}

bool TImage::event(QEvent* event) {
    if (event->type() == QEvent::HideToParent) {
        setAccessibleDescription({});
    }
    return QWidget::event(event);
}

void TImage::paintEvent(QPaintEvent*) {
    const TBitmap* bitmap = picture_.bitmap();
    const platform::Bitmap* pixels = bitmap != nullptr ? bitmap->pixels() : nullptr;
    if (pixels == nullptr) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), opaqueImageOf(*pixels));
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_TImage.cpp"  // NOLINT(bugprone-suspicious-include)
