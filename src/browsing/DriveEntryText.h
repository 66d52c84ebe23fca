#pragma once

#include "platform/files/Mounts.h"

#include <string>

namespace quillbeck {

// The text of a drive's entry in the drive selector, lower-cased: the mount point and ":" for
// removable media; the mount point, ": " and the remote name for a network drive (the label
// in brackets when there is no remote name); the mount point, ": " and the label in brackets
// for every other drive.
std::string driveEntryText(const platform::Drive& drive);

}  // namespace quillbeck
