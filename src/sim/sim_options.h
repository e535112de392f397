#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace ts::sim {

/// The outcome of reading simulator options: a configuration, a request for help, or
/// the text of the first error.
struct SimOptionsResult {
    std::optional<SimConfig> config;  ///< set when the options were all understood
    bool help = false;                ///< --help or -h was given (config is then unset)
    bool version = false;             ///< --version or -v was given (config is then unset)
    std::string error;                ///< why the options were refused

    bool ok() const { return config.has_value(); }
    /// --help or --version: the program answers that and does nothing else.
    bool asked() const { return help || version; }
};

/// Reads simulator options ("--name value" or "--name=value"), starting from the
/// defaults of SimConfig. Unknown options, missing or malformed values and values out
/// of range are refused with a message that names the option.
SimOptionsResult parseSimOptions(const std::vector<std::string>& args);

/// The same for a program's argc/argv; argv[0] is skipped.
SimOptionsResult parseSimOptions(int argc, const char* const* argv);

/// One paragraph per option: name, value, meaning and default.
std::string simOptionsHelp();

/// An option as a program that serves the simulated encoder lists it in its own help.
struct SimOptionEntry {
    std::string name;   ///< without the leading "--"
    std::string value;  ///< placeholder of its value; empty for a flag
    std::string help;
};

/// Every option parseSimOptions() takes, in the order of simOptionsHelp().
std::vector<SimOptionEntry> simOptionEntries();

}  // namespace ts::sim
