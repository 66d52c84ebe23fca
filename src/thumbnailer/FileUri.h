#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbeck {

// The local path a "file:" URI names, as the bytes the file system stores ("%XX" escapes
// decoded): "file:///path" or "file://localhost/path". Nothing for another scheme, another host,
// a bad escape, or an escaped NUL, which no path can hold.
std::optional<std::string> pathOfFileUri(std::string_view uri);

// Whether the text is a URI with the "file" scheme rather than a path.
bool isFileUri(std::string_view text);

}  // namespace quillbeck
