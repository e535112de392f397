// read: the poll cycle as the window runs it, one row per full cycle, until the count, the
// time or the user says stop; a summary on standard error.
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/option_reader.h"
#include "cli/results.h"
#include "util/ticks.h"

namespace ts::cli {

// Rows come only from full poll cycles delivered through onCycle while waitFor runs. The summary
// on standard error is always printed, and then the exit code is chosen in a fixed order: another
// encoder, a given-up search, a closed output (still kExitOk), then no rows.
int runRead(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;

    ResultWriter writer(platform.out, request.format,
                        namingEncoder(cycleColumns(true), request.format), TextLayout::Table,
                        platform.decimalPoint);
    const std::string serial = cli.target().encoder.serialNumber;
    const std::uint32_t start = platform.clock.tickCount();
    std::int64_t rows = 0;
    bool outputClosed = false;
    // Called for each full cycle. rows counts only rows actually written, and nothing more is
    // written after the output closes or another encoder turns up.
    cli.onCycle = [&](const CycleRow& row) {
        if (outputClosed || cli.otherEncoderFound()) return;
        const std::uint32_t now = ticksSince(start, platform.clock.tickCount());
        if (writer.write(namingEncoder(cycleValues(row, true, now), request.format, serial))) {
            ++rows;
        } else {
            outputClosed = true;
        }
    };
    // A lost encoder is looked for again, as the window does; a search that comes back
    // without it ends the read, once --reconnect-wait has passed since the loss.
    const int limitMs = request.seconds ? static_cast<int>(*request.seconds * 1000.0 + 0.5) : -1;
    // Stops at the row count, a closed output, a given-up search or another encoder, or after
    // limitMs: --seconds 2.5 gives 2500 ms, and without --seconds -1 is passed.
    cli.waitFor(
        [&] {
            return (request.count && rows >= *request.count) || outputClosed || cli.gaveUp() ||
                   cli.otherEncoderFound();
        },
        limitMs);
    // Cleared before finish() so that no late cycle writes a row after the writer has finished;
    // the callback refers to locals of this function.
    cli.onCycle = nullptr;
    if (!writer.finish()) outputClosed = true;
    const std::uint32_t elapsed = ticksSince(start, platform.clock.tickCount());

    // For example, 50 rows in 2000 ms give 25.00 cycles/s; an elapsed time of 0 gives 0 instead of
    // dividing by zero.
    const std::string rate =
        formatDecimal(Decimal{elapsed > 0 ? static_cast<double>(rows) * 1000.0 / elapsed : 0.0, 2});
    platform.err << "turnscope-cli: " << rows << (rows == 1 ? " cycle" : " cycles") << " in "
                 << elapsed << " ms (" << rate << " cycles/s), " << cli.timeouts()
                 << (cli.timeouts() == 1 ? " time-out, " : " time-outs, ") << cli.reconnections()
                 << (cli.reconnections() == 1 ? " reconnection" : " reconnections") << '\n'
                 << std::flush;
    if (cli.otherEncoderFound()) {
        cli.reportOtherEncoder();
        return kExitLost;
    }
    if (cli.gaveUp()) {
        cli.reportLost();
        return kExitLost;
    }
    if (outputClosed) {
        platform.err << "turnscope-cli: the output was closed\n" << std::flush;
        return kExitOk;
    }
    // No row is no reading: never a success.
    if (rows == 0 && cli.interrupted()) {
        platform.err << "turnscope-cli: interrupted before the first full poll cycle\n"
                     << std::flush;
        return kExitLost;
    }
    if (rows == 0) {
        platform.err << "turnscope-cli: no full poll cycle was read\n" << std::flush;
        return kExitFailed;
    }
    return kExitOk;
}

// The options read takes.

/// The longest --reconnect-wait: a day.
constexpr double kMaxReconnectWaitSeconds = 86400;

// Shared with record. --seconds must be above 0 and at most 1e6, and a rejected value is cleared
// so that no half-read limit stays. --reconnect-wait, from 0 to a day, is rounded to milliseconds:
// 1.2345 gives 1235.
std::string readRunLength(const OptionReader& options, CliRequest& r) {
    if (options.isSet("seconds")) {
        const std::string v = options.value("seconds");
        r.seconds = secondsFrom(v, 0.0, 1e6);
        if (!r.seconds || *r.seconds <= 0) {
            r.seconds.reset();
            return rejected("seconds", "a number of seconds above 0", v);
        }
    }
    // readReadOptions sets r.count before calling this, so the two options can only be compared
    // here.
    if (r.count && r.seconds) return "--count and --seconds exclude each other";
    if (options.isSet("reconnect-wait")) {
        const std::string v = options.value("reconnect-wait");
        const std::optional<double> wait = secondsFrom(v, 0.0, kMaxReconnectWaitSeconds);
        if (!wait) return rejected("reconnect-wait", "seconds from 0 to 86400", v);
        r.reconnectWaitMs = static_cast<int>(*wait * 1000.0 + 0.5);
    }
    return {};
}

namespace {

constexpr std::string_view kReadOptions[] = {"count", "seconds", "reconnect-wait"};

std::string readReadOptions(const OptionReader& options, CliRequest& r) {
    if (options.isSet("count")) {
        const std::string v = options.value("count");
        // 0, or anything outside 1 to 10^12, is rejected.
        r.count = wholeNumber(v, 1, 1'000'000'000'000);
        if (!r.count) return rejected("count", "a whole number of rows from 1", v);
    }
    return readRunLength(options, r);
}

}  // namespace

// Read writes CSV unless another format is asked for.
constinit const CommandSpec kReadCommand{
    .command = Command::Read,
    .word = "read",
    .format = Format::Csv,
    .talksToEncoder = true,
    .polls = true,
    .own = kReadOptions,
    .read = readReadOptions,
    .run = runRead,
};

}  // namespace ts::cli
