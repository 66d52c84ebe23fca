#pragma once

#include "preview/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillbeck {

// The icon resources of a Windows program or library file, whatever its format: the icon
// groups in the order the file stores them (each in its first language), and the icon images
// by number.
class IconResources {
public:
    virtual ~IconResources() = default;
    virtual std::optional<std::vector<std::byte>> group(std::size_t index) const = 0;
    virtual std::optional<std::vector<std::byte>> icon(std::uint16_t id) const = 0;
};

// No icon image or group is anywhere near this large; a resource stated larger is taken as
// malformed rather than read.
inline constexpr std::size_t kMaxResourceBytes = std::size_t{16} << 20;

// The resources of a PE32 or PE32+ file whose "PE" header starts at `headerOffset`; nothing for
// a malformed file or one without a resource directory.
std::unique_ptr<IconResources> readPeIconResources(const ByteSource& source, std::uint64_t headerOffset);
// The same for a 16-bit "NE" file.
std::unique_ptr<IconResources> readNeIconResources(const ByteSource& source, std::uint64_t headerOffset);

}  // namespace quillbeck
