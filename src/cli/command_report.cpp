// report: the commissioning report of one encoder, made from the service log, as a PDF or
// as JSON; with the encoder's status flags when it is connected.
#include <QFileInfo>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/option_reader.h"
#include "cli/pdf_writer.h"
#include "report/report_file.h"
#include "report/report_json.h"
#include "report/report_text.h"
#include "util/encoder_number.h"
#include "util/encoder_text.h"
#include "util/version.h"

namespace ts::cli {

namespace {

/// A number as typed, in a message: as the report shows it, in UTF-8.
std::string shown(const QString& typed) {
    return shownNumber(typed.toUtf8().toStdString());
}

/// The encoder the report is of, and what is known of its status.
struct Wanted {
    QString serial;  ///< as typed (UTF-8), or the connected encoder's bytes (Latin-1)
    QString part;    ///< empty: any
    std::optional<report::LiveStatus> status;
    report::StatusAbsence absence = report::StatusAbsence::NotOpened;
};

QString absenceName(report::StatusAbsence absence) {
    switch (absence) {
        case report::StatusAbsence::NotConnected:
            return QStringLiteral("not-connected");
        case report::StatusAbsence::NotOpened:
            return QStringLiteral("not-opened");
        case report::StatusAbsence::OtherEncoder:
            return QStringLiteral("other-encoder");
        case report::StatusAbsence::Unread:
            return QStringLiteral("unread");
    }
    return {};
}

/// Writes the PDF through turnscope-pdf, which reads the log (once: this program does not)
/// and says what it found in this program's words: QtGui (fonts, the PDF writer) stays out
/// of this program. An interruption ends the writer, which leaves no file. Gives the exit
/// code.
int writePdf(const CliRequest& request, CliPlatform& platform, const QString& logPath,
             const Wanted& wanted) {
    const ReportRequest& asked = request.report;
    QStringList args{
        QStringLiteral("--log"),        logPath,
        QStringLiteral("--serial-hex"), QString::fromLatin1(wanted.serial.toUtf8().toHex()),
        QStringLiteral("--check"),      QString::fromStdString(asked.check),
        QStringLiteral("--note"),       QString::fromStdString(asked.note)};
    if (!wanted.part.isEmpty())
        args << QStringLiteral("--part-hex") << QString::fromLatin1(wanted.part.toUtf8().toHex());
    if (asked.output.empty()) {
        args << QStringLiteral("--output-folder")
             << QString::fromStdString(platform.recordingFolder);
    } else {
        args << QStringLiteral("--output") << QString::fromStdString(asked.output);
    }
    if (asked.pageGiven) {
        args << QStringLiteral("--page")
             << (asked.letter ? QStringLiteral("letter") : QStringLiteral("a4"));
    }
    if (wanted.status) {
        args << QStringLiteral("--status") << statusWordText(wanted.status->word);
        if (wanted.status->persistent) args << QStringLiteral("--persistent");
    } else {
        args << QStringLiteral("--status-absent") << absenceName(wanted.absence);
    }
    return runPdfWriter(platform, args, "report");
}

}  // namespace

int runReport(const CliRequest& request, CliPlatform& platform) {
    std::ostream& err = platform.err;
    const std::string path = request.logPath.empty() ? platform.serviceLogPath : request.logPath;
    if (path.empty()) {
        err << "turnscope-cli: the system names no folder for the service log\n";
        return kExitFailed;
    }
    const ReportRequest& asked = request.report;
    // The numbers as given on the command line are text; the encoder's are bytes.
    Wanted wanted{QString::fromStdString(asked.serial),
                  QString::fromStdString(asked.part),
                  {},
                  report::StatusAbsence::NotOpened};

    // The encoder connected: who it is, when no serial number is given, and its status.
    if (wanted.serial.isEmpty() || !request.encoder.ports.empty() || request.encoder.simulate) {
        CliSession cli(platform, request);
        if (const int found = cli.findEncoder(); found != kExitOk) return found;
        const EncoderIdentity& connected = cli.target().encoder;
        if (wanted.serial.isEmpty()) {
            wanted.serial = latin1(connected.serialNumber);
            if (wanted.part.isEmpty()) wanted.part = latin1(connected.partNumber);
        }
        const bool same =
            numberMatches(connected.serialNumber, wanted.serial.toUtf8().toStdString()) &&
            (wanted.part.isEmpty() ||
             numberMatches(connected.partNumber, wanted.part.toUtf8().toStdString()));
        if (!same) {
            err << "turnscope-cli: the encoder connected is " << describeEncoder(connected)
                << ", not s/n " << shown(wanted.serial) << ": the report goes without its status\n";
            wanted.absence = report::StatusAbsence::OtherEncoder;
        } else if (const std::optional<CycleRow> row = cli.nextCycle(); row && row->status) {
            // This encoder: the part number names it too.
            if (wanted.part.isEmpty()) wanted.part = latin1(connected.partNumber);
            wanted.status = report::LiveStatus{QDateTime::currentDateTimeUtc(), *row->status,
                                               cli.session().persistentStatus()};
        } else if (cli.interrupted()) {
            err << "turnscope-cli: interrupted; no report was written\n";
            return kExitLost;
        } else {
            if (wanted.part.isEmpty()) wanted.part = latin1(connected.partNumber);
            err << "turnscope-cli: the encoder's status could not be read: the report goes "
                   "without it\n";
            wanted.absence = report::StatusAbsence::Unread;
        }
    }
    if (bareNumber(wanted.serial.toUtf8().toStdString()).empty()) {
        err << "turnscope-cli: the encoder has no serial number to find in the service log\n";
        return kExitNothingLogged;
    }

    const QString logPath = QString::fromStdString(path);
    if (!asked.json) return writePdf(request, platform, logPath, wanted);

    const std::optional<report::CheckChoice> choice =
        report::CheckChoice::parse(QString::fromStdString(asked.check));
    const report::MadeReport made = report::makeReport(
        logPath, wanted.serial, wanted.part, choice.value_or(report::CheckChoice{}),
        report::makeHeader(QStringLiteral("turnscope-cli"), QString::fromLatin1(kVersionText),
                           QString::fromStdString(asked.note), logPath),
        wanted.status, wanted.absence, [&] { return platform.interruption.triggered(); });
    if (const QString unread = report::unreadableLinesText(made.unreadableLines, logPath);
        !unread.isEmpty() && made.state != report::MadeReport::State::Cancelled)
        err << "turnscope-cli: " << unread.toStdString() << "\n";
    using State = report::MadeReport::State;
    if (made.state != State::Made) {
        err << "turnscope-cli: "
            << printable(report::madeReportProblem(made, logPath, wanted.serial).toStdString())
            << "\n";
        switch (made.state) {
            case State::Cancelled:
                return kExitLost;
            case State::Ambiguous:
                return kExitUsage;
            case State::Failed:
                return kExitFailed;
            default:
                return kExitNothingLogged;
        }
    }
    const report::Report& r = *made.report;
    if (asked.output.empty() || asked.output == "-") {
        const QByteArray json = report::reportJsonBytes(r);
        platform.out.write(json.constData(), json.size());
        platform.out.flush();
        return platform.out ? kExitOk : kExitFailed;
    }
    const QString file = QString::fromStdString(asked.output);
    QString error;
    if (!report::saveJsonReport(r, file, error)) {
        err << "turnscope-cli: " << printable(error.toStdString()) << "\n";
        return kExitFailed;
    }
    platform.out << report::madeReportSummary(r, QFileInfo(file).absoluteFilePath()).toStdString();
    platform.out.flush();
    return platform.out ? kExitOk : kExitFailed;
}

namespace {

/// --serial names the encoder the report is of (and, with --simulate, the simulated one's);
/// without it, or with --port or --simulate for its status, the report searches.
constexpr std::string_view kReportOptions[] = {"serial", "part", "check"};

std::string readReportOptions(const OptionReader& options, CliRequest& r) {
    ReportRequest& report = r.report;
    // A number or a choice: given, and not blank.
    auto text = [&](const char* name, std::string& into) {
        if (!options.isSet(name)) return true;
        into = options.value(name);
        return !QString::fromStdString(into).trimmed().isEmpty();
    };
    if (!text("serial", report.serial)) return "--serial needs a serial number";
    if (!text("part", report.part)) return "--part needs a part number";
    if (!text("check", report.check)) {
        return "--check expects latest, latest-complete or a check's id";
    }
    return {};
}

}  // namespace

constinit const CommandSpec kReportCommand{
    .command = Command::Report,
    .word = "report",
    .document = [](CliRequest& r) -> DocumentRequest& { return r.report; },
    .output = OutputFile::FileOrStandardOutput,
    .own = kReportOptions,
    .read = readReportOptions,
    .run = runReport,
};

}  // namespace ts::cli
