#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbeck::testing {

// The whole contents of a file; empty when it cannot be read.
std::string contentsOf(const std::filesystem::path& path);

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path as raw bytes, the form the program's own code works with.
    std::string bytes() const { return path_.native(); }

    std::filesystem::path writeFile(std::string_view name, std::string_view contents) const;
    std::filesystem::path makeDirectory(std::string_view name) const;

private:
    std::filesystem::path path_;
};

}  // namespace quillbeck::testing
