#pragma once

#include "icons/ByteSource.h"
#include "platform/graphics/IconHandles.h"

#include <cstddef>
#include <string>

namespace quillbeck {

// The icon of the `groupIndex`-th icon group of a Windows program or library file (PE32, PE32+
// or 16-bit NE), groups counted in the order its resource directory stores them, first language
// of each. The image is made into an icon of exactly the system icon size. Only the headers, the
// section table and the resources needed are read. None for a file without icons, a file that
// cannot be opened, any malformed file, and when memory runs out; nothing is raised.
platform::IconHandle extractProgramIcon(const ByteSource& source, std::size_t groupIndex = 0);
platform::IconHandle extractProgramIcon(const std::string& path, std::size_t groupIndex = 0);

}  // namespace quillbeck
