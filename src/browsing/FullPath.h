#pragma once

#include <string>

namespace quillbeck {

// A listed name's full path: the directory, "/" unless the directory's last character is "/"
// (the root), then the name. Nothing is converted: both are bytes as the system gave them.
std::string fullPath(const std::string& directory, const std::string& name);

}  // namespace quillbeck
