#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Widgets need a QApplication; without a display the offscreen platform stands in, so that
// test discovery and the tests themselves run on a machine with no X server.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        char runtimeDirectory[] = "/tmp/quillbeck-runtime-XXXXXX";
        if (mkdtemp(runtimeDirectory) != nullptr) {
            setenv("XDG_RUNTIME_DIR", runtimeDirectory, 0);
        }
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
