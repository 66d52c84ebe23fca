/*
 * Turns an errno value into the code and text a user sees, and into an exception that adds the
 * cause in English. Code and message both start from the errno value and share one table; a value
 * the table does not know passes through as its own number. Nothing here keeps state between
 * calls, so they may come in any order.
 */
#include "platform/files/InOutError.h"

#include "platform/system/Exceptions.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"

#include <cerrno>
#include <optional>
#include <string_view>

namespace quillbeck::platform {

namespace {

constexpr int kFileNotFoundCode = 2;
constexpr int kPathNotFoundCode = 3;
constexpr int kTooManyOpenFilesCode = 4;
constexpr int kAccessDeniedCode = 5;
constexpr int kNotReadyCode = 21;

struct KnownFailure {
    int code;
    std::optional<std::string_view> message;  // none: "I/O エラー (code)"
};

std::optional<KnownFailure> knownFailure(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return KnownFailure{kFileNotFoundCode, messages::kFileNotFound};
        case ENOTDIR:
            return KnownFailure{kPathNotFoundCode, messages::kInvalidFileName};
        case EMFILE:
        case ENFILE:
            return KnownFailure{kTooManyOpenFilesCode, messages::kTooManyOpenFiles};
        case EACCES:
        case EPERM:
            return KnownFailure{kAccessDeniedCode, messages::kAccessDenied};
        case ENOMEDIUM:
            // Has a code but no text of its own, so the user reads the numbered I/O message with
            // 21 in it, not with the errno value.
            return KnownFailure{kNotReadyCode, std::nullopt};
        default:
            return std::nullopt;
    }
}

// The cause in English: the system's words, led by what they mean here where the failure is one
// the program itself decides on (Directory.h).
std::string causeOf(int errnoValue) {
    const std::string words = systemErrorText(errnoValue);
    switch (errnoValue) {
        case ETIMEDOUT:
            return "its file system did not answer in time (" + words + ")";
        case EOVERFLOW:
            return "it holds more names than a listing keeps (" + words + ")";
        case EAGAIN:
            return "no thread could be made to ask its file system (" + words + ")";
        default:
            return words;
    }
}

}  // namespace

int inOutErrorCode(int errnoValue) {
    const auto known = knownFailure(errnoValue);
    return known ? known->code : errnoValue;
}

std::string inOutErrorMessage(int errnoValue) {
    const auto known = knownFailure(errnoValue);
    // What counts is the table entry, not the code: EIO is 5 on Linux and so shares code 5 with
    // EACCES, but it has no entry and reads as a numbered I/O error instead of access denied.
    if (known && known->message) {
        return messages::localText(*known->message);
    }
    return messages::withNumber(messages::kIoErrorFormat, inOutErrorCode(errnoValue));
}

void throwInOutError(int errnoValue, const std::string& path) {
    throw explained(EInOutError(inOutErrorMessage(errnoValue), inOutErrorCode(errnoValue)),
                    "cannot open the folder " + quotedName(path) + ": " + causeOf(errnoValue));
}

}  // namespace quillbeck::platform
