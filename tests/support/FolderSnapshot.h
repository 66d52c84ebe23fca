#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <string>

namespace quillbeck::testing {

// What a folder holds, by name: each regular file's bytes, a link's target, and for anything else
// what it is; so that a test can tell every file that a run changed.
using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot snapshotOf(const std::filesystem::path& folder) {
    FolderSnapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().native();
        if (entry.is_symlink()) {
            files[name] = "link to " + std::filesystem::read_symlink(entry.path()).native();
        } else if (entry.is_regular_file()) {
            files[name] = contentsOf(entry.path());
        } else {
            files[name] = "(not a regular file)";
        }
    }
    return files;
}

}  // namespace quillbeck::testing
