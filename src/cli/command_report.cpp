// report: the commissioning report of one encoder, made from the service log, as a PDF or
// as JSON; with the encoder's status flags when it is connected.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "report/report_file.h"
#include "report/report_json.h"
#include "report/report_text.h"
#include "util/encoder_text.h"
#include "util/version.h"

namespace ts::cli {

namespace {

/// A serial number in a message: shown as the report shows it, in UTF-8.
std::string shown(const QString& serial) {
    return report::shownText(report::bareSerial(serial)).toStdString();
}

/// The PDF writer: beside this program (a build tree, Windows), or in the libexec folder
/// of an installation.
QString pdfWriter() {
    const QString here = QCoreApplication::applicationDirPath();
    return QStandardPaths::findExecutable(
        QStringLiteral("turnscope-pdf"),
        {here, QDir(here).filePath(QStringLiteral(TURNSCOPE_PDF_RELATIVE))});
}

/// Writes the PDF through turnscope-pdf, which reads the same log: QtGui (fonts, the PDF
/// writer) stays out of this program. Gives the exit code.
int writePdf(const CliRequest& request, CliPlatform& platform, const QString& logPath,
             const QString& serial, const std::optional<report::LiveStatus>& status,
             const QString& file) {
    const QString program = pdfWriter();
    if (program.isEmpty()) {
        platform.err << "turnscope-cli: the PDF writer turnscope-pdf is not installed with this "
                        "program; --format json needs none\n";
        return kExitFailed;
    }
    QStringList args{QStringLiteral("--log"),        logPath,
                     QStringLiteral("--serial-hex"), QString::fromLatin1(serial.toUtf8().toHex()),
                     QStringLiteral("--output"),     file,
                     QStringLiteral("--note"),       QString::fromStdString(request.report.note)};
    if (request.report.pageGiven) {
        args << QStringLiteral("--page")
             << (request.report.letter ? QStringLiteral("letter") : QStringLiteral("a4"));
    }
    if (status) {
        args << QStringLiteral("--status") << statusWordText(status->word);
        if (status->persistent) args << QStringLiteral("--persistent");
    }
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(program, args);
    if (!writer.waitForFinished(-1) || writer.exitStatus() != QProcess::NormalExit) {
        platform.err << "turnscope-cli: the PDF writer " << printable(program.toStdString())
                     << " failed: " << writer.errorString().toStdString() << "\n";
        return kExitFailed;
    }
    const QByteArray said = writer.readAllStandardError();
    platform.err.write(said.constData(), said.size());
    if (writer.exitCode() == kExitNothingLogged) return kExitNothingLogged;
    return writer.exitCode() == 0 ? kExitOk : kExitFailed;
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
    // The serial number as given on the command line is text; the encoder's is bytes.
    QString serial = QString::fromStdString(asked.serial);

    // The encoder connected: who it is, when no serial number is given, and its status.
    std::optional<report::LiveStatus> status;
    if (serial.isEmpty() || !request.encoder.ports.empty() || request.encoder.simulate) {
        CliSession cli(platform, request);
        if (const int found = cli.findEncoder(); found != kExitOk) return found;
        const QString connected = report::bareSerial(latin1(cli.target().encoder.serialNumber));
        if (serial.isEmpty()) serial = connected;
        if (report::bareSerial(serial) != connected) {
            err << "turnscope-cli: the encoder connected is s/n " << shown(connected)
                << ", not s/n " << shown(serial) << ": the report goes without its status\n";
        } else if (const std::optional<CycleRow> row = cli.nextCycle(); row && row->status) {
            status = report::LiveStatus{QDateTime::currentDateTimeUtc(), *row->status,
                                        cli.session().persistentStatus()};
        } else if (cli.interrupted()) {
            err << "turnscope-cli: interrupted; no report was written\n";
            return kExitLost;
        } else {
            err << "turnscope-cli: the encoder's status could not be read: the report goes "
                   "without it\n";
        }
    }
    if (report::bareSerial(serial).isEmpty()) {
        err << "turnscope-cli: the encoder has no serial number to find in the service log\n";
        return kExitNothingLogged;
    }

    const QString logPath = QString::fromStdString(path);
    const report::LogFile log =
        report::scanLogFile(logPath, serial, [&] { return platform.interruption.triggered(); });
    if (platform.interruption.triggered()) {
        err << "turnscope-cli: interrupted; no report was written\n";
        return kExitLost;
    }
    if (log.state == report::LogFile::State::Failed) {
        err << "turnscope-cli: cannot read the service log " << printable(path) << ": "
            << log.error.toStdString() << "\n";
        return kExitFailed;
    }
    if (log.scan.unreadableLines > 0) {
        const bool one = log.scan.unreadableLines == 1;
        err << "turnscope-cli: " << log.scan.unreadableLines << (one ? " line" : " lines") << " of "
            << printable(path) << " could not be read and " << (one ? "was" : "were")
            << " skipped\n";
    }
    if (!log.scan.found()) {
        if (log.state == report::LogFile::State::Missing) {
            err << "turnscope-cli: there is no service log at " << printable(path)
                << ": nothing to report for s/n " << shown(serial) << "; no report was written\n";
        } else {
            err << "turnscope-cli: the service log " << printable(path) << " holds nothing for s/n "
                << shown(serial) << "; no report was written\n";
        }
        return kExitNothingLogged;
    }

    const report::Report made = report::assembleReport(
        log.scan,
        report::makeHeader(QStringLiteral("turnscope-cli"), QString::fromLatin1(kVersionText),
                           QString::fromStdString(asked.note), logPath),
        status);
    if (asked.json && (asked.output.empty() || asked.output == "-")) {
        const QByteArray json = report::reportJsonBytes(made);
        platform.out.write(json.constData(), json.size());
        platform.out.flush();
        return platform.out ? kExitOk : kExitFailed;
    }

    QString file = QString::fromStdString(asked.output);
    if (file.isEmpty()) {
        file = QDir(QString::fromStdString(platform.recordingFolder))
                   .filePath(report::defaultReportFileName(
                       made.identity, QDate::currentDate(),
                       asked.json ? QStringLiteral("json") : QStringLiteral("pdf")));
    }
    QString error;
    if (asked.json) {
        if (!report::saveJsonReport(made, file, error)) {
            err << "turnscope-cli: " << printable(error.toStdString()) << "\n";
            return kExitFailed;
        }
    } else if (const int written = writePdf(request, platform, logPath, serial, status, file);
               written != kExitOk) {
        return written;
    }
    platform.out << "File:        " << printable(QFileInfo(file).absoluteFilePath().toStdString())
                 << "\nEncoder s/n: " << shown(serial) << "\n";
    platform.out.flush();
    return platform.out ? kExitOk : kExitFailed;
}

}  // namespace ts::cli
