#pragma once

#include <QLabel>
#include <optional>
#include <string>

namespace quillbeck {

// A text label: one line, left-aligned, painted opaque in its parent's colour. With AutoSize
// (the default) it takes the size of its text whenever the caption or the font changes, its
// left edge staying where it is. While a window definition is being read it keeps the size
// the definition gives and sizes itself once the reading is over.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    // Text in the system code page.
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool autoSize);

    void beginLoading() { loading_ = true; }
    void loaded();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void adjustBounds();
    QSize textSize();

    std::string caption_;
    std::optional<QSize> textSize_;  // the caption's size in the font, once measured
    bool autoSize_ = true;
    bool loading_ = false;
};

}  // namespace quillbeck
