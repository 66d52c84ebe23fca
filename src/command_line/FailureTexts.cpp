/*
 * Words the reason in a failure line: a fixed prefix, then strerror's text for the errno value or
 * the caller's own.
 */
#include "command_line/FailureTexts.h"

#include <cstring>

namespace quillbeck {

std::string cannotBeRead(int error) {
    return std::string("cannot be read: ") + std::strerror(error);
}

std::string cannotBeWritten(int error) {
    return std::string("cannot be written: ") + std::strerror(error);
}

std::string notRead(std::string_view why) {
    return "not read: " + std::string(why);
}

}  // namespace quillbeck
