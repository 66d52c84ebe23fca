#include "main_window/FileExtension.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quillbeck {

std::string extensionOf(std::string_view path) {
    std::size_t lastDelimiter = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += text::charLength(path, i)) {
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
    for (std::size_t i = 0; i < kPreviewedExtensions.size(); ++i) {
        if (i > 0) {
            text += i + 1 == kPreviewedExtensions.size() ? " and " : ", ";
        }
        text += kPreviewedExtensions[i];
    }
    return text;
}

}  // namespace quillbeck
