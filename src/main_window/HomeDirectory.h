#pragma once

#include <string>

namespace quillbeck {

// The user's home directory: $HOME when it is set and not empty, else the home directory the
// password database gives the user, else "/".
std::string homeDirectory();

}  // namespace quillbeck
