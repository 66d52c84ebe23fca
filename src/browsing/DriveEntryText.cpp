#include "browsing/DriveEntryText.h"

#include "platform/text/Text.h"

namespace quillbeck {

namespace {

// The formats keep the shape of a drive letter's entry, with the mount point in its place.
std::string withVolume(const std::string& mountPoint, const std::string& volume) {
    return mountPoint + ": " + volume;  // "%s: %s"
}

std::string bracketed(const std::string& label) {
    return "[" + label + "]";  // "[%s]"
}

}  // namespace

std::string driveEntryText(const platform::Drive& drive) {
    switch (drive.kind) {
        case platform::DriveKind::Removable:
            return text::lowerCase(drive.mountPoint + ":");
        case platform::DriveKind::Network:
            return text::lowerCase(withVolume(
                drive.mountPoint, drive.remoteName.empty() ? bracketed(drive.label) : drive.remoteName));
        default:
            return text::lowerCase(withVolume(drive.mountPoint, bracketed(drive.label)));
    }
}

}  // namespace quillbeck
