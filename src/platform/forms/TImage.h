#pragma once

#include "platform/graphics/TCanvas.h"
#include "platform/graphics/TPicture.h"

#include <QWidget>

namespace quillbeck {

// The image control. It takes no keyboard focus and paints nothing while it has no picture,
// so that its parent's background shows through; with one, it paints it pixel for pixel from
// its top-left corner, neither stretched nor centred. To assistive technology it is an image;
// what its accessible description says of the picture is forgotten once it is hidden, so that
// the next showing cannot read out what was shown before.
class TImage : public QWidget, public CanvasOwner {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture& picture() { return picture_; }
    const TPicture& picture() const { return picture_; }

    // The picture's drawing surface. Without a picture, one is made first: a bitmap of the
    // control's size at this moment, white.
    TCanvas& canvas() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
};

}  // namespace quillbeck
