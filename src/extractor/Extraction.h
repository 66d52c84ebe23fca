#pragma once

#include "extractor/ExtractorArguments.h"
#include "extractor/GroupExport.h"
#include "icons/ByteSource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillbeck {

inline constexpr int kExtracted = 0;
inline constexpr int kExtractFailed = 1;
inline constexpr int kExtractBadArguments = 2;

// What the work on an input gives: the output's bytes, or the one line that says why there are
// none (without the program's name).
struct Extraction {
    std::vector<std::byte> bytes;
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// The work on the input read from `source`, as `request` asks: the icon file, the PNG file or the
// list, handed to `sink` as it is made. Gives the one line that says why it failed, or nothing;
// after a failure, what `sink` took is no whole file. Reads only through `source`; nothing is
// raised.
std::string extract(const ByteSource& source, const ExtractRequest& request, const ByteSink& sink);
// The same, kept whole.
Extraction extract(const ByteSource& source, const ExtractRequest& request);

}  // namespace quillbeck
