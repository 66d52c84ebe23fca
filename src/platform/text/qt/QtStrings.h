#pragma once

#include "platform/text/Text.h"

#include <QString>
#include <string>
#include <string_view>

// Text at a widget's edge: the program's bytes in the system code page to and from Qt's text.
namespace quillbeck::text {

QString toQString(std::string_view text, CodePage page = systemCodePage());
std::string fromQString(const QString& text, CodePage page = systemCodePage());

}  // namespace quillbeck::text
