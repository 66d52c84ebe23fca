#pragma once

#include <string>
#include <string_view>

namespace quillbeck {

// The extension of a path, period included: from the last period that stands after the last
// "/", counted in whole characters so that a byte inside a double-byte character is never
// taken for one; empty when there is none.
std::string extensionOf(std::string_view path);

}  // namespace quillbeck
