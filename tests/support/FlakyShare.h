#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace quillbeck::testing {

// How the share goes wrong, as flaky_share's options say it: each rule as --fail takes it
// ("lookup:/sub:2:EIO"); with a type, the mount table shows it as the file system fuse.<type>
// ("sshfs": an sshfs share); with a source name, the mount's source is that ("/dev/sdz9": a drive
// that FUSE serves); with an endless folder, that folder gives names without end; with a log, each
// operation a rule hits is written there.
struct FlakyShareOptions {
    std::vector<std::string> rules;
    std::string type;
    std::string sourceName;
    std::string endlessFolder;
    std::string log;
};

// A folder served through FUSE by tests/support/flaky_share.cpp at a mount point, going wrong as
// its options say, for as long as the object lives: a network share that goes wrong, without a
// network. It needs root (or fusermount3) and libfuse3; where it cannot mount, mounted() is false
// and whyNot() tells why, for the test to skip with.
class FlakyShare {
public:
    FlakyShare(const std::filesystem::path& source, const std::filesystem::path& mountPoint,
               const std::vector<std::string>& rules, const std::string& type = {})
        : FlakyShare(source, mountPoint, FlakyShareOptions{rules, type, {}, {}, {}}) {}

    FlakyShare(const std::filesystem::path& source, const std::filesystem::path& mountPoint,
               const FlakyShareOptions& options)
        : mountPoint_(mountPoint) {
        const std::string helper = helperPath();
        if (helper.empty()) {
            whyNot_ = "the flaky share helper was not built (no libfuse3)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            whyNot_ = "/dev/fuse cannot be opened here";
            return;
        }
        std::vector<std::string> arguments{helper};
        for (const std::string& rule : options.rules) {
            arguments.insert(arguments.end(), {"--fail", rule});
        }
        const std::pair<const char*, const std::string&> named[] = {{"--type", options.type},
                                                                    {"--fsname", options.sourceName},
                                                                    {"--endless", options.endlessFolder},
                                                                    {"--log", options.log}};
        for (const auto& [option, value] : named) {
            if (!value.empty()) {
                arguments.insert(arguments.end(), {option, value});
            }
        }
        arguments.insert(arguments.end(), {source.native(), mountPoint.native()});
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&helper_, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            helper_ = -1;
            whyNot_ = "the flaky share helper could not be started";
            return;
        }
        awaitMount();
    }
    ~FlakyShare() {
        if (helper_ <= 0) {
            return;
        }
        // Detached, the mount goes once nothing uses it; the helper ends on the signal in any case.
        static_cast<void>(::umount2(mountPoint_.c_str(), MNT_DETACH));
        static_cast<void>(::kill(helper_, SIGTERM));
        int status = 0;
        static_cast<void>(::waitpid(helper_, &status, 0));
    }
    FlakyShare(const FlakyShare&) = delete;
    FlakyShare& operator=(const FlakyShare&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

    static std::string helperPath() {
#ifdef QB_FLAKY_SHARE
        return QB_FLAKY_SHARE;
#else
        return {};
#endif
    }

private:
    // Until the mount table holds the mount point, or the helper has given up. The table is read
    // rather than the mount point looked at: a share whose rules hold every call would hold that
    // look too.
    void awaitMount() {
        constexpr int kTries = 400;
        constexpr auto kPause = std::chrono::milliseconds(25);
        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (inMountTable()) {
                mounted_ = true;
                return;
            }
            int status = 0;
            if (::waitpid(helper_, &status, WNOHANG) == helper_) {
                helper_ = -1;
                whyNot_ = "the flaky share could not be mounted (not root?)";
                return;
            }
            std::this_thread::sleep_for(kPause);
        }
        whyNot_ = "the flaky share did not come up";
    }

    // The mount table names a mount point as its fifth field, with a space written as \040.
    bool inMountTable() const {
        std::string escaped;
        for (const char c : mountPoint_.native()) {
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        }
        std::ifstream table("/proc/self/mountinfo");
        const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
        return text.find(" " + escaped + " ") != std::string::npos;
    }

    std::filesystem::path mountPoint_;
    pid_t helper_ = -1;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace quillbeck::testing
