// mount-check: the mounting check as the session runs it, its coverage on standard error as
// it grows, its result on standard output (or --output) in the format asked for.
#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>
#include <sstream>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/option_reader.h"
#include "cli/output.h"
#include "cli/results.h"
#include "mounting/check_texts.h"
#include "mounting/limit_values.h"
#include "session/mount_check_json.h"

namespace ts::cli {

namespace {

/// The check's coverage for people, on standard error: on a terminal one line redrawn in
/// place; otherwise (a log file, a pipe) one line for each second that passes.
class CoverageProgress {
  public:
    // `point` is the decimal point handed to the progress texts; `terminal` picks between
    // redrawing one line and writing whole lines.
    CoverageProgress(std::ostream& err, bool terminal, std::string point)
        : err_(err), terminal_(terminal), point_(std::move(point)) {}

    void show(const MountCheckReport& report) {
        const mounting::CheckResult& r = report.result;
        // A TURN SLOWER warning is latched here so that, in line mode, one that came with a
        // skipped report still reaches the next printed line, which then clears it.
        slower_ = slower_ || report.turnSlowerNow;
        std::string line = "mount-check: " + mounting::progressText(r, point_);
        if (report.connectionLost) line += ", connection lost";
        if (terminal_) {
            if (report.turnSlowerNow) line += " - TURN SLOWER";
            // The carriage return goes back to the line's start and the ANSI erase-to-end-of-line
            // clears what a longer earlier line left, so the line is redrawn in place.
            err_ << '\r' << line << "\x1b[K" << std::flush;
            drawn_ = true;
            return;
        }
        // Line mode prints at most one line per whole second of check time. With shownSecond_
        // starting at -1, reports at 0.2, 0.7 and 1.1 s print at 0.2 and 1.1; a lost connection
        // prints whatever the second.
        const auto second = static_cast<long long>(r.durationSeconds);
        if (second == shownSecond_ && !report.connectionLost) return;  // its first report shows
        shownSecond_ = second;
        if (slower_) line += ", turn slower";
        slower_ = false;
        err_ << line << '\n' << std::flush;
    }
    // Ends the redrawn terminal line so that later messages start on their own line; in line mode,
    // or on a second call, it prints nothing.
    void finish() {
        if (drawn_) err_ << '\n' << std::flush;
        drawn_ = false;
    }

  private:
    std::ostream& err_;
    bool terminal_;
    std::string point_;
    long long shownSecond_ = -1;
    bool slower_ = false;
    bool drawn_ = false;
};

/// The result in the format asked for.
std::string resultText(const CliRequest& request, const MountCheckReport& report,
                       const std::string& point) {
    const mounting::CheckResult& r = report.result;
    // CSV is the bins alone and JSON a single compact line stamped with the current UTC time; only
    // Text falls through to the labelled lines below.
    switch (request.format) {
        case Format::Csv:
            return mounting::binsCsv(r.bins);
        case Format::Json: {
            const QJsonObject document =
                mountCheckDocument(report, QDateTime::currentDateTimeUtc());
            return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString() + "\n";
        }
        case Format::Text:
            break;
    }
    std::ostringstream out;
    for (const mounting::TextLine& line : mounting::resultLines(r, point)) {
        out << line.label << ": " << line.value;
        // Only the status line gets the names of the flags seen, and only when some bit was set.
        if (line.label == "Status seen" && r.statusSeen != 0) {
            out << " (" << statusFlagNames(r.statusSeen) << ")";
        }
        out << '\n';
    }
    // The serial number is converted from Latin-1 to UTF-8 before it is printed.
    out << "Serial number: " << printable(latin1ToUtf8(report.encoder.serialNumber)) << '\n';
    return out.str();
}

/// Writes `text` to standard output, or whole to the file --output names.
bool writeResult(const CliRequest& request, CliPlatform& platform, const std::string& text) {
    if (request.output.empty()) {
        platform.out << text << std::flush;
        // The stream's state after the flush is the result.
        return static_cast<bool>(platform.out);
    }
    // QSaveFile writes to a temporary file and commit() puts it in place only if everything
    // succeeded, so a failed or short write leaves any existing file as it was.
    QSaveFile file(QString::fromStdString(request.output));
    if (file.open(QIODevice::WriteOnly) &&
        file.write(text.data(), static_cast<qint64>(text.size())) ==
            static_cast<qint64>(text.size()) &&
        file.commit()) {
        return true;
    }
    platform.err << "turnscope-cli: cannot write " << printable(request.output) << ": "
                 << file.errorString().toStdString() << '\n'
                 << std::flush;
    return false;
}

}  // namespace

// The encoder is found and polled once before the check starts, and its reports are caught only
// while the check runs. The result is written before the warnings and before the exit code is
// chosen, so a partial result is kept even when the connection was lost.
int runMountCheck(const CliRequest& request, CliPlatform& platform) {
    CliSession cli(platform, request);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;
    EncoderSession& s = cli.session();
    std::ostream& err = platform.err;

    // The position on show first, as in the window.
    if (!cli.firstPoll()) {
        // Interrupted or lost, nothing was checked and the exit is kExitLost either way; only the
        // message differs.
        if (cli.interrupted()) {
            err << "turnscope-cli: interrupted before the check began\n" << std::flush;
        } else {
            cli.reportLost();
        }
        return kExitLost;
    }
    CoverageProgress progress(err, platform.errIsTerminal, platform.decimalPoint);
    std::optional<MountCheckReport> ended;
    {
        // The lambdas capture locals by reference, and destroying scope at the end of the block
        // disconnects them, so no later signal reaches progress or ended.
        QObject scope;  // the connections end with the check
        // The check is this command's own: its reports, and no other's, are taken.
        const RequestOwner owner = RequestOwner::make("turnscope-cli");
        QObject::connect(&s, &EncoderSession::mountCheckProgress, &scope,
                         [&](const MountCheckReport& report) {
                             if (report.owner.is(owner)) progress.show(report);
                         });
        QObject::connect(&s, &EncoderSession::mountCheckEnded, &scope,
                         [&](const MountCheckReport& report) {
                             if (report.owner.is(owner)) ended = report;
                         });
        const CommandTarget target = cli.target();
        const mounting::CheckSettings settings = request.check;
        cli.run([&](EncoderSession& session) { session.startMountCheck(target, settings, owner); });
        // Waits with no time limit for this owner's end report. If it returns without one, the
        // check is stopped below.
        cli.waitFor([&] { return ended.has_value(); });
        // Interrupted: the check ends with what it read.
        if (!ended) cli.run([&](EncoderSession& session) { session.stopMountCheck(owner); });
        // Ends the terminal progress line before the result or any error is printed.
        progress.finish();
    }
    if (!ended) {
        err << "turnscope-cli: the mounting check did not end\n" << std::flush;
        return kExitFailed;
    }
    // A check that never started gives kExitLost, not the exit of a failed check.
    if (!ended->started) {
        err << "turnscope-cli: the mounting check did not start: " << printable(ended->reason)
            << '\n'
            << std::flush;
        return kExitLost;
    }

    const mounting::CheckResult& r = ended->result;
    if (!writeResult(request, platform, resultText(request, *ended, platform.decimalPoint))) {
        return kExitFailed;
    }
    if (r.turnSlower) {
        err << "turnscope-cli: " << mounting::turnSlowerText(r, platform.decimalPoint) << '\n';
    }
    if (!r.missing.empty()) {
        err << "turnscope-cli: not read: " << mounting::rangesText(r.missing) << '\n';
    }
    err.flush();
    // A lost connection or another unit found ends with kExitLost, whatever the verdict says.
    switch (r.ended) {
        case mounting::End::ConnectionLost:
            cli.reportLost();
            return kExitLost;
        case mounting::End::AnotherUnit:
            cli.reportOtherEncoder();
            return kExitLost;
        default:
            break;
    }
    // No verdict counts as success; Incomplete has its own exit code, kExitIncomplete.
    if (!r.judgement.verdict) return kExitOk;
    switch (*r.judgement.verdict) {
        case mounting::Verdict::Pass:
            return kExitOk;
        case mounting::Verdict::Fail:
            return kExitFailed;
        case mounting::Verdict::Incomplete:
            return kExitIncomplete;
    }
    return kExitFailed;
}

namespace {

namespace settings = commission::settings;

constexpr std::string_view kMountCheckOptions[] = {
    settings::kRevolutions.option, settings::kCheckTimeout.option,    settings::kGapMin.option,
    settings::kGapMax.option,      settings::kGapVariationMax.option, settings::kSignalMin.option,
    settings::kGapNominal.option};

// The whole list is built before the loop, so all six settings are parsed and stored even when an
// earlier one is rejected; only the first rejection is returned. The minimum signal is parsed only
// after the gap checks pass.
std::string readMountCheckOptions(const OptionReader& options, CliRequest& r) {
    mounting::CheckSettings& check = r.check;
    for (const std::string& why :
         {options.setting(settings::kCheckTimeout, check.timeoutSeconds),
          options.setting(settings::kRevolutions, check.revolutions),
          // The limits as the mounting check's window takes them.
          options.setting(settings::kGapMin, check.limits.gapMinUm),
          options.setting(settings::kGapMax, check.limits.gapMaxUm),
          options.setting(settings::kGapVariationMax, check.limits.gapVariationMaxUm),
          options.setting(settings::kGapNominal, check.gapNominalUm)}) {
        if (!why.empty()) return why;
    }
    // Checked only when both limits are given: gap-min 300 with gap-max 200 is rejected, and equal
    // values pass.
    if (check.limits.gapMinUm && check.limits.gapMaxUm &&
        *check.limits.gapMinUm > *check.limits.gapMaxUm) {
        return "--gap-min is above --gap-max";
    }
    // The nominal gap is judged against the limits only when it is given.
    if (check.gapNominalUm && mounting::limitsConflict(check.limits, check.gapNominalUm)) {
        return "--gap-nominal is outside --gap-min to --gap-max";
    }
    return options.setting(settings::kSignalMin, check.limits.signalMin);
}

}  // namespace

// OutputFile::File lets this command take --output, which writeResult honours; the progress goes
// to standard error either way.
constinit const CommandSpec kMountCheckCommand{
    .command = Command::MountCheck,
    .word = "mount-check",
    .output = OutputFile::File,
    .talksToEncoder = true,
    .own = kMountCheckOptions,
    .read = readMountCheckOptions,
    .run = runMountCheck,
};

}  // namespace ts::cli
