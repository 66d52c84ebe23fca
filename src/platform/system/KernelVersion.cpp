/*
 * Answers a version query with the first two numbers of the kernel's release text. GetVersionExA()
 * checks the record's size, takes the text from runningRelease() and has parseKernelRelease()
 * split it. A release set by ScopedKernelRelease sits in one process-wide slot and takes the place
 * of uname's answer.
 */
#include "platform/system/KernelVersion.h"

#include <charconv>
#include <sys/utsname.h>

namespace quillbeck::platform {

namespace {
std::optional<std::string>& releaseOverride() {
    static std::optional<std::string> release;
    return release;
}

std::optional<std::string> runningRelease() {
    if (releaseOverride()) {
        return releaseOverride();
    }
    utsname names{};
    if (uname(&names) != 0) {
        return std::nullopt;
    }
    return std::string(names.release);
}

// Reads the number at the front of `text` and moves past it; 0 when there is none or it is
// too large for the record's field.
std::uint32_t takeNumber(std::string_view& text) {
    std::uint32_t value = 0;
    // Reading stops at the first non-digit: "6.1.0-18-amd64" gives 6 and leaves ".1.0-18-amd64".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    std::size_t digits = static_cast<std::size_t>(end - text.data());
    if (error == std::errc::result_out_of_range) {
        // All digits of an oversized number are passed over, so "99999999999.4" still yields minor
        // 4, with major 0.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            ++digits;
        }
        value = 0;
    }
    text.remove_prefix(digits);
    return value;
}
}  // namespace

KernelVersion parseKernelRelease(std::string_view release) {
    KernelVersion version;
    version.major = takeNumber(release);
    // Without a dot directly after the first number the minor stays 0, as for "6-rc1".
    if (!release.empty() && release.front() == '.') {
        release.remove_prefix(1);
        version.minor = takeNumber(release);
    }
    return version;
}

bool GetVersionExA(OSVERSIONINFOA& info) {
    if (info.dwOSVersionInfoSize != kVersionInfoSize && info.dwOSVersionInfoSize != kVersionInfoExSize) {
        return false;
    }
    const std::optional<std::string> release = runningRelease();
    if (!release) {
        return false;
    }
    const KernelVersion version = parseKernelRelease(*release);
    info.dwMajorVersion = version.major;
    info.dwMinorVersion = version.minor;
    return true;
}

// Saving the earlier override lets these objects nest, provided they end in reverse order.
ScopedKernelRelease::ScopedKernelRelease(std::string release) : previous_(releaseOverride()) {
    releaseOverride() = std::move(release);
}

ScopedKernelRelease::~ScopedKernelRelease() {
    releaseOverride() = previous_;
}

}  // namespace quillbeck::platform
