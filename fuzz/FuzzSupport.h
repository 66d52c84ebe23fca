#pragma once

#include <QtGlobal>
#include <cstdlib>

namespace quillbeck::fuzzing {

// The targets need no display: Qt is used only to check what a target made (a thumbnail's PNG)
// and for text at a widget's edge, which need no application object. Its warnings would drown
// the fuzzer's own output.
inline void quietQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace quillbeck::fuzzing
