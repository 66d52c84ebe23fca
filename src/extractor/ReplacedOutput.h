#pragma once

#include "platform/files/FileAccess.h"

#include <cstddef>
#include <span>
#include <string>
#include <sys/stat.h>

namespace quillbeck {

// An output file that is replaced only by a complete one: the new file is written under a
// temporary name in the same folder and renamed over the output's name once it is whole, so that
// a reader of the output finds the old file or the new one, never a part. What the name leads to
// is checked before anything is made: a regular file other than the input, or nothing.
struct ReplacedOutput {
    std::string path;
    std::string temporaryPath;  // empty until made
    platform::FileHandle file;  // the temporary file
    std::string refusal;        // why the output cannot be one; empty when it can

    bool usable() const { return refusal.empty(); }
};

// Checks the output at `path` (`input`: the input's status, or null) and makes the temporary file
// beside it, with the mode of the file it replaces, or the one a new file gets.
ReplacedOutput prepareReplacement(const std::string& path, const struct stat* input);

// Writes `bytes` into the temporary file and renames it over the output. Gives 0, or the errno
// value that stopped it; the temporary file is then removed.
int completeReplacement(ReplacedOutput& output, std::span<const std::byte> bytes);

// Removes the temporary file: the output stays as it was.
void abandonReplacement(ReplacedOutput& output);

}  // namespace quillbeck
