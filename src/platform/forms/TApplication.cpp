#include "platform/forms/TApplication.h"

#include "platform/forms/ErrorReport.h"
#include "platform/forms/ScreenReadings.h"
#include "platform/system/Diagnostics.h"
#include "platform/text/Text.h"
#include "platform/text/qt/Fonts.h"

#include <QApplication>
#include <QIcon>
#include <unistd.h>

namespace quillbeck {

namespace platform {

int startupShowCommand() {
    return kShowNormal;
}

std::string applicationTitle(std::string_view programPath) {
    std::string_view name = programPath;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    name = name.substr(0, name.find('.'));
    if (name.empty()) {
        return {};
    }
    return std::string(name.substr(0, 1)) + text::lowerCase(name.substr(1));
}

std::string runningProgramPath() {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform

TApplication::TApplication(const platform::ProgramIdentity& identity)
    : title_(platform::applicationTitle(platform::runningProgramPath())),
      showCommand_(platform::startupShowCommand()),
      previousDiagnosticName_(platform::setDiagnosticName(std::string(identity.diagnosticName))) {
    platform::installFontSubstitutes();
    platform::readScreenFactsFromQt();
    const QIcon icon(QString::fromUtf8(identity.iconResource.data(),
                                       static_cast<qsizetype>(identity.iconResource.size())));
    if (!identity.iconResource.empty() && !icon.availableSizes().isEmpty()) {
        QApplication::setWindowIcon(icon);
    }
    // Only the main window's closing ends the run, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
    // The session asks whether the program may end: it agrees (Qt's default) and, once the
    // session ends it, the end flag is set.
    sessionEnd_ = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { terminated_ = true; });
    previousHandler_ = platform::setExceptionHandler(
        [this](std::exception_ptr failure) { handleException(std::move(failure)); });
}

TApplication::~TApplication() {
    platform::setExceptionHandler(std::move(previousHandler_));
    platform::setDiagnosticName(std::move(previousDiagnosticName_));
    QObject::disconnect(sessionEnd_);
    // Windows go in the reverse order of their making: a later one may refer to an earlier.
    while (!forms_.empty()) {
        forms_.pop_back();
    }
}

void TApplication::adoptForm(std::unique_ptr<TForm> form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
        mainForm_->winId();  // its system window exists, hidden, from now on
        mainForm_->onClosed = [this] { terminate(); };
    }
    forms_.push_back(std::move(form));
}

void TApplication::run() {
    if (mainForm_ == nullptr) {
        return;
    }
    showMainForm();
    if (!terminated_) {
        QApplication::exec();
    }
}

void TApplication::showMainForm() {
    switch (showCommand_) {
        case platform::kShowMaximized:
            // Maximised even though the window may have no maximise box.
            mainForm_->showMaximized();
            mainForm_->activateWindow();
            break;
        case platform::kShowMinimizedNoActive:
            mainForm_->showMinimized();
            break;
        default:
            mainForm_->show();
            mainForm_->activateWindow();
            break;
    }
}

void TApplication::terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::handleException(std::exception_ptr failure) noexcept {
    // A drag or a pressed button in progress ends, so that the mouse is not left captured
    // by a window whose handler has just failed.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const EAbort&) {
    } catch (const Exception& exception) {
        showException(exception);
    } catch (...) {
        // A failure that is no Exception carries no message the program could show.
        try {
            showException(Exception(std::string()));
        } catch (...) {
            platform::writeDiagnostic("the error report failed");
        }
    }
}

void TApplication::showException(const Exception& failure) noexcept {
    try {
        platform::writeDiagnostic(platform::reportLine(failure));
        platform::presentErrorReport({title_, platform::reportText(failure.message())});
    } catch (...) {
        platform::writeDiagnostic("the error report failed");
    }
}

}  // namespace quillbeck
