#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quillbeck {

// What a screen reader says of the preview: the icon's size as the captions beside it show it,
// then the name of the file it came from, as "Icon Size 32 × 32, a.ico". Captions and path are
// text in the system code page.
QString previewDescription(std::string_view sizeCaption, std::string_view width, std::string_view height,
                           std::string_view path);

}  // namespace quillbeck
