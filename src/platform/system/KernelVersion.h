#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbeck::platform {

// The version record the program asks the system to fill. Only the fields it uses are here;
// the size field must hold the size the record has on the original platform.
struct OSVERSIONINFOA {
    std::uint32_t dwOSVersionInfoSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
};
inline constexpr std::uint32_t kVersionInfoSize = 148;
inline constexpr std::uint32_t kVersionInfoExSize = 156;

// Fills the major and minor numbers with the first two numbers of the running kernel's
// release (uname: 6.1.0-18-amd64 gives 6 and 1). False, and nothing filled, when the size
// field is not one the system knows or the release cannot be read.
bool GetVersionExA(OSVERSIONINFOA& info);

struct KernelVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    friend bool operator==(const KernelVersion&, const KernelVersion&) = default;
};

// The first two numbers of a release text; a missing or unreadable number counts as 0.
KernelVersion parseKernelRelease(std::string_view release);

// Makes the layer report the given release instead of the running kernel's while it lives;
// for tests.
class ScopedKernelRelease {
public:
    explicit ScopedKernelRelease(std::string release);
    ~ScopedKernelRelease();
    ScopedKernelRelease(const ScopedKernelRelease&) = delete;
    ScopedKernelRelease& operator=(const ScopedKernelRelease&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace quillbeck::platform
