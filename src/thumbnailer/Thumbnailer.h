#pragma once

#include "preview/ByteSource.h"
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

// The thumbnail of the input read from `source` written to the request's output, or the failure
// that stopped it with no image left in the output. The output is opened here; the reading,
// decoding and writing run in a child process that can reach no other file, socket or process
// (Confinement.h), and `sourceDescriptor`, the file `source` reads if any, is the only one it
// may read.
ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                                  int sourceDescriptor = -1);

// The whole run for the arguments after the program's name: reads the input file, writes the
// output, within the time limit.
ThumbnailerOutcome runThumbnailer(std::span<const std::string> arguments);

// From now on, a run still going after `seconds` is stopped: its confined child is killed, it
// leaves no image in the output, writes one line about the input on stderr, and exits with
// kThumbnailFailed.
void armTimeLimit(unsigned seconds, const std::string& inputName, const std::string& outputPath);
// The run is over: no time limit any more.
void disarmTimeLimit();

// The message as one line: control characters, which a file name may hold, become '?'.
std::string oneLine(std::string text);

}  // namespace quillbeck
