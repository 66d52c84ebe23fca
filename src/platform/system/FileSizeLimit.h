#pragma once

namespace quillbeck::platform {

// Lets a write that goes past the process's file size limit (ulimit -f) fail with EFBIG, as one
// that meets a full disk fails, instead of ending the process with SIGXFSZ: the program then
// reports the failed save and keeps running. Once, at the start, before anything is written.
void failWritesPastFileSizeLimit();

}  // namespace quillbeck::platform
