#pragma once

#include <array>
#include <cstdint>

namespace quillbeck {

// The marks that say what a file or an image is, read as little-endian numbers, and the numbers
// of the resource types that hold icons.

inline constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
inline constexpr std::uint16_t kNeSignature = 0x454E;      // "NE"
inline constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
// The first two bytes of the "PE" signature, enough to tell it from "NE".
inline constexpr std::uint16_t kPeSignatureStart = 0x4550;
inline constexpr std::uint16_t kPe32Magic = 0x10B;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;

inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline constexpr std::uint32_t kIconResourceType = 3;
inline constexpr std::uint32_t kGroupIconResourceType = 14;
inline constexpr std::uint32_t kCursorResourceType = 1;
inline constexpr std::uint32_t kGroupCursorResourceType = 12;

// The header's type in an icon file: 0 stands for the system's standard application icon, 1 for
// an icon file.
inline constexpr std::uint16_t kStandardIconFileType = 0;
inline constexpr std::uint16_t kIconFileType = 1;
inline constexpr std::uint16_t kCursorFileType = 2;

// An animated cursor is a RIFF file of the form "ACON"; its frames are icon or cursor files.
inline constexpr std::uint32_t kRiffSignature = 0x46464952;       // "RIFF"
inline constexpr std::uint32_t kAnimatedCursorForm = 0x4E4F4341;  // "ACON"

}  // namespace quillbeck
