#pragma once

#include <string>
#include <string_view>

namespace quillbeck {

// The time limit of a run that confines itself: once confined, a run can neither block the alarm
// nor take it back, so the limit holds even for a decoder that a crafted file has taken over.

// From now on, a run still going after `seconds` is stopped: it writes one line on stderr,
// "PROGRAM: INPUT: stopped after N s", and exits with `exitCode`, emptying the output it is
// writing if there is one (OutputAtTimeLimit).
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

}  // namespace quillbeck
