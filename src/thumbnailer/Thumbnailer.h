#pragma once

#include "preview/ByteSource.h"
#include "thumbnailer/ConfinedWork.h"
#include "thumbnailer/ThumbnailerArguments.h"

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

// Where the work on the input runs: in a confined child process, as the program does, or in this
// process, unconfined, as the tests of the decoding itself do.
enum class Confine { No, InChild };

// The PNG thumbnail of the input read from `source`, or the line that says why there is none.
WorkResult makeThumbnailImage(const ByteSource& source, const ThumbnailRequest& request);

// The same, made in a confined child process (ConfinedWork.h) that can read `inputDescriptor`,
// the file `source` reads if any, and nothing else, within `seconds`.
WorkResult makeThumbnailImageConfined(const ByteSource& source, const ThumbnailRequest& request,
                                      int inputDescriptor, unsigned seconds = kThumbnailTimeLimitSeconds);

// The whole run for the arguments after the program's name: checks them, opens the input, then
// the output, and writes the output only once its image is whole. Nothing at the output's path
// changes before the arguments are right and the input is open; a run that fails after that
// leaves an output that was there empty and makes none.
ThumbnailerOutcome runThumbnailer(std::span<const std::string> arguments, Confine confine = Confine::No);

}  // namespace quillbeck
