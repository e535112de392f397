#pragma once

#include <QCommandLineParser>
#include <string>
#include <vector>

namespace ts {

/// The program's options. Without any, it searches the system's ports as always.
struct CommandLine {
    std::vector<std::string> ports;    ///< --port PATH, searched first in the order given
    bool simulate = false;             ///< --simulate: serve a simulated encoder in-process
    std::vector<std::string> simArgs;  ///< the simulated encoder's options, in the order given
    bool help = false;
    bool version = false;
    std::string error;  ///< non-empty when the options cannot be used
};

/// Parses the arguments after the program name, once the application has taken the window
/// system's own options (-platform, -style, ...) out of them.
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// Whether the arguments ask for --help or --version, read before the application (and its
/// window system) is started, so that both work without a display. Other options do not
/// matter here, the window system's own included.
CommandLine helpOrVersion(const std::vector<std::string>& args);

/// The usage text: every option, the simulated encoder's included.
std::string commandLineHelp();

}  // namespace ts
