#include "app/command_line.h"

namespace ts {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--port") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                cl.error = "--port needs a device path";
                return cl;
            }
            cl.ports.push_back(args[++i]);
        } else if (a.rfind("--port=", 0) == 0) {
            cl.ports.push_back(a.substr(7));
        } else if (a == "--simulate") {
            cl.simulate = true;
        } else if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--version") {
            cl.version = true;
        } else {
            cl.simArgs.push_back(a);
        }
    }
    if (!cl.simulate && !cl.simArgs.empty()) {
        cl.error =
            "unknown option " + cl.simArgs.front() + " (simulated-encoder options need --simulate)";
    }
    return cl;
}

std::string commandLineHelp() {
    return "Usage: turnscope [--port PATH]... [--simulate [simulator options]]\n"
           "\n"
           "Finds a Vemra-2 encoder on the serial ports, polls it and shows its state.\n"
           "\n"
           "  --port PATH   also search this serial device, before the system's ports\n"
           "                (repeatable; searched in the order given)\n"
           "  --simulate    start a simulated encoder on a pseudo-terminal inside the program\n"
           "                and search it first; the simulator's options (see below) apply\n"
           "  --help        show this text\n"
           "  --version     show the program's version\n";
}

}  // namespace ts
