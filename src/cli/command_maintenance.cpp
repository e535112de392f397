// zero, zero-multiturn, reset-factory, reset-status: the window's buttons, their sequences
// run by the session as they are, bound to the encoder found, then what the next poll cycle
// reports.
#include <cstdlib>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/option_reader.h"
#include "cli/results.h"
#include "session/zero_check.h"

namespace ts::cli {

namespace {

/// What a sequence that began reports when the program was asked to end while it ran: it
/// ran to its end first, so the encoder has all of it.
void reportFinishedAfterInterrupt(const ChangeReport& change, CliPlatform& platform) {
    platform.err << "turnscope-cli: interrupted; the sequence had begun and was finished first: "
                 << change.framesSent << (change.framesSent == 1 ? " frame" : " frames")
                 << " sent, none left out\n"
                 << std::flush;
}

}  // namespace

int runMaintenance(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;
    const CommandTarget target = cli.target();
    const bool multiturn = cli.identification().params.multiturn == 1;
    std::ostream& err = platform.err;

    // As in the window, where the position and the status are on show before the click: "Set
    // zero here" goes by the error bit of the last position read, and the service log keeps
    // the state the encoder was in as a poll cycle shows it (what `read` prints).
    // Interrupted before the sequence begins, nothing of it is sent.
    if (!cli.nextCycle() || cli.interrupted()) return cli.endedEarly();
    switch (request.command) {
        case Command::Zero:
            cli.run([&](EncoderSession& s) { s.zeroHere(target); });
            break;
        case Command::ZeroMultiturn:
            // The window hides the button for a single-turn encoder.
            if (!multiturn) {
                err << "turnscope-cli: a single-turn encoder has no multiturn counter to zero\n"
                    << std::flush;
                return kExitFailed;
            }
            cli.run([&](EncoderSession& s) { s.zeroMultiturn(target); });
            break;
        case Command::ResetFactory:
            cli.run([&](EncoderSession& s) { s.resetFactory(target); });
            break;
        case Command::ResetStatus:
            cli.run([&](EncoderSession& s) { s.resetPersistentStatus(target); });
            break;
        default:
            return kExitUsage;
    }

    const std::optional<ChangeReport>& change = cli.lastChange();
    if (!change) return kExitFailed;  // an error, printed as it happened
    switch (change->result) {
        case ChangeResult::Done:
            break;
        case ChangeResult::Refused:
            err << "turnscope-cli: \"" << actionCaption(change->action)
                << "\" refused: " << change->reason << '\n'
                << std::flush;
            return kExitFailed;
        case ChangeResult::NothingSent:  // the session said why
        case ChangeResult::ConnectionLost:
        case ChangeResult::Interrupted:
            return cli.endedEarly();
        case ChangeResult::Error:
            return kExitFailed;
    }
    if (change->stopRequested) {
        reportFinishedAfterInterrupt(*change, platform);
        return kExitLost;
    }
    if (!cli.connectionHeld()) return cli.endedAfterChange();

    const std::optional<CycleRow> row = cli.nextCycle();
    if (!row) return cli.endedAfterChange();
    const std::string& serial = target.encoder.serialNumber;
    std::optional<ZeroCheck> check;
    if (request.command == Command::Zero) {
        check = checkZero(*row, multiturn, request.toleranceCounts);
    }
    ResultWriter writer(
        platform.out, request.format,
        check ? zeroColumns(request.format) : namingEncoder(cycleColumns(false), request.format),
        TextLayout::Lines, platform.decimalPoint);
    const bool shown =
        writer.write(check ? zeroValues(*row, request.format, serial, check->residual)
                           : namingEncoder(cycleValues(*row, false), request.format, serial));
    if (!shown) return kExitFailed;

    if (check && check->verdict != ZeroVerdict::AtZero) {
        err << "turnscope-cli: "
            << zeroCheckText(*check, *row, multiturn, request.toleranceCounts, change->zeroTakenAt)
            << '\n'
            << std::flush;
        return kExitFailed;
    }
    if (request.command == Command::ZeroMultiturn && row->turnCount != 0) {
        err << "turnscope-cli: the multiturn counter reads " << row->turnCount << ", not 0\n"
            << std::flush;
        return kExitFailed;
    }
    return kExitOk;
}

namespace {

constexpr std::string_view kZeroOptions[] = {commission::settings::kZeroTolerance.option};

std::string readZeroOptions(const OptionReader& options, CliRequest& r) {
    return options.setting(commission::settings::kZeroTolerance, r.toleranceCounts);
}

}  // namespace

constinit const CommandSpec kZeroCommand{
    .command = Command::Zero,
    .word = "zero",
    .talksToEncoder = true,
    .polls = true,
    .changesEncoder = true,
    .own = kZeroOptions,
    .read = readZeroOptions,
    .run = runMaintenance,
};

constinit const CommandSpec kZeroMultiturnCommand{
    .command = Command::ZeroMultiturn,
    .word = "zero-multiturn",
    .talksToEncoder = true,
    .polls = true,
    .changesEncoder = true,
    .run = runMaintenance,
};

constinit const CommandSpec kResetFactoryCommand{
    .command = Command::ResetFactory,
    .word = "reset-factory",
    .talksToEncoder = true,
    .polls = true,
    .changesEncoder = true,
    .run = runMaintenance,
};

constinit const CommandSpec kResetStatusCommand{
    .command = Command::ResetStatus,
    .word = "reset-status",
    .talksToEncoder = true,
    .polls = true,
    .changesEncoder = true,
    .run = runMaintenance,
};

}  // namespace ts::cli
