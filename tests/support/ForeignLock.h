#pragma once

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillbeck::testing {

// Another program holding a file: an open file description of its own, with a lock on the
// whole file, shared (F_RDLCK, as a reader) or exclusive (F_WRLCK, as a writer). Such locks
// belong to the open file, not to the process, so they conflict with the program's own opens
// in this process as another program's would.
class ForeignLock {
public:
    ForeignLock(const std::filesystem::path& file, int lockType)
        : descriptor_(::open(file.c_str(), (lockType == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC)) {
        struct flock lock = {};
        lock.l_type = static_cast<short>(lockType);
        lock.l_whence = SEEK_SET;
        locked_ = descriptor_ >= 0 && ::fcntl(descriptor_, F_OFD_SETLK, &lock) == 0;
    }
    ~ForeignLock() { release(); }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    // Whether the lock is held; a test that needs it asserts this first.
    bool locked() const { return locked_; }

    // Lets the file go, as the other program ending would.
    void release() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
        locked_ = false;
    }

private:
    int descriptor_;
    bool locked_ = false;
};

}  // namespace quillbeck::testing
