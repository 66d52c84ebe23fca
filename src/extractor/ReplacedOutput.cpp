#include "extractor/ReplacedOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {

namespace {
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

std::string cannotBeWritten(int error) {
    return std::string("cannot be written: ") + std::strerror(error);
}

// Why a file of this status cannot be replaced by the output; empty where it can.
std::string refusalFor(const struct stat& status, const struct stat* input) {
    if (S_ISDIR(status.st_mode)) {
        return "is a folder, not a file to write the icon into";
    }
    if (!S_ISREG(status.st_mode)) {
        return "is not a regular file (a FIFO, a device or a socket): nothing is written there";
    }
    if (input != nullptr && status.st_dev == input->st_dev && status.st_ino == input->st_ino) {
        return "is the input file itself: it is left as it is";
    }
    return {};
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

// "<folder>/.<name>.XXXXXX": hidden, in the output's folder, so that renaming stays on one file
// system.
std::string temporaryTemplate(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}
}  // namespace

ReplacedOutput prepareReplacement(const std::string& path, const struct stat* input) {
    ReplacedOutput output;
    output.path = path;
    mode_t mode = newFileMode();
    struct stat status {};
    // Followed through a link: a link to the input is the input. The rename replaces the link
    // itself, never the file it leads to.
    if (::stat(path.c_str(), &status) == 0) {
        if (std::string why = refusalFor(status, input); !why.empty()) {
            output.refusal = std::move(why);
            return output;
        }
        mode = status.st_mode & kPermissionBits;
    } else if (errno != ENOENT) {
        output.refusal = cannotBeWritten(errno);
        return output;
    }
    std::string name = temporaryTemplate(path);
    std::vector<char> writable(name.begin(), name.end());
    writable.push_back('\0');
    // O_EXCL, as mkostemp makes every file: a name that is taken is never written.
    const int descriptor = ::mkostemp(writable.data(), O_CLOEXEC);
    if (descriptor < 0) {
        output.refusal = cannotBeWritten(errno);
        return output;
    }
    output.temporaryPath = writable.data();
    output.file = platform::FileHandle(descriptor, output.temporaryPath);
    (void)::fchmod(descriptor, mode);
    return output;
}

int completeReplacement(ReplacedOutput& output, std::span<const std::byte> bytes) {
    int error = platform::writeAll(output.file, bytes).errorNumber;
    if (error == 0 && ::rename(output.temporaryPath.c_str(), output.path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        abandonReplacement(output);
        return error;
    }
    output.temporaryPath.clear();
    output.file.close();
    return 0;
}

void abandonReplacement(ReplacedOutput& output) {
    output.file.close();
    if (!output.temporaryPath.empty()) {
        (void)::unlink(output.temporaryPath.c_str());
        output.temporaryPath.clear();
    }
}

}  // namespace quillbeck
