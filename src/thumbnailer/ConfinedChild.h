#pragma once

#include "thumbnailer/Confinement.h"
#include "thumbnailer/Thumbnailer.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quillbeck {

// How the confined work ended: the outcome it gave back, or, when it gave none (it crashed, or
// could not be started), one line that says how it ended.
struct ConfinedEnd {
    std::optional<ThumbnailerOutcome> outcome;
    std::string howItEnded;
};

// Runs `work` in a child process that first confines itself to `files` (their `report` is set
// here) and gives its outcome back through a pipe; this process only waits. `running` is told the
// child's process id before the wait, and 0 once it is over, so that a time limit can stop it.
ConfinedEnd runConfined(ConfinedFiles files, const std::function<ThumbnailerOutcome()>& work,
                        void (*running)(pid_t child));

}  // namespace quillbeck
