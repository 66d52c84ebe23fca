#include "platform/forms/FileWaits.h"

#include "platform/files/Errands.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace quillbeck::platform {

void keepWindowsAnsweringWhileFilesWait() {
    waitForFilesAsErrands([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

}  // namespace quillbeck::platform
