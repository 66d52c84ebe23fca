/*
 * Gives each test a directory of its own on disk and helpers to fill it and read files back. The
 * constructor creates the directory, and the destructor first restores permissions and then
 * deletes the tree, ignoring errors so that cleanup cannot fail a test.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace quillbeck::testing {

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillbeck-test-XXXXXX").native();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp writes the chosen name over the X's, hence the writable, null-terminated copy.
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may take permissions away; give them back so that removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the iterator steps into the directory, so a locked one can be entered. Links
        // are left out because permissions() would follow them and change a directory elsewhere.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::writeFile(std::string_view name, std::string_view contents) const {
    auto file = path_ / std::filesystem::path(std::string(name));
    std::ofstream out(file, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return file;
}

std::filesystem::path TempDir::makeDirectory(std::string_view name) const {
    auto dir = path_ / std::filesystem::path(std::string(name));
    // Makes missing parents too, which writeFile does not.
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace quillbeck::testing
