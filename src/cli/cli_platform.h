#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "link/port_catalog.h"
#include "util/clock.h"

namespace ts::cli {

class Interruption;

/// What a command takes from its surroundings: main passes the real pieces, tests fakes
/// (a fake clock and line, string streams).
struct CliPlatform {
    Clock& clock;
    PortCatalog& ports;
    Interruption& interruption;
    std::ostream& out;  ///< results
    std::ostream& err;  ///< messages, progress, summaries
    /// Standard error is a terminal: progress is drawn in place.
    bool errIsTerminal = false;
    /// Where a recording goes without --out (the working folder).
    std::string recordingFolder;
    /// The locale's decimal separator, for text output; CSV and JSON always use ".".
    std::string decimalPoint = ".";
    /// The device path printed for a port; null: the entry's own path.
    std::function<std::string(const PortEntry&)> devicePath = {};
    /// The service log used without --log (the user's own); empty: none is kept.
    std::string serviceLogPath = {};
};

}  // namespace ts::cli
