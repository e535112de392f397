// record: the window's debug recording, a row for every debug frame a poll step reads, for a
// given time.
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/option_reader.h"
#include "cli/results.h"

namespace ts::cli {

int runRecord(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;
    EncoderSession& s = cli.session();
    std::ostream& err = platform.err;

    std::string fileName;
    std::int64_t frames = 0;  ///< frames read while the file was open
    bool stopping = false;
    bool failed = false;  ///< the recording ended by itself: a row could not be written
    QObject scope;        // the connections end with the command
    QObject::connect(&s, &EncoderSession::recordingStarted, &scope,
                     [&](const std::string& name) { fileName = name; });
    QObject::connect(&s, &EncoderSession::debugRead, &scope, [&] {
        if (s.recording()) ++frames;
    });
    // The session ends the recording itself when a reconnection finds another encoder.
    QObject::connect(&s, &EncoderSession::recordingStopped, &scope, [&] {
        if (!stopping && !cli.otherEncoderFound()) failed = true;
    });
    // An encoder found again after a lost connection was power-cycled, and its debug access
    // locked: unlock it again once the search is over, so that the rows go on.
    QObject::connect(&s, &EncoderSession::identified, &scope, [&] {
        QMetaObject::invokeMethod(
            &scope,
            [&] {
                if (!s.recording()) return;
                const CommandTarget target = cli.target();
                cli.run([&](EncoderSession& es) { es.unlockDebug(target); });
            },
            Qt::QueuedConnection);
    });

    // The result names the file and its rows at every ending, also when the recording never
    // started (no file, no rows).
    auto showResult = [&](std::int64_t rows) {
        ResultWriter writer(platform.out, request.format,
                            namingEncoder(recordingColumns(), request.format), TextLayout::Lines,
                            platform.decimalPoint);
        const Value file = fileName.empty() ? Value{} : Value{fileName};
        return writer.write(
            namingEncoder({file, rows}, request.format, cli.target().encoder.serialNumber));
    };

    // Interrupted before it could start, it unlocks nothing and makes no file.
    // A change bound to the encoder found, as the window's box is bound to the one on show.
    const auto box = std::make_shared<CancelToken>();
    if (!cli.interrupted()) {
        cli.run([&](EncoderSession& es) { es.startRecording(cli.target(), box); });
    }
    if (!s.recording()) {
        showResult(0);
        if (cli.interrupted()) {
            err << "turnscope-cli: interrupted before the recording started\n" << std::flush;
            return kExitLost;
        }
        err << "turnscope-cli: the recording did not start\n" << std::flush;
        return kExitFailed;
    }
    const int limitMs = static_cast<int>(*request.seconds * 1000.0 + 0.5);
    cli.waitFor([&] { return !s.recording() || cli.gaveUp() || cli.otherEncoderFound(); }, limitMs);
    stopping = true;
    box->cancel();
    cli.run([](EncoderSession& es) { es.setRecording(false); });

    // The frame whose row could not be written is in the count, not in the file.
    const std::int64_t rows = failed ? frames - 1 : frames;
    const bool shown = showResult(rows);
    if (failed) {
        err << "turnscope-cli: the recording ended early: a row could not be written\n"
            << std::flush;
        return kExitFailed;
    }
    if (cli.otherEncoderFound()) {
        cli.reportOtherEncoder();
        return kExitLost;
    }
    if (cli.gaveUp()) {
        cli.reportLost();
        return kExitLost;
    }
    // No row is no recording: never a success.
    if (rows == 0 && cli.interrupted()) {
        err << "turnscope-cli: interrupted before the first debug frame was recorded\n"
            << std::flush;
        return kExitLost;
    }
    if (rows == 0) {
        err << "turnscope-cli: no debug frame was recorded\n" << std::flush;
        return kExitFailed;
    }
    return shown ? kExitOk : kExitFailed;
}

namespace {

constexpr std::string_view kRecordOptions[] = {"seconds", "reconnect-wait", "out"};

std::string readRecordOptions(const OptionReader& options, CliRequest& r) {
    if (std::string why = readRunLength(options, r); !why.empty()) return why;
    if (!r.seconds) return "record needs --seconds";
    return options.nonEmpty("out", "a file name", r.out);
}

}  // namespace

constinit const CommandSpec kRecordCommand{
    .command = Command::Record,
    .word = "record",
    .talksToEncoder = true,
    .polls = true,
    .changesEncoder = true,
    .own = kRecordOptions,
    .read = readRecordOptions,
    .run = runRecord,
};

}  // namespace ts::cli
