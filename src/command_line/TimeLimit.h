#pragma once

#include "icons/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeck {

// No input takes this long with bounded reads: a run still going is stopped.
inline constexpr unsigned kRunTimeLimitSeconds = 10;

// The time limit of a run that confines itself: once confined, a run can neither block the alarm
// nor take it back, so the limit holds even for a decoder that a crafted file has taken over. A
// call the kernel does not let a signal cut short (a read from a share that stopped answering)
// holds the stop back until it returns.

// From now on, a run still going after `seconds` is stopped: it writes one line on stderr and
// exits with `exitCode`, emptying the output it is writing if there is one (OutputAtTimeLimit).
// The line is "PROGRAM: INPUT: the file did not answer within N s" where the run was waiting for
// the input (AwaitingInput), else "PROGRAM: INPUT: stopped after N s". The alarm is taken even
// where the process started with it blocked or ignored, as a parent's signal mask is inherited.
void armRunTimeLimit(unsigned seconds, std::string_view program, const std::string& inputName, int exitCode);

// The run is over: no time limit any more. Where the run is confined the alarm cannot be taken
// back; it then finds the run over, exits with 0 and leaves the output as it is.
void disarmRunTimeLimit();

// A run's time limit, armed while it lives.
class ArmedTimeLimit {
public:
    ArmedTimeLimit(unsigned seconds, std::string_view program, const std::string& inputName, int exitCode) {
        armRunTimeLimit(seconds, program, inputName, exitCode);
    }
    ~ArmedTimeLimit() { disarmRunTimeLimit(); }
    ArmedTimeLimit(const ArmedTimeLimit&) = delete;
    ArmedTimeLimit& operator=(const ArmedTimeLimit&) = delete;
};

// While it lives, a stop at the time limit empties this output, so that no part of a file is left
// in it; it goes before the output's handle is closed.
class OutputAtTimeLimit {
public:
    explicit OutputAtTimeLimit(int descriptor);
    ~OutputAtTimeLimit();
    OutputAtTimeLimit(const OutputAtTimeLimit&) = delete;
    OutputAtTimeLimit& operator=(const OutputAtTimeLimit&) = delete;
};

// While it lives, the whole new file is being written into an output that must be left either as
// it was or whole: the time limit lets the writing end first, and the run then ends as the
// writing does. A write into a file is never cut short by the alarm in any case; where the file
// system holds it, the stop would wait for it too.
class OutputWrittenWhole {
public:
    OutputWrittenWhole();
    ~OutputWrittenWhole();
    OutputWrittenWhole(const OutputWrittenWhole&) = delete;
    OutputWrittenWhole& operator=(const OutputWrittenWhole&) = delete;
};

// While it lives, the run waits for its input to be opened or read: a stop at the time limit says
// that the file did not answer, not that the work took too long.
class AwaitingInput {
public:
    AwaitingInput();
    ~AwaitingInput();
    AwaitingInput(const AwaitingInput&) = delete;
    AwaitingInput& operator=(const AwaitingInput&) = delete;
};

// The input file at `path`, opened AwaitingInput; nothing where it cannot be opened, with `error`
// the errno value that says why.
std::optional<FileByteSource> openInputUnderTimeLimit(const std::string& path, int* error);

// The input file read through `source`, each read AwaitingInput.
class InputUnderTimeLimit final : public ByteSource {
public:
    explicit InputUnderTimeLimit(const ByteSource& source) : source_(source) {}
    std::uint64_t size() const override { return source_.size(); }
    std::optional<std::vector<std::byte>> read(std::uint64_t offset, std::size_t count) const override {
        const AwaitingInput awaiting;
        return source_.read(offset, count);
    }

private:
    const ByteSource& source_;
};

}  // namespace quillbeck
