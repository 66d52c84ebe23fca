#pragma once

#include "platform/forms/EventGuard.h"
#include "platform/system/Exceptions.h"

#include <exception>
#include <string>
#include <vector>

namespace quillbeck::testing {

// Collects, while it lives, the exceptions that escape the program's handlers (those the
// application object would show in an error report), instead of the error handling in place.
class ScopedEscapedExceptions {
public:
    // What stands in the list for a failure that is no Exception and so carries no message.
    static constexpr const char* kNotAnException = "(not an Exception)";

    ScopedEscapedExceptions()
        : previous_(platform::setExceptionHandler([this](std::exception_ptr failure) { collect(failure); })) {
    }
    ~ScopedEscapedExceptions() { platform::setExceptionHandler(std::move(previous_)); }
    ScopedEscapedExceptions(const ScopedEscapedExceptions&) = delete;
    ScopedEscapedExceptions& operator=(const ScopedEscapedExceptions&) = delete;

    // The messages of the escaped exceptions, in the order they escaped.
    std::vector<std::string>& messages() { return messages_; }
    const std::vector<std::string>& messages() const { return messages_; }
    // Their explanations, the English lines the error report writes on standard error.
    const std::vector<std::string>& explanations() const { return explanations_; }
    void clear() {
        messages_.clear();
        explanations_.clear();
    }

private:
    void collect(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            messages_.push_back(e.message());
            explanations_.push_back(e.explanation());
        } catch (...) {
            messages_.emplace_back(kNotAnException);
            explanations_.emplace_back();
        }
    }

    platform::ExceptionHandler previous_;
    std::vector<std::string> messages_;
    std::vector<std::string> explanations_;
};

}  // namespace quillbeck::testing
