#include "main_window/SaveTarget.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {

namespace {
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}
}  // namespace

std::string saveTargetPath() {
    std::string path = homeDirectory();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + std::string(kSaveTargetName);
}

}  // namespace quillbeck
