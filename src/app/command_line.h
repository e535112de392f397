#pragma once

#include <string>
#include <vector>

namespace ts {

/// The program's options. Without any, it searches the system's ports as always.
struct CommandLine {
    std::vector<std::string> ports;    ///< --port PATH, searched first in the order given
    bool simulate = false;             ///< --simulate: serve a simulated encoder in-process
    std::vector<std::string> simArgs;  ///< every other option, for the simulated encoder
    bool help = false;
    bool version = false;
    std::string error;  ///< non-empty when the options cannot be used
};

/// Parses the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// Usage text of the program's own options.
std::string commandLineHelp();

}  // namespace ts
