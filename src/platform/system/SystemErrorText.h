#pragma once

#include <string>
#include <string_view>

// Pieces of the English lines that tell a failure on standard error.
namespace quillbeck::platform {

// The system's text for an errno value, in English whatever the user's language ("Permission
// denied"): the lines on standard error are read by those who cannot read the report.
std::string systemErrorText(int errnoValue);

// A path or name in a line of its own: in quotes, control characters as "?".
std::string quotedName(std::string_view name);

}  // namespace quillbeck::platform
