#include "main_window/PreviewDescription.h"

#include "platform/text/qt/QtStrings.h"

namespace quillbeck {

namespace {

// "/" is never part of a double-byte character, in UTF-8 or in Shift-JIS.
std::string_view fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

QString previewDescription(std::string_view sizeCaption, std::string_view width, std::string_view height,
                           std::string_view path) {
    return QStringLiteral("%1 %2 × %3, %4")
        .arg(text::toQString(sizeCaption), text::toQString(width), text::toQString(height),
             text::toQString(fileNameOf(path)));
}

}  // namespace quillbeck
