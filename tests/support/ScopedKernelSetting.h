#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace quillbeck::testing {

// Sets one kernel setting under /proc/sys ("fs/protected_symlinks") while it lives, then puts
// back what it was: a protection that a desktop has on, which a test machine may not. Needs
// root; where the setting cannot be written, applied() is false and nothing changed.
class ScopedKernelSetting {
public:
    ScopedKernelSetting(const std::string& name, const std::string& value) : path_("/proc/sys/" + name) {
        std::string previous;
        if (std::ifstream in(path_); !(in >> previous)) {
            return;
        }
        if (write(value)) {
            previous_ = std::move(previous);
        }
    }
    ~ScopedKernelSetting() {
        if (previous_) {
            static_cast<void>(write(*previous_));
        }
    }
    ScopedKernelSetting(const ScopedKernelSetting&) = delete;
    ScopedKernelSetting& operator=(const ScopedKernelSetting&) = delete;

    bool applied() const { return previous_.has_value(); }

private:
    bool write(const std::string& value) const {
        std::ofstream out(path_);
        out << value << '\n';
        out.close();
        return !out.fail();
    }

    std::string path_;
    std::optional<std::string> previous_;
};

}  // namespace quillbeck::testing
