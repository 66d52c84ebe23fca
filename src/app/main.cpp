#include "app/Quillbeck.h"
#include "platform/forms/FontConfigurationPreload.h"

#include <QApplication>

// The application object exists before the program's entry runs, as the platform makes it.
int main(int argc, char** argv) {
    quillbeck::platform::FontConfigurationPreload fontConfiguration;
    QApplication qtApplication(argc, argv);
    fontConfiguration.wait();
    quillbeck::TApplication Application(quillbeck::kQuillbeckIdentity);
    return quillbeck::runQuillbeck(Application);
}
