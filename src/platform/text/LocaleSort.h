#pragma once

#include <QString>
#include <string>
#include <vector>

namespace quillbeck::platform {

// A name as a list holds it: the bytes the file system stores, and the text shown for them.
struct DisplayName {
    std::string bytes;
    QString text;
};

// Names in the order the lists show them: ascending in the user's locale, ignoring case. Names
// that the locale holds equal (two spellings of one word in different case, or two names that
// are not valid text) follow their bytes, so the order never depends on the listing's.
std::vector<DisplayName> sortForDisplay(std::vector<std::string> names);

}  // namespace quillbeck::platform
