#include "command_line/OutputFile.h"

#include "command_line/FailureTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace quillbeck {

namespace {
// A handle that only looks: finding a FIFO or a device at the path opens neither, so a FIFO's
// reader sees no writer come and go, and a device does nothing that opening it would start.
constexpr int kLookFlags = O_PATH | O_CLOEXEC;
// Not blocking and not taking a terminal, should the path name something else by the time it is
// opened again (only without /proc).
constexpr int kOpenFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// O_EXCL: a file that appeared in the meantime, or a link left at the path, is never written.
constexpr int kMakeFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC;
// A new output is made as `>` in a shell makes one: 0666, less the umask.
constexpr mode_t kNewOutputMode = 0666;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why a file of this status cannot be the output; empty where it can.
std::string refusalFor(const struct stat& status, const struct stat* input, std::string_view content) {
    if (S_ISDIR(status.st_mode)) {
        return "is a folder, not a file to write the " + std::string(content) + " into";
    }
    if (!S_ISREG(status.st_mode)) {
        return "is not a regular file (a FIFO, a device or a socket): no " + std::string(content) +
               " is written there";
    }
    if (input != nullptr && sameFile(status, *input)) {
        return "is the input file itself: it is left as it is";
    }
    return {};
}

OutputFile refused(OutputFile output, std::string why) {
    output.file.close();
    output.refusal = std::move(why);
    return output;
}

// The output made where nothing was there, empty; refused where something appeared meanwhile.
OutputFile made(OutputFile output) {
    output.file = platform::FileHandle(::open(output.path.c_str(), kMakeFlags, kNewOutputMode), output.path);
    if (!output.file.isOpen()) {
        return refused(std::move(output), cannotBeWritten(errno));
    }
    return output;
}

std::uint64_t fileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return UINT64_MAX;
    }
    return limit.rlim_cur;
}

// The file that `found` looks at (of status `status`), opened for writing: through its name under
// /proc, which stays that very file whatever the path names by now. Without /proc, the path is
// opened again and kept only where it still names that file (EAGAIN otherwise).
platform::FileHandle openedForWriting(const platform::FileHandle& found, const struct stat& status,
                                      const std::string& path) {
    const std::string itself = "/proc/self/fd/" + std::to_string(found.descriptor());
    platform::FileHandle file(::open(itself.c_str(), kOpenFlags), path);
    if (file.isOpen() || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
        return file;
    }
    file = platform::FileHandle(::open(path.c_str(), kOpenFlags), path);
    struct stat opened = {};
    if (file.isOpen() && (::fstat(file.descriptor(), &opened) != 0 || !sameFile(opened, status))) {
        file.close();
        errno = EAGAIN;
    }
    return file;
}

// 0 where the file system states at least `size` bytes free for this process, or states no size
// at all; else ENOSPC.
int statedRoomFor(int descriptor, std::uint64_t size) {
    struct statfs system = {};
    if (::fstatfs(descriptor, &system) != 0) {
        return errno;
    }
    if (system.f_blocks == 0) {
        return 0;
    }
    const auto blockBytes =
        static_cast<std::uint64_t>(system.f_frsize != 0 ? system.f_frsize : system.f_bsize);
    const std::uint64_t freeBlocks = system.f_bavail;
    return blockBytes != 0 && freeBlocks >= (size + blockBytes - 1) / blockBytes ? 0 : ENOSPC;
}

// 0 once the output has room for `size` bytes from its start; else the errno value that says why
// not, with nothing in it changed. FALLOC_FL_KEEP_SIZE: the room is set aside without the file
// growing, so that an output that stays as it was keeps its size too.
int takeRoomFor(const OutputFile& output, std::uint64_t size) {
    if (size > output.sizeLimit) {
        return EFBIG;
    }
    if (size == 0) {
        return 0;
    }
    const int descriptor = output.file.descriptor();
    int result = 0;
    do {
        result = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return 0;
    }
    return errno == EOPNOTSUPP || errno == ENOSYS ? statedRoomFor(descriptor, size) : errno;
}
}  // namespace

OutputFile openOutputFile(const std::string& path, int inputDescriptor, std::string_view content) {
    struct stat inputStatus = {};
    const struct stat* input =
        inputDescriptor >= 0 && ::fstat(inputDescriptor, &inputStatus) == 0 ? &inputStatus : nullptr;
    OutputFile output;
    output.path = path;
    output.sizeLimit = fileSizeLimit();
    const platform::FileHandle found(::open(path.c_str(), kLookFlags), path);
    if (!found.isOpen()) {
        // Nothing there (or a link to nothing, which making the file with O_EXCL refuses).
        return errno == ENOENT ? made(std::move(output)) : refused(std::move(output), cannotBeWritten(errno));
    }
    struct stat status = {};
    if (::fstat(found.descriptor(), &status) != 0) {
        return refused(std::move(output), cannotBeWritten(errno));
    }
    if (std::string why = refusalFor(status, input, content); !why.empty()) {
        return refused(std::move(output), std::move(why));
    }
    output.file = openedForWriting(found, status, path);
    if (!output.file.isOpen()) {
        return refused(std::move(output), cannotBeWritten(errno));
    }
    return output;
}

int writeWholeOutput(const OutputFile& output, std::span<const std::byte> bytes) {
    if (const int error = takeRoomFor(output, bytes.size()); error != 0) {
        return error;
    }
    int error = platform::writeAll(output.file, bytes).errorNumber;
    if (error == 0 && ::ftruncate(output.file.descriptor(), static_cast<off_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error != 0) {
        // A confined run can remove no file: one it made stays, empty. Nothing more can be done
        // when even that fails.
        [[maybe_unused]] const int emptied = ::ftruncate(output.file.descriptor(), 0);
    }
    return error;
}

bool isSameOpenFile(int first, int second) {
    struct stat a = {};
    struct stat b = {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && sameFile(a, b);
}

}  // namespace quillbeck
