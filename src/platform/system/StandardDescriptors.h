#pragma once

namespace quillbeck::platform {

// Descriptors 0, 1 and 2 that the process was started without are opened on /dev/null, so that
// the next file it opens does not take their place and receive what is written to standard
// output or error. Gives false when one was missing and could not be filled.
bool fillMissingStandardDescriptors() noexcept;

}  // namespace quillbeck::platform
