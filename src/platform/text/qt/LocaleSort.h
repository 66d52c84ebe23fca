#pragma once

#include <QString>
#include <string>
#include <string_view>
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
struct SortedNames {
    std::vector<std::string> names;
    // True when the names stand in the order of their caseInsensitiveKey, as in a locale without
    // a collation of its own: all names that begin with one text then follow one another.
    bool inKeyOrder = false;
};
SortedNames sortNames(std::vector<std::string> names);

// The same order, each name with the text shown for it.
std::vector<DisplayName> sortForDisplay(std::vector<std::string> names);

// The key by which names sort where the locale has no collation: the name lower-cased as
// text::lowerCase does it, as UTF-8 bytes; compared byte by byte, that is by characters.
std::string caseInsensitiveKey(std::string_view name);

}  // namespace quillbeck::platform
