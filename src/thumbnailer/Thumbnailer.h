#pragma once

#include "icons/ByteSource.h"
#include "thumbnailer/ThumbnailerArguments.h"

#include <cstdint>
#include <span>
#include <string>

namespace quillbeck {

// How a run ended: the exit code, and for a failure the one line that says why.
struct ThumbnailerOutcome {
    int exitCode = 0;
    std::string message;
};

inline constexpr int kThumbnailFailed = 1;
inline constexpr int kBadArguments = 2;

// No input takes this long with bounded reads: a run still going is stopped.
inline constexpr unsigned kThumbnailTimeLimitSeconds = 10;
// The address space a confined run may take. The largest work a real icon asks for, a
// 1024-pixel thumbnail of a 1024-pixel PNG image of noise (a 4 MiB resource), fits in 32 MiB
// with the program's own mappings; this leaves room for four times that.
inline constexpr std::uint64_t kThumbnailMemoryBytes = std::uint64_t{128} << 20;

// Whether a run confines itself once its input and output are open (Confinement.h): the program
// does, for the rest of its life; a test, which goes on after the run, does not.
enum class Confine { No, Self };

// The thumbnail of the input read from `source` written to the request's output, or the failure
// that stopped it with no image left in the output. The output is checked and made ready here
// (OutputFile.h); where the run confines itself, the reading, decoding and writing that
// follow can reach no other file, socket or process, and `sourceDescriptor`, the file `source`
// reads if any, is the only one they may read. A run that cannot confine itself reads nothing.
ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                                  int sourceDescriptor = -1, Confine confine = Confine::No);

// The whole run for the arguments after the program's name: checks them, opens the input, then
// the output, within the time limit. Nothing at the output's path changes before the arguments
// are right and the input is open.
ThumbnailerOutcome runThumbnailer(std::span<const std::string> arguments, Confine confine = Confine::No);

// From now on, a run still going after `seconds` is stopped: it leaves no image in the output,
// writes one line about the input on stderr, and exits with kThumbnailFailed (TimeLimit.h).
void armTimeLimit(unsigned seconds, const std::string& inputName);

}  // namespace quillbeck
