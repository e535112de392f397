// identify: the search, and what the encoder told about itself.
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/results.h"

namespace ts::cli {

// Any exit other than kExitOk from the encoder search is returned unchanged. Only a found encoder
// gets its port, baud rate and identification written, as one record in the asked format, and a
// failed write gives kExitFailed.
int runIdentify(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;
    ResultWriter writer(platform.out, request.format, identificationColumns(), TextLayout::Lines,
                        platform.decimalPoint);
    const bool shown =
        writer.write(identificationValues(cli.port(), cli.baud(), cli.identification()));
    return shown ? kExitOk : kExitFailed;
}

constinit const CommandSpec kIdentifyCommand{
    .command = Command::Identify,
    .word = "identify",
    .talksToEncoder = true,
    .run = runIdentify,
};

}  // namespace ts::cli
