#pragma once

#include <string>
#include <string_view>

namespace quillbeck {

class TIcon;

// Where a program or library file's icon is saved when the user asks for it: this file in the
// user's home directory.
inline constexpr std::string_view kSaveTargetName = "tmp.ico";

// The full path of the save target: $HOME, else the home directory of the password database.
std::string saveTargetPath();

// Saves the icon taken from `source` to the save target. The target is never the file the icon
// came from, however it is reached (a link to it, a second name of it): that target is refused
// as one that cannot be created, and the file stays as it was.
void saveIconOf(TIcon& icon, const std::string& source);

}  // namespace quillbeck
