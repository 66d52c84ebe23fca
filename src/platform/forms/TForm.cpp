#include "platform/forms/TForm.h"

#include "platform/forms/Accessibility.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/FormDefinition.h"
#include "platform/forms/FormReader.h"
#include "platform/forms/FormScaling.h"
#include "platform/forms/WindowFrame.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "platform/text/qt/Fonts.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

namespace quillbeck {

namespace {

// A window manager that answers at all answers within a few milliseconds; one that does not
// answer costs the window this much at its first showing, and is fitted once it tells.
constexpr std::chrono::milliseconds kFrameAnswerTimeout{500};

// The program's record of its focused window: which of its windows last held the focus.
QPointer<TForm>& focusedForm() {
    static QPointer<TForm> form;
    return form;
}

// "quillbeck::TForm1" reads the definition "TFORM1".
std::string definitionName(const QMetaObject& metaObject) {
    std::string name = metaObject.className();
    if (const auto scope = name.rfind("::"); scope != std::string::npos) {
        name.erase(0, scope + 2);
    }
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

}  // namespace

// The area the controls live in. It asks for as much room as its visible children cover, so
// that the scroll area shows scroll bars when the window is smaller than that.
class TForm::ClientArea : public QWidget {
public:
    explicit ClientArea(QScrollArea* scrollArea) : QWidget(scrollArea), scrollArea_(scrollArea) {}

    bool autoScroll = true;

    void updateExtent() {
        QRect covered;
        for (QObject* child : children()) {
            const auto* control = qobject_cast<QWidget*>(child);
            if (control != nullptr && !control->isWindow() && !control->isHidden()) {
                covered |= control->geometry();
            }
        }
        QSize extent(0, 0);
        if (autoScroll && !covered.isEmpty()) {
            extent = QSize(std::max(0, covered.right() + 1), std::max(0, covered.bottom() + 1));
        }
        if (extent != minimumSize()) {
            setMinimumSize(extent);
            // The scroll area recomputes its scroll bars on a layout request.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(scrollArea_, &request);
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                child->installEventFilter(this);
            }
        } else if (event->type() == QEvent::ChildRemoved) {
            updateExtent();
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                updateExtent();
                break;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QScrollArea* scrollArea_;
};

TForm::TForm(TApplication* owner) : QWidget(nullptr, Qt::Window), owner_(owner) {
    platform::installAccessibility();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
    client_ = new ClientArea(scrollArea_);
    scrollArea_->setWidget(client_);
    layout->addWidget(scrollArea_);
}

TForm::~TForm() = default;

QWidget* TForm::clientArea() const {
    return client_;
}

QScrollBar* TForm::horizontalScrollBar() const {
    return scrollArea_->horizontalScrollBar();
}

QScrollBar* TForm::verticalScrollBar() const {
    return scrollArea_->verticalScrollBar();
}

bool TForm::autoScroll() const {
    return client_->autoScroll;
}

void TForm::setAutoScroll(bool autoScroll) {
    client_->autoScroll = autoScroll;
    const Qt::ScrollBarPolicy policy = autoScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    scrollArea_->setHorizontalScrollBarPolicy(policy);
    scrollArea_->setVerticalScrollBarPolicy(policy);
    client_->updateExtent();
}

void TForm::buildFromDefinition() {
    const std::string name = definitionName(*metaObject());
    const std::optional<std::string> definition = platform::findDefinition(name);
    if (!definition) {
        throw Exception(messages::withPath(messages::kResourceNotFound, name));
    }
    platform::FormReader::read(*this, platform::parseDefinition(*definition));
    adaptToScreen();
    finishLoading();
}

void TForm::adaptToScreen() {
    if (!scaled_) {
        return;
    }
    // A definition that names no resolution or text height was made for any screen.
    const int pixelsPerInch = platform::screenPixelsPerInch();
    if (designedPixelsPerInch_ > 0 && pixelsPerInch != designedPixelsPerInch_) {
        QFont windowFont = font();
        const int height = platform::fontHeight(windowFont, designedPixelsPerInch_);
        platform::setFontHeight(windowFont,
                                platform::windowFontHeightAt(height, pixelsPerInch, designedPixelsPerInch_));
        setFont(windowFont);
    }
    const int measured = platform::measuredTextHeight(font());
    if (designedTextHeight_ > 0 && measured != designedTextHeight_) {
        scaleControls(measured, pixelsPerInch);
    }
}

void TForm::scaleControls(int measured, int pixelsPerInch) {
    for (const DefinedControl& control : controls_) {
        QWidget& widget = *control.widget;
        const int textHeightBefore = QFontMetrics(widget.font()).height();
        // Only a font of its own is scaled; one that follows the window's has been already.
        if (widget.testAttribute(Qt::WA_SetFont)) {
            QFont own = widget.font();
            const int height = platform::fontHeight(own, pixelsPerInch);
            platform::setFontHeight(
                own, platform::scaledFontHeight(height, measured, designedTextHeight_, pixelsPerInch));
            widget.setFont(own);
        }
        QRect bounds = platform::scaledBounds(widget.geometry(), measured, designedTextHeight_,
                                              control.heightFollowsFont);
        if (control.heightFollowsFont) {
            bounds.setHeight(platform::heightForFont(bounds.height(), textHeightBefore,
                                                     QFontMetrics(widget.font()).height()));
        }
        widget.setGeometry(bounds);
    }
}

void TForm::finishLoading() {
    for (const DefinedControl& control : controls_) {
        if (control.loaded && control.widget) {
            control.loaded(*control.widget);
        }
    }
    client_->updateExtent();
    move(designedBounds_.topLeft());
    resize(designedBounds_.size());
}

void TForm::applyOuterBounds() {
    // The designed bounds are the outer ones, frame included. Resizing a maximised or minimised
    // window would take it out of that state, so this waits for its first time in the normal
    // state; afterwards the user's moves and resizes are left alone.
    const Qt::WindowStates specialStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const bool normalState = (windowState() & specialStates) == 0;
    if (outerBoundsApplied_ || designedBounds_.isEmpty() || !normalState || windowHandle() == nullptr) {
        return;
    }
    outerBoundsApplied_ = true;
    // Asked of the window manager before the window is first mapped, the frame is known before
    // anything is drawn. Elsewhere Qt's own margins, in logical pixels already, are all there is
    // (none on X11 before the window is framed; the offscreen platform's at once).
    const std::optional<QMargins> told = platform::requestFrameExtents(*windowHandle(), kFrameAnswerTimeout);
    placeWithinFrame(told ? platform::logicalFrame(*told, windowHandle()->devicePixelRatio())
                          : QMarginsF(windowHandle()->frameMargins()));
    framePending_ = !told && platform::windowManagerRunning();
}

// The frame's corner is placed by the window manager, which knows the frame to the device pixel;
// placing the client area instead would put the corner off by a device pixel wherever the frame
// is an odd number of them at a ratio of 2.
void TForm::placeWithinFrame(const QMarginsF& frame) {
    resize(platform::clientSizeWithin(designedBounds_.size(), frame));
    windowHandle()->setFramePosition(designedBounds_.topLeft());
}

// A window manager that frames windows without telling the frame beforehand tells it once it
// has framed the window; the window, still as it was first placed, is fitted to it then.
void TForm::fitToToldFrame() {
    if (!framePending_ || windowHandle() == nullptr) {
        return;
    }
    if (const std::optional<QMargins> frame = platform::toldFrameExtents(*windowHandle())) {
        framePending_ = false;
        placeWithinFrame(platform::logicalFrame(*frame, windowHandle()->devicePixelRatio()));
    }
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        focusEntered();
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        fitToToldFrame();
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyOuterBounds();
    // Showing a window activates it; its activation comes before its first paint.
    focusEntered();
}

void TForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        applyOuterBounds();
        focusEntered();
    }
}

void TForm::closeEvent(QCloseEvent* event) {
    event->accept();
    if (onClosed) {
        onClosed();
    }
}

void TForm::focusEntered() {
    if (!isVisible() || isMinimized() || focusedForm() == this) {
        return;
    }
    focusedForm() = this;
    focusFirstControl();
    if (onActivate) {
        platform::runGuarded([this] { onActivate(this); });
    }
}

void TForm::focusFirstControl() {
    if (focusWidget() != nullptr) {
        return;
    }
    for (const QPointer<QWidget>& control : tabOrder_) {
        if (control && control->isVisibleTo(this) && control->isEnabled()) {
            control->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_TForm.cpp"  // NOLINT(bugprone-suspicious-include)
