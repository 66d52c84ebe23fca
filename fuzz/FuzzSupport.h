#pragma once

#include <QtGlobal>
#include <cstdlib>

namespace quillbeck::fuzzing {

// The targets need no display: Qt is used only for PNG data, which needs no application object.
// Its warnings about broken PNG data would drown the fuzzer's own output.
inline void quietQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace quillbeck::fuzzing
