#pragma once

#include "extractor/ExtractorArguments.h"
#include "extractor/GroupExport.h"
#include "icons/ByteSource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillbeck {

// What the work on an input gives: the output's bytes, or the one line that says why there are
// none (without the program's name).
struct Extraction {
    std::vector<std::byte> bytes;
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// The work on the input read from `source`, as `request` asks: the icon file, the PNG file or the
// list, made whole, or the one line that says why there is none. Reads only through `source`;
// nothing is raised.
Extraction extract(const ByteSource& source, const ExtractRequest& request);

}  // namespace quillbeck
