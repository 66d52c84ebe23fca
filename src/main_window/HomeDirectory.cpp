/*
 * Tries the environment, then the password database, then falls back to the root, so the result is
 * never empty.
 */
#include "main_window/HomeDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {

namespace {
// Large enough for any entry of a real password database.
constexpr std::size_t kPasswordEntryBuffer = 16384;

std::string passwordDatabaseHome() {
    std::vector<char> buffer(kPasswordEntryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with a null `found`, so both are tested. The strings lie in
    // `buffer`, so pw_dir is copied out on return.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}
}  // namespace

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (std::string home = passwordDatabaseHome(); !home.empty()) {
        return home;
    }
    return "/";
}

}  // namespace quillbeck
