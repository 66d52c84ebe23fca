#pragma once

#include <string>
#include <string_view>

// The last way the layer has of telling about a failure when nothing else is left to report it
// (no error handler installed, or the error report itself failing): a line on standard error.
namespace quillbeck::platform {

// The name that begins each such line ("name: text"), given by the program; without one the
// lines carry no prefix. Returns the name it replaces.
std::string setDiagnosticName(std::string name);

// Writes "name: text" and a newline to standard error.
void writeDiagnostic(std::string_view text) noexcept;

// The text as one line: control characters, which a file name may hold, become "?", one for
// each character: C0, DEL and C1 (0x80 to 0x9F standing alone, or U+0080 to U+009F in UTF-8).
std::string oneLine(std::string_view text);

}  // namespace quillbeck::platform
