#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quillbeck {

// The extensions of the files the window previews, in lower case: an icon file, whose icon is
// loaded from it, and a program and a library, whose first icon is extracted.
inline constexpr std::string_view kIconFileExtension = ".ico";
inline constexpr std::string_view kProgramFileExtension = ".exe";
inline constexpr std::string_view kLibraryFileExtension = ".dll";
inline constexpr std::array<std::string_view, 3> kPreviewedExtensions{
    kIconFileExtension, kProgramFileExtension, kLibraryFileExtension};

// Whether the window previews a file of the extension (lower-cased, period included).
bool isPreviewed(std::string_view extension);

// The previewed extensions as a sentence names them: ".ico, .exe and .dll".
std::string previewedExtensionsText();

// The extension of a path, period included: from the last period that stands after the last
// "/", counted in whole characters so that a byte inside a double-byte character is never
// taken for one; empty when there is none.
std::string extensionOf(std::string_view path);

}  // namespace quillbeck
