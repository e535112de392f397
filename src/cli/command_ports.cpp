// ports: the ports a search tries, in its order, without opening any.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/results.h"

namespace ts::cli {

int runPorts(const CliRequest& request, CliPlatform& platform) {
    ResultWriter writer(platform.out, request.format, portColumns(), TextLayout::Plain,
                        platform.decimalPoint);
    for (const PortEntry& entry : platform.ports.entries()) {
        // The entry's text is the port's name, two spaces and the driver's tag.
        const std::size_t gap = entry.text.find("  ");
        const std::string tag = gap == std::string::npos ? "" : entry.text.substr(gap + 2);
        const std::string path = platform.devicePath ? platform.devicePath(entry) : entry.path;
        if (!writer.write({path, tag})) return kExitFailed;
    }
    return writer.finish() ? kExitOk : kExitFailed;
}

constinit const CommandSpec kPortsCommand{
    .command = Command::Ports,
    .word = "ports",
    .run = runPorts,
};

}  // namespace ts::cli
