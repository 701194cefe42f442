// The grab tool's error for bad input and failed runner calls: one line for the user, then exit code 1.
// Parsing errors and interrupts have exit codes of their own, decided in main.
#pragma once

#include <stdexcept>
#include <string>

namespace OrvaneGrab {

/// A problem the user can act on (an unknown camera, an unreadable file, a runner's negative result).
/// `what()` is one line naming the problem, without the program's name.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace OrvaneGrab
