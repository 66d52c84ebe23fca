#include "platform/forms/FileWaits.h"

#include "platform/files/Errands.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <algorithm>

namespace quillbeck::platform {

namespace {
// While the windows are still being made nothing is shown that could need repainting, and the
// events queued for after their making must not run inside it.
bool aWindowIsShown() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible(); });
}
}  // namespace

void keepWindowsAnsweringWhileFilesWait() {
    waitForFilesAsErrands([] {
        if (aWindowIsShown()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
}

}  // namespace quillbeck::platform
