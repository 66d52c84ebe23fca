#pragma once

#include <exception>
#include <string>

namespace quillbeck {

// Every failure the program shows travels as one of these. The message is text in the
// system code page (see Text.h), ready for the error report.
class Exception;

// The failure with its explanation (Exception::explain), ready to be thrown.
template <typename Failure>
Failure explained(Failure failure, std::string explanation);

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The failure told in English for standard error, beside the report: the file or folder it
    // concerns and the cause. The first explanation given stays: it comes from the code nearest
    // to the failure, which knows most.
    const std::string& explanation() const noexcept { return explanation_; }
    void explain(std::string explanation) {
        if (explanation_.empty()) {
            explanation_ = std::move(explanation);
        }
    }

private:
    std::string message_;
    std::string explanation_;
};

template <typename Failure>
Failure explained(Failure failure, std::string explanation) {
    failure.explain(std::move(explanation));
    return failure;
}

// Asks for the current operation to stop without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    int errorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

class EStreamError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EOutOfResources : public Exception {
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

}  // namespace quillbeck
