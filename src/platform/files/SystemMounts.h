#pragma once

#include "platform/files/Mounts.h"

#include <vector>

// The running system's mounts and what it says about their devices.
namespace quillbeck::platform {

// The answers of the running system: stat, /sys/dev/block and /dev/disk/by-label.
const MountFacts& systemMountFacts();

// The drives of the running system; none when mountinfo cannot be read.
std::vector<Drive> mountedDrives();

}  // namespace quillbeck::platform
