#include "browsing/FullPath.h"

#include "platform/text/Text.h"

namespace quillbeck {

std::string fullPath(const std::string& directory, const std::string& name) {
    // The test looks at the last character, not the last byte, as double-byte text demands.
    const std::size_t last = text::lastCharStart(directory);
    const bool endsInSeparator =
        last != std::string::npos && directory.compare(last, std::string::npos, "/") == 0;
    return endsInSeparator ? directory + name : directory + "/" + name;
}

}  // namespace quillbeck
