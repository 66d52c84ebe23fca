#include "app/Quillbeck.h"

#include <QApplication>

// The application object exists before the program's entry runs, as the platform makes it.
int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    quillbeck::TApplication Application(quillbeck::kQuillbeckIdentity);
    return quillbeck::runQuillbeck(Application);
}
