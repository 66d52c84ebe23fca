/*
 * Words an errno value in English and puts names in quotes on one line.
 */
#include "platform/system/SystemErrorText.h"

#include "platform/system/Diagnostics.h"

#include <cstring>
#include <locale.h>

namespace quillbeck::platform {

std::string systemErrorText(int errnoValue) {
    // Made on the first call and kept for the life of the process; if that fails, the text is just
    // the number, such as "error 13".
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (english == static_cast<locale_t>(nullptr)) {
        return "error " + std::to_string(errnoValue);
    }
    return ::strerror_l(errnoValue, english);
}

std::string quotedName(std::string_view name) {
    return "'" + oneLine(name) + "'";
}

}  // namespace quillbeck::platform
