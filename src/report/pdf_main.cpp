// turnscope-pdf: writes the PDF of a commissioning report for turnscope-cli, which links no
// GUI library (the PDF's text needs fonts, and fonts QtGui). It reads the service log itself,
// once, and says what it found in turnscope-cli's words:
//   turnscope-pdf --version
//   turnscope-pdf --log FILE --serial-hex HEX [--part-hex HEX] [--check WHICH]
//                 (--output FILE | --output-folder DIR) [--page a4|letter] [--note TEXT]
//                 [--program NAME] [--program-version V]
//                 [--status 0xNNNN [--persistent] | --status-absent WHY]
//   turnscope-pdf --certificate latest|ID --log FILE --serial-hex HEX [--part-hex HEX]
//                 (--output FILE | --output-folder DIR) [--page a4|letter]
//                 [--program NAME] [--program-version V]
// WHICH: latest, latest-complete (the default) or a check's id. WHY: not-connected (the
// default), not-opened, other-encoder, unread. The numbers travel as the hex of their UTF-8
// bytes, so that any byte of the encoder's gets through. On success it prints the lines
// turnscope-cli prints (File:, Check:, Encoder s/n:). Exit codes: 0 written; 2 the serial
// number is logged with more than one part number and no --part-hex names one; 4
// interrupted (SIGINT, SIGTERM, SIGHUP: the scan or the PDF ends, nothing is written); 7 the
// log holds nothing for that encoder, or no check of that id (nothing written); 1 anything
// else, with the reason on standard error. A certificate: the same codes, 7 when the log
// holds no commissioning procedure of the encoder (or none of that id); on success it
// prints "File:" and "Encoder s/n:".
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report/certificate_pdf.h"
#include "report/report_file.h"
#include "report/report_save.h"
#include "report/report_text.h"
#include "util/version.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kAmbiguous = 2;
constexpr int kInterrupted = 4;
constexpr int kNothingLogged = 7;

std::atomic<bool> gInterrupted{false};
/// The PDF is being written: an interruption is taken between its pages, so that its file
/// beside the output is removed. Before that nothing is on the disk, and the program ends
/// at once (a read of the log may wait on a pipe or a slow disk for ever).
std::atomic<bool> gWriting{false};

extern "C" void onTermination(int) {
    gInterrupted.store(true);
    if (!gWriting.load()) std::_Exit(kInterrupted);
}

/// A termination signal asks for the end: nothing is written. turnscope-cli blocks these
/// signals in every process it starts (it takes them on a thread of its own): they are
/// taken here again.
void takeTerminationSignals() {
    static_assert(std::atomic<bool>::is_always_lock_free);  // safe in a signal handler
    std::signal(SIGINT, onTermination);
    std::signal(SIGTERM, onTermination);
#ifndef _WIN32
    std::signal(SIGHUP, onTermination);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

bool interrupted() {
    return gInterrupted.load();
}

int fail(const QString& message, int code = kFailed) {
    std::fprintf(stderr, "turnscope-cli: %s\n", qPrintable(message));
    return code;
}

QString fromHex(const QCommandLineParser& parser, const char* name) {
    return QString::fromUtf8(
        QByteArray::fromHex(parser.value(QString::fromLatin1(name)).toLatin1()));
}

/// The exit code of a scan that made nothing, `problem` said (an interruption turnscope-cli
/// tells itself).
int ended(ts::report::LogOutcome state, const QString& problem) {
    switch (state) {
        case ts::report::LogOutcome::Cancelled:
            return kInterrupted;
        case ts::report::LogOutcome::Ambiguous:
            return fail(problem, kAmbiguous);
        case ts::report::LogOutcome::Failed:
            return fail(problem);
        default:
            return fail(problem, kNothingLogged);
    }
}

/// Prints `summary` (the lines turnscope-cli prints for a file written); the exit code.
int printed(const QString& summary) {
    std::fputs(summary.toUtf8().constData(), stdout);
    return std::fflush(stdout) == 0 ? kWritten : kFailed;
}

/// --certificate: the certificate of the procedure `which` of the encoder.
int writeCertificate(const QString& which, const QString& log, const QString& serial,
                     const QString& part, const QString& output, const QString& folder,
                     ts::report::Header header, const ts::report::PdfOptions& pdf) {
    using State = ts::report::FoundCertificate::State;
    const ts::report::FoundCertificate found =
        ts::report::findCertificate(log, serial, part, which, std::move(header), interrupted);
    if (const QString unread = ts::report::unreadableLinesText(found.unreadableLines, log);
        !unread.isEmpty() && found.state != State::Cancelled)
        fail(unread);
    if (found.state != State::Made)
        return ended(found.state, ts::report::foundCertificateProblem(found, log, serial, which));
    const ts::report::Certificate& certificate = *found.certificate;
    const QString file =
        !output.isEmpty() ? output
                          : QDir(folder).filePath(ts::report::defaultCertificateFileName(
                                certificate.identity, QDate::currentDate(), QStringLiteral("pdf")));
    gWriting.store(true);
    if (interrupted()) return kInterrupted;
    QString error;
    if (!ts::report::saveCertificate(certificate, file, ts::report::ReportFormat::Pdf, pdf, error))
        return interrupted() ? kInterrupted : fail(error);
    return printed(QStringLiteral("File:        ") +
                   ts::report::shownText(QFileInfo(file).absoluteFilePath()) +
                   QStringLiteral("\nEncoder s/n: ") +
                   ts::report::shownText(certificate.identity.serialNumber) + QLatin1Char('\n'));
}

}  // namespace

int main(int argc, char** argv) {
    // As every program of Turnscope's: its name and version, and nothing else.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("turnscope-pdf %s\n", ts::kVersionText);
        return kWritten;
    }
    takeTerminationSignals();
#ifndef _WIN32
    // No window, no display: the offscreen platform (Windows draws fonts without one).
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Without a user session (cron, a service, a CI job) Qt notes that the system names no
    // runtime folder; the report needs none, and a script's standard error stays clean.
    static QtMessageHandler passOn = nullptr;
    passOn = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
                return;
            if (passOn != nullptr) {
                passOn(type, context, message);
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
            }
        });
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    for (const char* name :
         {"log", "serial-hex", "part-hex", "check", "output", "output-folder", "page", "note",
          "program", "program-version", "status", "status-absent", "certificate"}) {
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("VALUE")});
    }
    parser.addOption({QStringLiteral("persistent"), QString()});
    if (!parser.parse(QCoreApplication::arguments())) return fail(parser.errorText());
    const QString log = parser.value(QStringLiteral("log"));
    const QString output = parser.value(QStringLiteral("output"));
    const QString folder = parser.value(QStringLiteral("output-folder"));
    const QString serial = fromHex(parser, "serial-hex");
    const QString part = fromHex(parser, "part-hex");
    if (log.isEmpty() || (output.isEmpty() && folder.isEmpty()) || serial.isEmpty())
        return fail(QStringLiteral("turnscope-pdf needs --log, --serial-hex and --output"));
    ts::report::PdfOptions pdf;
    pdf.locale = QLocale::system();
    const QString page = parser.value(QStringLiteral("page"));
    pdf.page = page == QStringLiteral("letter") ? ts::report::PageSize::Letter
               : page == QStringLiteral("a4")   ? ts::report::PageSize::A4
                                                : ts::report::pageSizeFor(pdf.locale);
    pdf.cancelled = interrupted;
    const QString program = parser.isSet(QStringLiteral("program"))
                                ? parser.value(QStringLiteral("program"))
                                : QStringLiteral("turnscope-cli");
    const QString version = parser.isSet(QStringLiteral("program-version"))
                                ? parser.value(QStringLiteral("program-version"))
                                : QString::fromLatin1(ts::kVersionText);
    if (parser.isSet(QStringLiteral("certificate"))) {
        return writeCertificate(parser.value(QStringLiteral("certificate")), log, serial, part,
                                output, folder, ts::report::makeHeader(program, version, {}, log),
                                pdf);
    }

    const std::optional<ts::report::CheckChoice> choice = ts::report::CheckChoice::parse(
        parser.isSet(QStringLiteral("check")) ? parser.value(QStringLiteral("check"))
                                              : QStringLiteral("latest-complete"));
    if (!choice) return fail(QStringLiteral("--check expects latest, latest-complete or an id"));

    std::optional<ts::report::LiveStatus> status;
    if (parser.isSet(QStringLiteral("status"))) {
        bool ok = false;
        const uint word = parser.value(QStringLiteral("status")).toUInt(&ok, 0);
        if (ok && word <= 0xFFFF) {
            status = ts::report::LiveStatus{QDateTime::currentDateTimeUtc(),
                                            static_cast<std::uint16_t>(word),
                                            parser.isSet(QStringLiteral("persistent"))};
        }
    }
    const QString why = parser.value(QStringLiteral("status-absent"));
    using ts::report::StatusAbsence;
    const StatusAbsence absence = why == QStringLiteral("not-opened") ? StatusAbsence::NotOpened
                                  : why == QStringLiteral("other-encoder")
                                      ? StatusAbsence::OtherEncoder
                                  : why == QStringLiteral("unread") ? StatusAbsence::Unread
                                                                    : StatusAbsence::NotConnected;
    const ts::report::MadeReport made = ts::report::makeReport(
        log, serial, part, *choice,
        ts::report::makeHeader(program, version, parser.value(QStringLiteral("note")), log), status,
        absence, interrupted);
    using State = ts::report::MadeReport::State;
    if (const QString unread = ts::report::unreadableLinesText(made.unreadableLines, log);
        !unread.isEmpty() && made.state != State::Cancelled)
        fail(unread);
    if (made.state != State::Made)
        return ended(made.state, ts::report::madeReportProblem(made, log, serial));
    const ts::report::Report& report = *made.report;
    const QString file = !output.isEmpty()
                             ? output
                             : QDir(folder).filePath(ts::report::defaultReportFileName(
                                   report.identity, QDate::currentDate(), QStringLiteral("pdf")));

    gWriting.store(true);
    if (interrupted()) return kInterrupted;
    QString error;
    if (!ts::report::saveReport(report, file, ts::report::ReportFormat::Pdf, pdf, error))
        return interrupted() ? kInterrupted : fail(error);
    return printed(ts::report::madeReportSummary(report, QFileInfo(file).absoluteFilePath()));
}
