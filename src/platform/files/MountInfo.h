#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text the system describes its mounts in, parsed without asking it anything: the lines of
// /proc/self/mountinfo, and the names udev gives the links in /dev/disk/by-label.
namespace quillbeck::platform {

// One line of mountinfo, with its octal escapes ("\040" for a space) undone.
struct MountRecord {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// The records of a mountinfo text, in its order; lines that do not parse are skipped.
std::vector<MountRecord> parseMountInfo(std::string_view text);

// A by-label name with udev's "\x20"-style escapes undone.
std::string unescapeLabel(std::string_view name);

}  // namespace quillbeck::platform
