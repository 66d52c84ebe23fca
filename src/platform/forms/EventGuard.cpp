/*
 * Holds one process-wide handler for exceptions that escape guarded calls and hands the exception
 * in flight to it, or to standard error while none is installed.
 */
#include "platform/forms/EventGuard.h"

#include "platform/system/Diagnostics.h"
#include "platform/system/Exceptions.h"

namespace quillbeck::platform {

namespace {
ExceptionHandler& installedHandler() {
    static ExceptionHandler handler;
    return handler;
}

void writeToStandardError(std::exception_ptr failure) {
    try {
        // A stored exception can only be inspected by rethrowing it; types outside std::exception
        // have no message to read, so they get a fixed text.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
    } catch (...) {
        writeDiagnostic("unknown failure");
    }
}
}  // namespace

ExceptionHandler setExceptionHandler(ExceptionHandler handler) {
    return std::exchange(installedHandler(), std::move(handler));
}

void handleCurrentException() noexcept {
    const std::exception_ptr failure = std::current_exception();
    try {
        if (installedHandler()) {
            installedHandler()(failure);
        } else {
            writeToStandardError(failure);
        }
    } catch (...) {
        // The error handling itself failed; there is nobody left to tell.
        writeDiagnostic("the error report failed");
    }
}

}  // namespace quillbeck::platform
