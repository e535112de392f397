// zero, zero-multiturn, reset-factory, reset-status: the window's buttons, their sequences
// run by the session as they are, then what the next poll cycle reports.
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/results.h"

namespace ts::cli {

namespace {

/// Says why the command ends early and gives its exit code: lost or interrupted.
int endedEarly(CliSession& cli, CliPlatform& platform) {
    if (cli.interrupted()) {
        platform.err << "turnscope-cli: interrupted; what the encoder did is not known\n"
                     << std::flush;
    } else {
        cli.reportLost();
    }
    return kExitLost;
}

}  // namespace

int runMaintenance(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (!cli.search()) return kExitNotFound;
    const protocol::Identification& id = cli.identification();
    std::ostream& err = platform.err;

    switch (request.command) {
        case Command::Zero: {
            // The sequence goes by the error bit of the last position read, as in the window,
            // where the position is on show before the click: wait for the first reply.
            cli.waitFor([&] { return cli.replies() > 0 || !cli.connectionHeld(); },
                        2 * request.intervalMs + 1000);
            if (cli.interrupted() || !cli.connectionHeld() || cli.replies() == 0) {
                return endedEarly(cli, platform);
            }
            if (cli.session().state().Encoder_Error) {
                err << "turnscope-cli: \"Set zero here\" refused: the encoder reports an error\n"
                    << std::flush;
                return kExitFailed;
            }
            cli.run([](EncoderSession& s) { s.btnSTzeroClick(); });
            break;
        }
        case Command::ZeroMultiturn:
            if (id.params.Multiturn != 1) {
                err << "turnscope-cli: a single-turn encoder has no multiturn counter to zero\n"
                    << std::flush;
                return kExitFailed;
            }
            cli.run([](EncoderSession& s) { s.btnMTzeroClick(); });
            break;
        case Command::ResetFactory:
            cli.run([](EncoderSession& s) { s.btnResetFactoryClick(); });
            break;
        case Command::ResetStatus:
            if (!id.newFirmwareControls) {
                err << "turnscope-cli: firmware " << firmwareText(id)
                    << " keeps no persistent status to reset\n"
                    << std::flush;
                return kExitFailed;
            }
            cli.run([](EncoderSession& s) { s.btnResetPersistentStatusClick(); });
            break;
        default:
            return kExitUsage;
    }
    if (cli.interrupted() || !cli.connectionHeld()) return endedEarly(cli, platform);

    const std::optional<CycleRow> row = cli.nextCycle();
    if (!row) return endedEarly(cli, platform);
    ResultWriter writer(platform.out, request.format, cycleColumns(false), TextLayout::Lines,
                        platform.decimalPoint);
    if (!writer.write(cycleValues(*row, false))) return kExitFailed;

    const bool multiturn = id.params.Multiturn == 1;
    if (request.command == Command::Zero &&
        (row->Encoder_Error || row->ST_value != 0 || (multiturn && row->MT_value != 0))) {
        err << "turnscope-cli: the position reads " << row->ST_value << " counts";
        if (multiturn) err << " and " << row->MT_value << " turns";
        err << (row->Encoder_Error ? " with the error bit set" : "") << ", not 0\n" << std::flush;
        return kExitFailed;
    }
    if (request.command == Command::ZeroMultiturn && row->MT_value != 0) {
        err << "turnscope-cli: the multiturn counter reads " << row->MT_value << ", not 0\n"
            << std::flush;
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace ts::cli
