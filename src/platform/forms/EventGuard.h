#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace quillbeck::platform {

// Qt must never see a C++ exception. Every place where the layer calls the program's code (an
// event handler, a control reacting to the user, the window's construction) goes through
// runGuarded, which hands whatever escapes to the application's error handling and returns to
// the caller, so the message loop goes on.
using ExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the handler that receives escaped exceptions (the application object's), returning
// the one it replaces. Without one, the exception is written to standard error.
ExceptionHandler setExceptionHandler(ExceptionHandler handler);

// Passes the exception being handled to the installed handler. Call only inside a catch block.
void handleCurrentException() noexcept;

template <typename Function>
void runGuarded(Function&& function) noexcept {
    try {
        std::forward<Function>(function)();
    } catch (...) {
        handleCurrentException();
    }
}

}  // namespace quillbeck::platform
