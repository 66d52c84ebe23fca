#pragma once

#include <string>
#include <string_view>

// Which mount a path lies on, from the mount table as the system lists it now. The table is read
// again only when the system says it has changed (or the process has moved to another mount
// namespace): the question is asked at every step of a walk along a path, far too often to read
// the table each time. Reading it asks no file system.
namespace quillbeck::platform {

// The mount point of the mount that holds `path`: the longest mount point that begins it. The
// path is absolute, and its text must say where it leads: no link, "." or ".." in it. "/" when
// the table cannot be read.
std::string mountPointHolding(std::string_view path);

}  // namespace quillbeck::platform
