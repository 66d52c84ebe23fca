#pragma once

#include <QCheckBox>
#include <string>

namespace quillbeck {

// A check box with its caption to the right of the box.
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);

    // Text in the system code page.
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    bool checked() const { return isChecked(); }

private:
    std::string caption_;
};

}  // namespace quillbeck
