// Feeds arbitrary bytes to the program file reader as a whole program file, at the usual icon
// size and at 48 x 48 on an 8-bit screen. Every sanitizer report, leak or escaping exception is
// a finding; the reader itself raises nothing.

#include "icons/ProgramIconExtractor.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {
void extractAt(std::span<const std::byte> bytes, quillbeck::platform::Size iconSize, int depth) {
    quillbeck::platform::ScopedScreenFacts screen(iconSize, depth);
    const quillbeck::platform::IconHandle icon =
        quillbeck::extractProgramIcon(quillbeck::MemoryByteSource(bytes));
    if (icon != quillbeck::platform::kNoIcon) {
        const quillbeck::platform::IconImage* image = quillbeck::platform::iconImage(icon);
        if (image == nullptr || image->color.width() != iconSize.width ||
            image->mask.height() != iconSize.height) {
            __builtin_trap();  // an icon not of the system icon size
        }
    }
    quillbeck::platform::destroyIcon(icon);
    if (quillbeck::platform::liveIconCount() != 0) {
        __builtin_trap();  // an icon made on the way was left behind
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    extractAt(bytes, {32, 32}, 32);
    extractAt(bytes, {48, 48}, 8);
    return 0;
}
