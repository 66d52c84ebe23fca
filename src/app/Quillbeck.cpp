/*
 * Makes Form1 the application's window and, given a path, lets openAtStart act on it before run()
 * is called.
 */
#include "app/Quillbeck.h"

#include "main_window/Quillbeck1.h"
#include "main_window/StartPlace.h"

namespace quillbeck {

int runQuillbeck(TApplication& Application, const std::optional<std::string>& path) {
    return runApplication(Application, Form1, [&path](TForm1& form) {
        if (path) {
            openAtStart(form, *path);
        }
    });
}

}  // namespace quillbeck
