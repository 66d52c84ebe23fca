#pragma once

#include <string>

namespace quillbeck::platform {

// A failed directory operation as the program reports it: the Windows-style error code whose
// message the user reads, chosen from the errno value of the failure.
int inOutErrorCode(int errnoValue);

// The message for a failure with this errno value. Built from the errno value itself, never
// from the code above: an errno that happens to equal one of the codes with a message of their
// own (100, 101, 106) must still read "I/O エラー (n)".
std::string inOutErrorMessage(int errnoValue);

// Raises EInOutError for a failure with this errno value to enter the folder `path`.
[[noreturn]] void throwInOutError(int errnoValue, const std::string& path);

}  // namespace quillbeck::platform
