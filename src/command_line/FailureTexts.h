#pragma once

#include <string>
#include <string_view>

namespace quillbeck {

// What the command-line programs say about a file, after its name, where both say the same.

// "cannot be read: REASON", for the errno value that stopped the reading.
std::string cannotBeRead(int error);
// "cannot be written: REASON", for the errno value that stopped the writing or the making.
std::string cannotBeWritten(int error);
// "not read: WHY", where the run could not confine itself (confineRun) before reading the input.
std::string notRead(std::string_view why);

inline constexpr std::string_view kNoIconGroup = "holds no icon group";
inline constexpr std::string_view kMalformedIconGroup = "malformed icon group";
inline constexpr std::string_view kIconImageTooLarge = "icon image too large";
inline constexpr std::string_view kNeedsMoreMemory = "needs more memory than an icon may take";

}  // namespace quillbeck
