/*
 * Cuts the extension from a path, matches it exactly against the previewed ones and words their
 * list for messages.
 */
#include "main_window/FileExtension.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quillbeck {

std::string extensionOf(std::string_view path) {
    std::size_t lastDelimiter = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += text::charLength(path, i)) {
        // A slash counts too, so a period in a folder name is overridden: "/a.b/c" ends on the
        // slash and gives an empty result.
        if (path[i] == '.' || path[i] == '/') {
            lastDelimiter = i;
        }
    }
    if (lastDelimiter == std::string_view::npos || path[lastDelimiter] != '.') {
        return {};
    }
    return std::string(path.substr(lastDelimiter));
}

bool isPreviewed(std::string_view extension) {
    return std::ranges::find(kPreviewedExtensions, extension) != kPreviewedExtensions.end();
}

std::string previewedExtensionsText() {
    std::string text;
    std::size_t after = kPreviewedExtensions.size();
    for (const std::string_view extension : kPreviewedExtensions) {
        text += extension;
        --after;
        // With three entries `after` is 2, 1, 0, giving ", ", " and " and nothing.
        text += after > 1 ? ", " : after == 1 ? " and " : "";
    }
    return text;
}

}  // namespace quillbeck
