#include "app/Quillbeck.h"

#include "main_window/Quillbeck1.h"

namespace quillbeck {

int runQuillbeck(TApplication& Application) {
    return runApplication(Application, Form1);
}

}  // namespace quillbeck
