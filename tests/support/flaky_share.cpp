// flaky_share: a folder served again through FUSE, failing the operations it is told to fail, as
// a network share that goes wrong does: an I/O error on the second lookup of a folder, a file
// system that keeps no locks, a folder that may be entered but not listed, a share that has gone
// away or answers slowly, a folder that gives names without end.
//
//   flaky_share [--fail OP:PATH:FROM:ACTION]... [--log FILE] [--type NAME] [--fsname NAME]
//               [--endless PATH] SOURCE MOUNTPOINT
//
// OP      getattr or lookup (every look at a name's attributes: the kernel asks again at each
//         use, as nothing is cached), access (the check that entering a folder makes), opendir,
//         readdir, open, read, write, create, lock, any
// PATH    the path inside the share, "/" the share's top ("/sub/file.ico"), or "*" for any path
// FROM    the count (per rule) from which on the operation is hit: 1 every time, 2 from the
//         second time on
// ACTION  an errno name (EIO, EACCES, ENOLCK, EHOSTDOWN, ETIMEDOUT, ...) or number to fail
//         with, or sleep=MS to answer that much later
//
// --type NAME mounts the share as the file system type fuse.NAME (fuse.sshfs, say), as the mount
// table shows a network share of that kind; without it the type is fuse.flaky. --fsname NAME is
// the mount's source in the mount table (flaky_share without it): "/dev/sdz1" makes it look like
// a drive that FUSE serves (ntfs-3g's and exfat's mounts name their device so).
//
// --endless PATH makes the folder PATH of the share give names without end when it is listed:
// regular files named n0000000001, n0000000002 and so on, in place of what the folder holds.
//
// The share runs in the foreground until it is unmounted (umount MOUNTPOINT) or told to stop
// (SIGTERM, SIGINT; also when the process that started it ends), then exits 0: a call held by a
// sleep is let go at once then, failing with EIO. It must run as root, or where fusermount3 may
// mount. Locks are only answered as the rules say
// (granted otherwise, but never kept); without a lock rule the kernel keeps them as for a local
// file system. Every operation that a rule hits is written to the log, one line each. It states
// the free space of the folder it serves, and, as most network shares, it cannot set room aside
// for a file (no fallocate).

#define FUSE_USE_VERSION 31

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

enum class Operation { Lookup, Access, Opendir, Readdir, Open, Read, Write, Create, Lock, Any };

struct Rule {
    Operation operation = Operation::Any;
    std::string path;  // "*" for any
    long from = 1;
    int errorNumber = 0;  // 0: sleep instead
    long sleepMilliseconds = 0;
    long seen = 0;
};

struct Share {
    int source = -1;  // the served folder
    std::vector<Rule> rules;
    FILE* log = nullptr;
    std::string type = "flaky";
    std::string fsname = "flaky_share";
    std::string endless;  // the folder that gives names without end, or none
};

// A sleeping call wakes this often to see whether the share has been told to stop.
constexpr auto kSleepSlice = std::chrono::milliseconds(50);

bool stopping() {
    const fuse_context* context = fuse_get_context();
    return context != nullptr && context->fuse != nullptr &&
           fuse_session_exited(fuse_get_session(context->fuse));
}

// Sleeps as a slow share answers; false when the share was told to stop meanwhile.
bool sleptFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (stopping()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kSleepSlice, until - std::chrono::steady_clock::now()));
    }
    return true;
}

Share& share() {
    static Share instance;
    return instance;
}

std::optional<Operation> operationNamed(const std::string& name) {
    const std::pair<const char*, Operation> names[] = {
        {"lookup", Operation::Lookup},   {"getattr", Operation::Lookup},  {"access", Operation::Access},
        {"opendir", Operation::Opendir}, {"readdir", Operation::Readdir}, {"open", Operation::Open},
        {"read", Operation::Read},       {"write", Operation::Write},     {"create", Operation::Create},
        {"lock", Operation::Lock},       {"any", Operation::Any},
    };
    for (const auto& [text, operation] : names) {
        if (name == text) {
            return operation;
        }
    }
    return std::nullopt;
}

std::optional<int> errnoNamed(const std::string& name) {
    const std::pair<const char*, int> names[] = {
        {"EIO", EIO},           {"EACCES", EACCES}, {"EPERM", EPERM},         {"ENOENT", ENOENT},
        {"ENOLCK", ENOLCK},     {"ENOSPC", ENOSPC}, {"EHOSTDOWN", EHOSTDOWN}, {"ETIMEDOUT", ETIMEDOUT},
        {"ENOTCONN", ENOTCONN}, {"ESTALE", ESTALE}, {"EROFS", EROFS},         {"EAGAIN", EAGAIN},
    };
    for (const auto& [text, value] : names) {
        if (name == text) {
            return value;
        }
    }
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0' && number > 0 && number < 4096) {
        return static_cast<int>(number);
    }
    return std::nullopt;
}

// OP:PATH:FROM:ACTION; PATH may hold ":" itself, so OP is taken from the front and the rest
// from the back.
std::optional<Rule> ruleOf(const std::string& text) {
    const std::size_t first = text.find(':');
    const std::size_t last = text.rfind(':');
    const std::size_t beforeLast =
        last == std::string::npos || last == 0 ? std::string::npos : text.rfind(':', last - 1);
    if (first == std::string::npos || beforeLast == std::string::npos || beforeLast <= first) {
        return std::nullopt;
    }
    Rule rule;
    const auto operation = operationNamed(text.substr(0, first));
    rule.path = text.substr(first + 1, beforeLast - first - 1);
    const std::string from = text.substr(beforeLast + 1, last - beforeLast - 1);
    const std::string action = text.substr(last + 1);
    char* end = nullptr;
    rule.from = std::strtol(from.c_str(), &end, 10);
    if (!operation || rule.path.empty() || from.empty() || *end != '\0' || rule.from < 1) {
        return std::nullopt;
    }
    rule.operation = *operation;
    if (action.starts_with("sleep=")) {
        const std::string milliseconds = action.substr(std::strlen("sleep="));
        rule.sleepMilliseconds = std::strtol(milliseconds.c_str(), &end, 10);
        return *end == '\0' && rule.sleepMilliseconds >= 0 ? std::optional(rule) : std::nullopt;
    }
    const auto error = errnoNamed(action);
    if (!error) {
        return std::nullopt;
    }
    rule.errorNumber = *error;
    return rule;
}

bool hasRuleFor(Operation operation) {
    for (const Rule& rule : share().rules) {
        if (rule.operation == operation) {
            return true;
        }
    }
    return false;
}

// 0 to go ahead, or the negative errno value to answer with; sleeps first where a rule says so.
int struck(Operation operation, const char* path) {
    for (Rule& rule : share().rules) {
        const bool operationMatches = rule.operation == Operation::Any || rule.operation == operation;
        if (!operationMatches || (rule.path != "*" && rule.path != path)) {
            continue;
        }
        ++rule.seen;
        if (rule.seen < rule.from) {
            continue;
        }
        if (share().log != nullptr) {
            static_cast<void>(
                std::fprintf(share().log, "%d %s %ld\n", static_cast<int>(operation), path, rule.seen));
            static_cast<void>(std::fflush(share().log));
        }
        if (rule.errorNumber == 0) {
            if (!sleptFor(std::chrono::milliseconds(rule.sleepMilliseconds))) {
                return -EIO;
            }
            continue;
        }
        return -rule.errorNumber;
    }
    return 0;
}

// The path inside the served folder: "." for the share's top.
const char* inSource(const char* path) {
    const std::string_view whole(path);
    const std::size_t start = whole.find_first_not_of('/');
    return start == std::string_view::npos ? "." : whole.substr(start).data();
}

int failure(int result) {
    return result < 0 ? -errno : result;
}

void* shareInit(fuse_conn_info* connection, fuse_config* config) {
    // Nothing is cached, so that the kernel asks the share at every use of a name, as a client
    // of a share that changes underneath must.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    config->kernel_cache = 0;
    // A file replaced by a rename while still open goes at once, as on a local file system,
    // rather than being kept under a hidden name until it is closed.
    config->hard_remove = 1;
    // Listings give names only; their attributes are asked for one by one, as lookups.
    connection->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS);
    return nullptr;
}

// The names the endless folder gives: "n" and ten digits, counted from 1.
constexpr int kEndlessNameLength = 11;

bool isEndlessName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (share().endless.empty() || slash == std::string_view::npos) {
        return false;
    }
    const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    return folder == share().endless && name.size() == kEndlessNameLength && name.front() == 'n' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int shareGetattr(const char* path, struct stat* status, fuse_file_info*) {
    if (const int hit = struck(Operation::Lookup, path)) {
        return hit;
    }
    if (isEndlessName(path)) {
        *status = {};
        status->st_mode = S_IFREG | 0644;
        status->st_nlink = 1;
        return 0;
    }
    return failure(fstatat(share().source, inSource(path), status, AT_SYMLINK_NOFOLLOW));
}

int shareAccess(const char* path, int mask) {
    if (const int hit = struck(Operation::Access, path)) {
        return hit;
    }
    return failure(faccessat(share().source, inSource(path), mask, 0));
}

int shareReadlink(const char* path, char* buffer, size_t size) {
    const ssize_t length = readlinkat(share().source, inSource(path), buffer, size - 1);
    if (length < 0) {
        return -errno;
    }
    std::span(buffer, size)[static_cast<std::size_t>(length)] = '\0';
    return 0;
}

int shareOpendir(const char* path, fuse_file_info* file) {
    if (const int hit = struck(Operation::Opendir, path)) {
        return hit;
    }
    const int descriptor = openat(share().source, inSource(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return -errno;
    }
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return -errno;
    }
    file->fh = reinterpret_cast<std::uintptr_t>(directory);
    return 0;
}

// Names without end, as many as the kernel's buffer takes at each call; each entry's offset is
// its number, from which the next call goes on.
int endlessNames(void* buffer, fuse_fill_dir_t fill, off_t offset) {
    struct stat status = {};
    status.st_mode = S_IFREG;
    for (off_t next = offset + 1;; ++next) {
        std::array<char, kEndlessNameLength + 1> name{};
        static_cast<void>(std::snprintf(name.data(), name.size(), "n%010lld", static_cast<long long>(next)));
        status.st_ino = static_cast<ino_t>(next);
        if (fill(buffer, name.data(), &status, next, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            return 0;
        }
    }
}

int shareReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* file,
                 fuse_readdir_flags) {
    if (const int hit = struck(Operation::Readdir, path)) {
        return hit;
    }
    if (path == share().endless) {
        return endlessNames(buffer, fill, offset);
    }
    DIR* directory = reinterpret_cast<DIR*>(file->fh);
    rewinddir(directory);
    while (const dirent* entry = readdir(directory)) {
        struct stat status = {};
        status.st_ino = entry->d_ino;
        status.st_mode = DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
    }
    return 0;
}

int shareReleasedir(const char*, fuse_file_info* file) {
    closedir(reinterpret_cast<DIR*>(file->fh));
    return 0;
}

int shareOpen(const char* path, fuse_file_info* file) {
    if (const int hit = struck(Operation::Open, path)) {
        return hit;
    }
    const int descriptor = openat(share().source, inSource(path), (file->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = static_cast<std::uint64_t>(descriptor);
    return 0;
}

int shareCreate(const char* path, mode_t mode, fuse_file_info* file) {
    if (const int hit = struck(Operation::Create, path)) {
        return hit;
    }
    const int descriptor = openat(share().source, inSource(path), file->flags | O_CREAT | O_CLOEXEC, mode);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = static_cast<std::uint64_t>(descriptor);
    return 0;
}

int shareRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    if (const int hit = struck(Operation::Read, path)) {
        return hit;
    }
    const ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int shareWrite(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    if (const int hit = struck(Operation::Write, path)) {
        return hit;
    }
    const ssize_t wrote = pwrite(static_cast<int>(file->fh), buffer, size, offset);
    return wrote < 0 ? -errno : static_cast<int>(wrote);
}

int shareRelease(const char*, fuse_file_info* file) {
    close(static_cast<int>(file->fh));
    return 0;
}

int shareFsync(const char*, int dataOnly, fuse_file_info* file) {
    const int descriptor = static_cast<int>(file->fh);
    return failure(dataOnly != 0 ? fdatasync(descriptor) : fsync(descriptor));
}

int shareTruncate(const char* path, off_t size, fuse_file_info* file) {
    if (file != nullptr) {
        return failure(ftruncate(static_cast<int>(file->fh), size));
    }
    const int descriptor = openat(share().source, inSource(path), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return -errno;
    }
    const int result = failure(ftruncate(descriptor, size));
    close(descriptor);
    return result;
}

int shareUnlink(const char* path) {
    return failure(unlinkat(share().source, inSource(path), 0));
}

int shareMkdir(const char* path, mode_t mode) {
    return failure(mkdirat(share().source, inSource(path), mode));
}

int shareRmdir(const char* path) {
    return failure(unlinkat(share().source, inSource(path), AT_REMOVEDIR));
}

int shareRename(const char* from, const char* to, unsigned int flags) {
    return failure(renameat2(share().source, inSource(from), share().source, inSource(to), flags));
}

int shareChmod(const char* path, mode_t mode, fuse_file_info* file) {
    if (file != nullptr) {
        return failure(fchmod(static_cast<int>(file->fh), mode));
    }
    return failure(fchmodat(share().source, inSource(path), mode, 0));
}

int shareChown(const char* path, uid_t owner, gid_t group, fuse_file_info* file) {
    if (file != nullptr) {
        return failure(fchown(static_cast<int>(file->fh), owner, group));
    }
    return failure(fchownat(share().source, inSource(path), owner, group, AT_SYMLINK_NOFOLLOW));
}

int shareUtimens(const char* path, const timespec times[2], fuse_file_info*) {
    return failure(utimensat(share().source, inSource(path), times, AT_SYMLINK_NOFOLLOW));
}

int shareStatfs(const char*, struct statvfs* status) {
    return failure(fstatvfs(share().source, status));
}

// Answered as the rules say; a lock a rule lets through is granted and not kept.
int shareLock(const char* path, fuse_file_info*, int, struct flock* lock) {
    if (lock->l_type == F_UNLCK) {
        return 0;
    }
    return struck(Operation::Lock, path);
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = shareInit;
    ops.getattr = shareGetattr;
    // Without an access operation the kernel stops asking after the first time; with one, it
    // asks at every change into a folder of the share, as a network file system's client does.
    if (hasRuleFor(Operation::Access) || hasRuleFor(Operation::Any)) {
        ops.access = shareAccess;
    }
    ops.readlink = shareReadlink;
    ops.opendir = shareOpendir;
    ops.readdir = shareReaddir;
    ops.releasedir = shareReleasedir;
    ops.open = shareOpen;
    ops.create = shareCreate;
    ops.read = shareRead;
    ops.write = shareWrite;
    ops.release = shareRelease;
    ops.fsync = shareFsync;
    ops.truncate = shareTruncate;
    ops.unlink = shareUnlink;
    ops.mkdir = shareMkdir;
    ops.rmdir = shareRmdir;
    ops.rename = shareRename;
    ops.chmod = shareChmod;
    ops.chown = shareChown;
    ops.utimens = shareUtimens;
    ops.statfs = shareStatfs;
    if (hasRuleFor(Operation::Lock) || hasRuleFor(Operation::Any)) {
        ops.lock = shareLock;
    }
    return ops;
}

int usage() {
    static_cast<void>(std::fputs(
        "usage: flaky_share [--fail OP:PATH:FROM:ACTION]... [--log FILE] [--type NAME] [--fsname NAME]\n"
        "                   [--endless PATH] SOURCE MOUNTPOINT\n",
        stderr));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    const std::vector<std::string> all(arguments.begin(), arguments.end());
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < all.size(); ++i) {
        const std::string& argument = all[i];
        const bool takesValue = argument == "--fail" || argument == "--log" || argument == "--type" ||
                                argument == "--fsname" || argument == "--endless";
        if (takesValue && i + 1 < all.size()) {
            const std::string& value = all[++i];
            if (argument == "--type" || argument == "--fsname") {
                // A comma would end the mount option; "=" has no place in a type.
                if (value.empty() || value.find(',') != std::string::npos ||
                    (argument == "--type" && value.find('=') != std::string::npos)) {
                    return usage();
                }
                (argument == "--type" ? share().type : share().fsname) = value;
                continue;
            }
            if (argument == "--endless") {
                share().endless = value;
                continue;
            }
            if (argument == "--log") {
                share().log = std::fopen(value.c_str(), "ae");
                if (share().log == nullptr) {
                    std::perror(value.c_str());
                    return 1;
                }
                continue;
            }
            auto rule = ruleOf(value);
            if (!rule) {
                static_cast<void>(std::fprintf(stderr, "flaky_share: not a rule: %s\n", value.c_str()));
                return usage();
            }
            share().rules.push_back(std::move(*rule));
        } else if (argument.starts_with("-")) {
            return usage();
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.size() != 2) {
        return usage();
    }
    share().source = open(operands[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (share().source < 0) {
        std::perror(operands[0].c_str());
        return 1;
    }
    // A share left behind by a test that ended without stopping it would answer nobody.
    static_cast<void>(prctl(PR_SET_PDEATHSIG, SIGTERM));
    // Foreground, one thread: the rules count operations in the order they come.
    std::string program = all.front();
    std::string foreground = "-f";
    std::string singleThread = "-s";
    std::string options = "-o";
    std::string optionValues = "fsname=" + share().fsname + ",subtype=" + share().type;
    std::string mountPoint = operands[1];
    std::vector<char*> fuseArguments{program.data(), foreground.data(),   singleThread.data(),
                                     options.data(), optionValues.data(), mountPoint.data(),
                                     nullptr};
    const fuse_operations ops = operations();
    return fuse_main(static_cast<int>(fuseArguments.size()) - 1, fuseArguments.data(), &ops, nullptr) == 0
               ? 0
               : 1;
}
