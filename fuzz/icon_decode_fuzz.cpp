// Feeds arbitrary bytes to the icon object as the bytes of an icon file and asks for its icon,
// at the usual icon size on a true-colour screen and at 48 x 48 on an 8-bit one. The program's
// own exceptions are expected; anything else, and every sanitizer report, is a finding.

#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"
#include "preview/TIcon.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
void decodeAt(const std::vector<std::byte>& bytes, quillbeck::platform::Size iconSize, int depth) {
    quillbeck::platform::ScopedScreenFacts screen(iconSize, depth);
    const std::size_t iconsBefore = quillbeck::platform::liveIconCount();
    {
        quillbeck::TIcon icon;
        try {
            icon.loadFromBytes(bytes);
            icon.handle();
            (void)icon.width();
            (void)icon.height();
        } catch (const quillbeck::Exception&) {
        }
    }
    if (quillbeck::platform::liveIconCount() != iconsBefore) {
        __builtin_trap();  // the icon object left an icon behind
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const std::byte*>(data);
    const std::vector<std::byte> bytes(begin, begin + size);
    decodeAt(bytes, {32, 32}, 32);
    decodeAt(bytes, {48, 48}, 8);
    return 0;
}
