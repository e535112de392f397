// commission: the whole commissioning in one command, as the window's Commission… runs it, and
// its certificate from the service log: progress on standard error, one exit code.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/output.h"
#include "cli/pdf_writer.h"
#include "commission/commission_run.h"
#include "mounting/check_texts.h"
#include "report/certificate.h"
#include "report/report_file.h"
#include "util/version.h"
#include "util/encoder_text.h"

namespace ts::cli {

namespace {

using commission::CommissionRun;

/// The profile the command runs by: its file's, with the command line's keys over it. Empty,
/// after a message, when the file cannot be read or is not a profile.
std::optional<commission::Profile> profileOf(const CommissionRequest& c, std::ostream& err) {
    // Starts from a default Profile. Without --profile, the command line's keys apply to those
    // defaults.
    commission::Profile p;
    if (!c.profilePath.empty()) {
        QFile file(QString::fromStdString(c.profilePath));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "turnscope-cli: the profile " << printable(c.profilePath)
                << " cannot be read: " << file.errorString().toStdString() << "\n";
            return std::nullopt;
        }
        const QByteArray text = file.readAll();
        std::string error;
        std::optional<commission::Profile> read =
            commission::parseProfile(std::string_view(text.constData(), text.size()), error);
        if (!read) {
            err << "turnscope-cli: the profile " << printable(c.profilePath) << ": "
                << printable(error) << "\n";
            return std::nullopt;
        }
        p = *read;
    }
    // Applied in command-line order after the file's values, so they override the file.
    for (const auto& [key, value] : c.overrides) {
        std::string error;
        // The error is ignored because each override was already checked while the options were
        // read.
        commission::setProfileKey(p, key, value, error);  // checked when the options were read
    }
    // Checked after the overrides, because an override can break limits that the file kept
    // consistent.
    if (const auto conflict = commission::profileConflict(p)) {
        err << "turnscope-cli: the limits cannot hold together: " << *conflict << "\n";
        return std::nullopt;
    }
    return p;
}

/// The progress for people, on standard error: a line when a step begins or ends, and the
/// mounting check's coverage once a second.
class Progress {
  public:
    // point is the decimal separator used in the mounting check's progress text.
    Progress(std::ostream& err, std::string point) : err_(err), point_(std::move(point)) {}

    // Called on every changed signal. It prints only transitions, so repeated signals print
    // nothing twice.
    void show(const CommissionRun& run) {
        const commission::Procedure& p = run.procedure();
        for (const commission::StepRecord& r : p.steps()) {
            const auto i = static_cast<std::size_t>(r.step);
            // shown_ keeps, per step's enum value, the last state seen. An empty slot means
            // nothing has been seen yet.
            if (shown_[i] == r.state) continue;
            shown_[i] = r.state;
            if (r.state == commission::State::ToDo) continue;
            err_ << "commission: " << commission::stepCaption(r.step) << ": "
                 << commission::stateName(r.state);
            // A running step's reason is left out; the reason is shown once the step has a result.
            if (!r.reason.empty() && r.state != commission::State::Running) {
                err_ << " (" << printable(r.reason) << ")";
            }
            err_ << '\n' << std::flush;
        }
        // Printed once per wait for standstill. The flag is reset on the next line once that wait
        // ends, so a later standstill wait is announced again.
        if (run.waiting() == CommissionRun::Waiting::Still && !stillShown_) {
            err_ << "commission: waiting for the shaft to stand still\n" << std::flush;
            stillShown_ = true;
        }
        if (run.waiting() != CommissionRun::Waiting::Still) stillShown_ = false;
        if (const auto& check = run.lastCheck();
            check && run.waiting() == CommissionRun::Waiting::Session) {
            // Truncating to whole seconds prints progress at most once per second of check time:
            // 2.1 and 2.9 both give 2.
            const auto second = static_cast<long long>(check->result.durationSeconds);
            if (second != second_) {
                second_ = second;
                err_ << "commission: " << mounting::progressText(check->result, point_) << '\n'
                     << std::flush;
            }
        } else {
            // Reset so the next check prints its first second again.
            second_ = -1;
        }
    }

  private:
    std::ostream& err_;
    std::string point_;
    std::array<std::optional<commission::State>, 5> shown_{};
    bool stillShown_ = false;
    long long second_ = -1;
};

/// Writes the certificate of the commissioning logged as `id`: PDF through turnscope-pdf, or
/// JSON. Gives the exit code of the writing alone.
int writeCertificate(const CliRequest& request, CliPlatform& platform, const QString& logPath,
                     const EncoderIdentity& encoder, const std::string& id) {
    const CommissionRequest& c = request.commission;
    const QString serial = latin1(encoder.serialNumber);
    const QString part = latin1(encoder.partNumber);
    const QString procedure = QString::fromStdString(id);
    // The PDF is made by a separate turnscope-pdf process, and its exit code becomes this
    // function's.
    if (!c.json) {
        // Serial and part go as hex of their UTF-8 bytes, so any character in them passes through
        // the argument list unchanged.
        QStringList args{
            QStringLiteral("--certificate"), procedure,
            QStringLiteral("--log"),         logPath,
            QStringLiteral("--serial-hex"),  QString::fromLatin1(serial.toUtf8().toHex()),
            QStringLiteral("--part-hex"),    QString::fromLatin1(part.toUtf8().toHex())};
        // Without --output the writer gets the recording folder and picks the name itself.
        // Otherwise it gets the exact file.
        if (c.output.empty()) {
            args << QStringLiteral("--output-folder")
                 << QString::fromStdString(platform.recordingFolder);
        } else {
            args << QStringLiteral("--output") << QString::fromStdString(c.output);
        }
        // --page goes only when it was given, leaving the writer its locale's default.
        if (c.pageGiven) {
            args << QStringLiteral("--page")
                 << (c.letter ? QStringLiteral("letter") : QStringLiteral("a4"));
        }
        return runPdfWriter(platform, args, "certificate");
    }
    // The JSON certificate is built here from the log. The lambda lets the search through the log
    // stop when the user interrupts.
    const report::FoundCertificate found = report::findCertificate(
        logPath, serial, part, procedure,
        report::makeHeader(QStringLiteral("turnscope-cli"), QString::fromLatin1(kVersionText),
                           QString::fromStdString(c.note), logPath),
        [&] { return platform.interruption.triggered(); });
    if (!found.certificate) {
        platform.err << "turnscope-cli: "
                     << printable(report::foundCertificateProblem(found, logPath, serial, procedure)
                                      .toStdString())
                     << "\n";
        return kExitFailed;
    }
    // Default name: built from the certificate's identity and today's date, in the recording
    // folder.
    const QString file =
        c.output.empty()
            ? QDir(QString::fromStdString(platform.recordingFolder))
                  .filePath(report::defaultCertificateFileName(
                      found.certificate->identity, QDate::currentDate(), QStringLiteral("json")))
            : QString::fromStdString(c.output);
    QString error;
    if (!report::saveCertificateJson(*found.certificate, file, error)) {
        platform.err << "turnscope-cli: " << printable(error.toStdString()) << "\n";
        return kExitFailed;
    }
    platform.out << "File:        " << QFileInfo(file).absoluteFilePath().toStdString() << "\n";
    platform.out.flush();
    // A failed write of the file line to standard output turns success into kExitFailed.
    return platform.out ? kExitOk : kExitFailed;
}

}  // namespace

int runCommission(const CliRequest& request, CliPlatform& platform) {
    std::ostream& err = platform.err;
    const std::optional<commission::Profile> profile = profileOf(request.commission, err);
    // A bad profile ends the command before any port is opened.
    if (!profile) return kExitUsage;
    const std::string logPath = request.logPath.empty() ? platform.serviceLogPath : request.logPath;
    // Checked before the search, because the certificate is read back from this log afterwards.
    if (logPath.empty()) {
        err << "turnscope-cli: the system names no folder for the service log, which the "
               "certificate is made from\n";
        return kExitFailed;
    }
    // A profile made for a part number is for that part number only.
    CliRequest asked = request;
    // An explicit --expect-part wins. An empty part number in the profile leaves any part allowed.
    if (asked.expectPart.empty()) asked.expectPart = profile->partNumber;
    CliSession cli(platform, asked);
    if (const int found = cli.findEncoder(); found != kExitOk) return found;
    // The position must have been read once before the procedure starts, as in the window.
    if (!cli.firstPoll()) {
        if (cli.interrupted()) {
            err << "turnscope-cli: interrupted before the commissioning began\n" << std::flush;
        } else {
            cli.reportLost();
        }
        return kExitLost;
    }

    const CommissionRequest& c = request.commission;
    // The run's commands go through cli.run, so their errors are printed, not thrown. The
    // multiturn flag comes from the identification's parameters being exactly 1.
    CommissionRun run(
        cli.session(), [&cli](std::function<void(EncoderSession&)> command) { cli.run(command); },
        cli.target(), cli.identification().params.multiturn == 1, *profile,
        {c.customer, c.machine, c.axis, c.operatorName, c.note}, CommissionRun::Mode::Automatic);
    Progress progress(err, platform.decimalPoint);
    std::optional<commission::Outcome> outcome;
    // Connected before start(), so the very first change is shown.
    QObject::connect(&run, &CommissionRun::changed, [&] { progress.show(run); });
    QObject::connect(&run, &CommissionRun::finished,
                     [&](const commission::Outcome& o) { outcome = o; });
    run.start();
    // No time limit: only the outcome or an interruption ends this wait.
    if (cli.waitFor([&] { return outcome.has_value(); }) == CliSession::WaitEnd::Interrupted) {
        // What runs ends as the session ends it; the procedure is logged as it stands.
        run.stop("interrupted");
        cli.waitFor([&] { return outcome.has_value(); }, 10000);
    }
    // No outcome means the run never reported an end, so neither the verdict nor the log id is
    // known.
    if (!outcome) {
        err << "turnscope-cli: the commissioning did not end\n";
        return kExitFailed;
    }
    err << "commission: " << commission::verdictName(outcome->verdict) << ": "
        << commission::stepsSummary(run.procedure()) << "\n"
        << std::flush;

    int code = kExitOk;
    // Without a log id there is nothing to make a certificate from. The failure code is still
    // overridden below by a lost connection or a verdict.
    if (outcome->logId.empty()) {
        err << "turnscope-cli: the commissioning could not be written to the service log: no "
               "certificate\n";
        code = kExitFailed;
    } else {
        // Written whatever the verdict or connection, so a failed or interrupted commissioning
        // still gets its document.
        code = writeCertificate(request, platform, QString::fromStdString(logPath),
                                cli.target().encoder, outcome->logId);
    }
    // Exit order: lost connection first, then interruption, then Fail or Incomplete. Only a Pass
    // returns the certificate's own code.
    if (outcome->connectionLost) {
        if (cli.otherEncoderFound()) {
            cli.reportOtherEncoder();
        } else {
            cli.reportLost();
        }
        return kExitLost;
    }
    // An interruption that lost no connection still ends with kExitLost rather than the verdict's
    // code.
    if (cli.interrupted()) return kExitLost;
    switch (outcome->verdict) {
        case commission::Verdict::Fail:
            return kExitFailed;
        case commission::Verdict::Incomplete:
            return kExitIncomplete;
        case commission::Verdict::Pass:
            break;
    }
    return code;
}

}  // namespace ts::cli
