// turnscope-pdf: writes the PDF of a commissioning report for turnscope-cli, which links no
// GUI library (the PDF's text needs fonts, and fonts QtGui):
//   turnscope-pdf --version
//   turnscope-pdf --log FILE --serial-hex HEX --output FILE [--page a4|letter] [--note TEXT]
//                 [--program NAME] [--program-version V] [--status 0xNNNN [--persistent]]
// The serial number travels as the hex of its UTF-8 bytes, so that any byte of the
// encoder's gets through. Exit codes: 0 written; 7 the log holds nothing for that serial
// number (nothing written); 1 anything else, with the reason on standard error.
#include <QCommandLineParser>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>

#include "report/report_file.h"
#include "report/report_save.h"
#include "report/report_text.h"
#include "util/version.h"

namespace {

constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kNothingLogged = 7;

int fail(const QString& message) {
    std::fprintf(stderr, "turnscope-cli: %s\n", qPrintable(message));
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    // As every program of Turnscope's: its name and version, and nothing else.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("turnscope-pdf %s\n", ts::kVersionText);
        return kWritten;
    }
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
         {"log", "serial-hex", "output", "page", "note", "program", "program-version", "status"}) {
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("VALUE")});
    }
    parser.addOption({QStringLiteral("persistent"), QString()});
    if (!parser.parse(QCoreApplication::arguments())) return fail(parser.errorText());
    const QString log = parser.value(QStringLiteral("log"));
    const QString output = parser.value(QStringLiteral("output"));
    const QString serial = QString::fromUtf8(
        QByteArray::fromHex(parser.value(QStringLiteral("serial-hex")).toLatin1()));
    if (log.isEmpty() || output.isEmpty() || serial.isEmpty())
        return fail(QStringLiteral("turnscope-pdf needs --log, --serial-hex and --output"));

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
    const ts::report::LogFile file = ts::report::scanLogFile(log, serial);
    if (file.state == ts::report::LogFile::State::Failed)
        return fail(QStringLiteral("cannot read the service log %1: %2").arg(log, file.error));
    if (!file.scan.found()) return kNothingLogged;

    const QString program = parser.isSet(QStringLiteral("program"))
                                ? parser.value(QStringLiteral("program"))
                                : QStringLiteral("turnscope-cli");
    const QString version = parser.isSet(QStringLiteral("program-version"))
                                ? parser.value(QStringLiteral("program-version"))
                                : QString::fromLatin1(ts::kVersionText);
    const ts::report::Report report = ts::report::assembleReport(
        file.scan,
        ts::report::makeHeader(program, version, parser.value(QStringLiteral("note")), log),
        status);
    ts::report::PdfOptions pdf;
    pdf.locale = QLocale::system();
    const QString page = parser.value(QStringLiteral("page"));
    pdf.page = page == QStringLiteral("letter") ? ts::report::PageSize::Letter
               : page == QStringLiteral("a4")   ? ts::report::PageSize::A4
                                                : ts::report::pageSizeFor(pdf.locale);
    QString error;
    if (!ts::report::saveReport(report, output, ts::report::ReportFormat::Pdf, pdf, error))
        return fail(error);
    return kWritten;
}
