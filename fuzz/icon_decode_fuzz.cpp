// Feeds arbitrary bytes to the icon object as the bytes of an icon file and asks for its icon,
// at the usual icon size on a true-colour screen and at 48 x 48 on an 8-bit one. The program's
// own exceptions are expected; anything else, and every sanitizer report, is a finding.

#include "IconObjectCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const std::byte*>(data);
    const std::vector<std::byte> bytes(begin, begin + size);
    quillbeck::fuzzing::loadAndAskForTheIcon([&](quillbeck::TIcon& icon) { icon.loadFromBytes(bytes); });
    return 0;
}
