// selfcal: "Start Self-Cal" as the session runs it, its progress on standard error, its
// result on standard output.
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/option_reader.h"
#include "cli/results.h"
#include "cli/selfcal_progress.h"

namespace ts::cli {

// Finds the encoder, shows one cycle, then runs the self-calibration inside cli.run() while the
// session's signals move the progress display and catch the SelfCalReport. With a report it writes
// the result and judges success. Without one it tells apart a sequence that was never sent or was
// interrupted, a lost connection and an unread status.
int runSelfCal(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;
    EncoderSession& s = cli.session();
    std::ostream& err = platform.err;

    // The position and status on show first, as in the window (and in the service log).
    // Interrupted before the calibration begins, nothing of it is sent.
    if (!cli.nextCycle() || cli.interrupted()) return cli.endedEarly();
    SelfCalProgress progress(err, platform.errIsTerminal, s.progressMaximum());
    std::optional<SelfCalReport> result;
    {
        QObject scope;  // the connections end with the sequence
        QObject::connect(&s, &EncoderSession::selfCalProgressMaximumChanged, &scope,
                         [&](int maximum) { progress.setMaximum(maximum); });
        QObject::connect(&s, &EncoderSession::selfCalProgressChanged, &scope,
                         [&](int position) { progress.setPosition(position); });
        // result stays empty unless selfCalFinished comes during cli.run(), and that emptiness is
        // what the checks after the block examine.
        QObject::connect(&s, &EncoderSession::selfCalFinished, &scope,
                         [&](const SelfCalReport& report) { result = report; });
        const int arc = request.arcDegrees;
        const int timeout = request.timeoutSeconds;
        // Copied into a local before the call, so the lambda captures a value of its own rather
        // than what cli.target() returns.
        const CommandTarget target = cli.target();
        cli.run(
            [&](EncoderSession& session) { session.startSelfCalibration(target, arc, timeout); });
        // Ends the progress display before any message below is written to standard error.
        progress.finish();
    }

    if (!result) {
        const std::optional<ChangeReport>& change = cli.lastChange();
        // When nothing was sent, the calibration never began, and the exit is kExitLost without a
        // message of its own here.
        if (change && change->result == ChangeResult::NothingSent) return kExitLost;
        if (cli.interrupted()) {
            err << "turnscope-cli: self-calibration interrupted; its result was not read\n"
                << std::flush;
            return kExitLost;
        }
        // The status went unread: is the encoder gone, or does it only not answer "i"? One
        // poll step tells.
        if (cli.connectionHeld()) cli.run([](EncoderSession& session) { session.pollStep(); });
        // Checked again rather than in an else, because the poll step above may itself lose the
        // connection.
        if (!cli.connectionHeld()) {
            cli.reportLost();
            return kExitLost;
        }
        err << "turnscope-cli: the encoder did not report the self-calibration status\n"
            << std::flush;
        return kExitFailed;
    }

    ResultWriter writer(platform.out, request.format,
                        namingEncoder(selfCalColumns(), request.format), TextLayout::Lines,
                        platform.decimalPoint);
    // The result goes to standard output even when the calibration failed; only a failed write
    // returns kExitFailed at this point.
    if (!writer.write(
            namingEncoder(selfCalValues(result->changed, result->status, result->accuracy),
                          request.format, cli.target().encoder.serialNumber))) {
        return kExitFailed;
    }
    if (!selfCalSucceeded(result->changed, result->status)) {
        // An unchanged encoder is reported before any flags, so a run that changed nothing says so
        // whatever its status.
        if (!result->changed) {
            err << "turnscope-cli: the self-calibration changed nothing\n";
        } else {
            err << "turnscope-cli: the self-calibration reports "
                << selfCalFlagNames(static_cast<std::uint8_t>(result->status.flags)) << '\n';
        }
        err.flush();
        return kExitFailed;
    }
    return kExitOk;
}

namespace {

constexpr std::string_view kSelfCalOptions[] = {commission::settings::kSelfCalArc.option,
                                                commission::settings::kSelfCalTimeout.option};

// The arc is read first and its reason is returned on its own; otherwise the timeout's reason, or
// an empty string, is the answer.
std::string readSelfCalOptions(const OptionReader& options, CliRequest& r) {
    if (std::string why = options.setting(commission::settings::kSelfCalArc, r.arcDegrees);
        !why.empty()) {
        return why;
    }
    return options.setting(commission::settings::kSelfCalTimeout, r.timeoutSeconds);
}

}  // namespace

// talksToEncoder and changesEncoder make --expect-serial, --expect-part and --require-log apply,
// while the search options and text format keep their defaults.
constinit const CommandSpec kSelfCalCommand{
    .command = Command::SelfCal,
    .word = "selfcal",
    .talksToEncoder = true,
    .changesEncoder = true,
    .own = kSelfCalOptions,
    .read = readSelfCalOptions,
    .run = runSelfCal,
};

}  // namespace ts::cli
