#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QScrollArea;
class QScrollBar;

namespace quillbeck {

class TApplication;
namespace platform {
class FormReading;
}

// The base of every window made from a definition. A derived class publishes its controls as
// Qt properties (Q_PROPERTY ... MEMBER) and its handlers as Q_INVOKABLE methods taking the
// sender (QObject*); the definition binds both by name while it is read.
//
// The controls live in the client area. When the window is smaller than the area they cover
// (AutoScroll), scroll bars appear; controls keep their place when the window is resized.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(TApplication* owner = nullptr);
    ~TForm() override;

    TApplication* owner() const { return owner_; }

    // Reads the definition named after the window's class in capitals (class TForm1 reads
    // TFORM1): window properties, controls, links and handlers, then adapts it to the screen's
    // resolution. Raises an Exception when the definition is missing or cannot be read.
    void buildFromDefinition();

    QWidget* clientArea() const;
    QScrollBar* horizontalScrollBar() const;
    QScrollBar* verticalScrollBar() const;

    // The outer bounds (frame included) the window opens at.
    QRect designedBounds() const { return designedBounds_; }
    bool autoScroll() const;
    void setAutoScroll(bool autoScroll);

    // OnActivate: raised when the keyboard focus enters this window while the program's record
    // of its focused window is none or another window. The record then becomes this window,
    // so switching back from another program or restoring from minimised does not raise it.
    std::function<void(QObject* sender)> onActivate;
    // Called once the window has been closed by the user.
    std::function<void()> onClosed;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class platform::FormReading;
    class ClientArea;

    struct DefinedControl {
        QPointer<QWidget> widget;
        bool heightFollowsFont = false;
        std::function<void(QWidget&)> loaded;
    };

    void focusEntered();
    void focusFirstControl();
    void applyOuterBounds();
    void fitToToldFrame();
    void placeWithinFrame(const QMarginsF& frame);
    void adaptToScreen();
    void scaleControls(int measured, int pixelsPerInch);
    void finishLoading();

    TApplication* owner_;
    QScrollArea* scrollArea_;
    ClientArea* client_;
    std::vector<DefinedControl> controls_;
    std::vector<QPointer<QWidget>> tabOrder_;
    QRect designedBounds_;
    int designedPixelsPerInch_ = 0;
    int designedTextHeight_ = 0;
    bool scaled_ = true;
    bool outerBoundsApplied_ = false;
    bool framePending_ = false;
};

}  // namespace quillbeck
