#pragma once

#include <QWidget>

namespace quillbeck {

// The image control. It takes no keyboard focus and paints nothing while it has no picture,
// so that its parent's background shows through.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillbeck
