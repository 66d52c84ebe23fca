/*
 * Converts a UTF-8 message to the system code page and fills in its placeholder.
 */
#include "platform/text/Messages.h"

#include "platform/text/Text.h"

namespace quillbeck::messages {

namespace {
std::string replaceFirst(std::string text, std::string_view placeholder, std::string_view value) {
    if (auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}
}  // namespace

std::string localText(std::string_view utf8Message) {
    return text::fromUtf8(utf8Message);
}

std::string withPath(std::string_view utf8Template, std::string_view path) {
    // The path goes in after the conversion, so its bytes are not converted along with the
    // template.
    return replaceFirst(localText(utf8Template), "%s", path);
}

std::string withNumber(std::string_view utf8Template, long long number) {
    return replaceFirst(localText(utf8Template), "%d", std::to_string(number));
}

}  // namespace quillbeck::messages
