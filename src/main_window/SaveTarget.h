#pragma once

#include <string>
#include <string_view>

namespace quillbeck {

// Where a program or library file's icon is saved when the user asks for it: this file in the
// user's home directory.
inline constexpr std::string_view kSaveTargetName = "tmp.ico";

// The full path of the save target: $HOME, else the home directory of the password database.
std::string saveTargetPath();

}  // namespace quillbeck
