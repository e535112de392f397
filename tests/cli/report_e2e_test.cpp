// turnscope-cli report as a user runs it: a service log made end to end on the simulated
// encoder (a zero, a self-calibration, a mounting check) gives a PDF and a JSON with the
// same values; the curve is on the page; the encoder's status when it is connected; hostile
// texts stay text; a serial number the log does not hold ends with exit code 7 and no file.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <thread>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "report/check_figures.h"
#include "report/gap_plot.h"
#include "report/report_text.h"
#include "support/mount_check_line.h"

namespace ts::cli {
namespace {

// exit stays -1 unless the program ended normally, so a crash never reads as a success code.
struct Ran {
    int exit = -1;
    QByteArray out;
    QString err;
};

// gtest builds a new fixture for each test, so each test gets its own empty directory and log.
struct ReportProgram : ::testing::Test {
    QTemporaryDir dir;
    QString log = dir.filePath(QStringLiteral("service-log.jsonl"));

    // The PDFs are checked through pdftotext and pdftoppm, so without them the tests are skipped
    // rather than failed.
    void SetUp() override {
        for (const char* tool : {"pdftotext", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool
                             << " (poppler-utils) is not installed: scripts/deps installs it";
        }
    }
    // The program runs in the temporary directory, so any relative output lands there and the
    // directory listings checked later stay meaningful.
    Ran run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TURNSCOPE_CLI), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        Ran r;
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Returns only standard output, and an empty string when the tool does not finish within 60 s.
    static QString tool(const char* name, const QStringList& args) {
        QProcess p;
        p.start(QString::fromLatin1(name), args);
        if (!p.waitForFinished(60000)) return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The line is written as given, with nothing added, after any lines already in the log.
    void append(const QByteArray& line) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
    }
    /// A zero and a self-calibration of the simulated encoder, and a mounting check of it.
    void fitTheSimulatedEncoder() {
        const QStringList still{QStringLiteral("--simulate"), QStringLiteral("--rpm"),
                                QStringLiteral("0"), QStringLiteral("--log"), log};
        const Ran zero = run(QStringList{QStringLiteral("zero")} + still);
        ASSERT_EQ(zero.exit, 0) << zero.err.toStdString();
        const Ran cal = run(QStringList{QStringLiteral("selfcal"), QStringLiteral("--selfcal-ms"),
                                        QStringLiteral("500")} +
                            still);
        ASSERT_EQ(cal.exit, 0) << cal.err.toStdString();
        test::LoggedCheck check;
        check.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        check.emptyFrom = 100;
        check.emptyTo = 104;
        append(test::mountCheckLine(check));
    }
};

// The same log gives a PDF and then JSON on standard output ("-"); every value in the JSON,
// formatted as the report formats it, must then appear in the PDF's text.
TEST_F(ReportProgram, APdfAndAJsonWithTheSameValuesAndTheCurveOnThePage) {
    fitTheSimulatedEncoder();
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const Ran made =
        run({QStringLiteral("report"), QStringLiteral("--log"), log, QStringLiteral("--serial"),
             QStringLiteral("SIM001"), QStringLiteral("--output"), pdf, QStringLiteral("--note"),
             QStringLiteral("Line 3, station 2"), QStringLiteral("--page"), QStringLiteral("a4")});
    ASSERT_EQ(made.exit, 0) << made.err.toStdString();
    EXPECT_EQ(made.err, QString());
    // Standard output starts with a label padded to a fixed width and the file's path.
    EXPECT_TRUE(made.out.startsWith("File:        " + pdf.toUtf8() + "\n"))
        << made.out.toStdString();
    const Ran asJson =
        run({QStringLiteral("report"), QStringLiteral("--log"), log, QStringLiteral("--serial"),
             QStringLiteral("SIM001"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--output"), QStringLiteral("-")});
    ASSERT_EQ(asJson.exit, 0) << asJson.err.toStdString();
    ASSERT_TRUE(asJson.out.endsWith('\n'));
    // Exactly one newline, at the end: the whole report is a single line of JSON.
    EXPECT_EQ(asJson.out.count('\n'), 1);
    const QJsonObject json = QJsonDocument::fromJson(asJson.out).object();
    const QString text = tool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});

    const QJsonObject encoder = json.value("encoder").toObject();
    EXPECT_EQ(encoder.value("serial_number").toString(), QStringLiteral("SIM001"));
    EXPECT_EQ(encoder.value("resolution_bits").toInt(), 19);
    EXPECT_TRUE(encoder.value("multiturn").toBool());
    for (const QString& shown :
         {encoder.value("part_number").toString(), encoder.value("firmware").toString(),
          QStringLiteral("SIM001"), QStringLiteral("19 bit"), QStringLiteral("multiturn"),
          QStringLiteral("Line 3, station 2"), QStringLiteral("Verdict: PASS")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString();

    const QJsonObject check = json.value("mounting_check").toObject();
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("PASS"));
    // QLocale::c() gives a dot as the decimal separator, the form these figures are expected to
    // have on the page.
    for (const auto* figures : {&report::checkFigures(), &report::checkLimits()}) {
        for (const report::Figure& f : *figures) {
            const QString shown = report::figureText(report::valueAt(check, f.path), f.unit,
                                                     f.decimals, QLocale::c());
            EXPECT_TRUE(text.contains(shown)) << f.path << ": " << shown.toStdString();
        }
    }
    const QJsonObject cal = json.value("self_calibration").toObject();
    EXPECT_EQ(cal.value("successful").toBool(), true);
    EXPECT_EQ(cal.value("eccentricity_um").toInt(), 12);
    for (const report::Figure& f : report::selfCalFigures()) {
        const QString shown =
            report::figureText(report::valueAt(cal, f.path), f.unit, f.decimals, QLocale::c());
        EXPECT_TRUE(text.contains(shown)) << f.path << ": " << shown.toStdString();
    }
    // Each change must appear as a row of the PDF: its time in the page's format, its action and
    // its result.
    const QJsonArray changes = json.value("changes").toArray();
    ASSERT_EQ(changes.size(), 2);
    for (const QJsonValue& v : changes) {
        const QJsonObject c = v.toObject();
        EXPECT_EQ(c.value("result").toString(), QStringLiteral("done"));
        const QString when = QDateTime::fromString(c.value("time").toString(), Qt::ISODateWithMs)
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Takes the text from the last place this time appears and keeps only that line, the row
        // the action and result are looked for in.
        const QString row = text.mid(text.lastIndexOf(when)).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(row.contains(c.value("action").toString() + QStringLiteral(" ")))
            << row.toStdString();
        EXPECT_TRUE(row.contains(QStringLiteral(" done "))) << row.toStdString();
    }

    // The page with the check, as an image: the mean curve is drawn on it.
    ASSERT_TRUE(
        tool("pdftoppm", {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf,
                          dir.filePath(QStringLiteral("page"))})
            .isEmpty());
    int curve = 0;
    for (const QString& page : QDir(dir.path()).entryList({QStringLiteral("page*.png")})) {
        const QImage image(dir.filePath(page));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // A pixel counts as the mean curve when its red, green and blue differences from
                // the curve colour add up to less than 30; one off by 10 in each channel sums to
                // 30 and is not counted.
                if (std::abs(qRed(p) - qRed(report::kPlotMeanColour)) +
                        std::abs(qGreen(p) - qGreen(report::kPlotMeanColour)) +
                        std::abs(qBlue(p) - qBlue(report::kPlotMeanColour)) <
                    30)
                    ++curve;
            }
        }
    }
    EXPECT_GT(curve, 300);  // a line across a plot of 400 pixels or so
}

// With the simulated encoder connected, the report is made without --serial, taking the serial
// number from the encoder and adding its status: a value starting with 0x and an array of flags.
TEST_F(ReportProgram, TheEncoderConnectedNamesTheReportAndGivesItsStatus) {
    fitTheSimulatedEncoder();
    const Ran made = run({QStringLiteral("report"), QStringLiteral("--simulate"),
                          QStringLiteral("--rpm"), QStringLiteral("0"), QStringLiteral("--log"),
                          log, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(made.exit, 0) << made.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(made.out).object();
    EXPECT_EQ(json.value("encoder").toObject().value("serial_number").toString(),
              QStringLiteral("SIM001"));
    const QJsonObject status = json.value("status").toObject();
    EXPECT_TRUE(status.value("status").toString().startsWith(QStringLiteral("0x")));
    EXPECT_TRUE(status.value("flags").isArray());
    EXPECT_EQ(json.value("changes").toArray().size(), 2);
}

// An unknown serial number and a log that does not exist both end with exit code 7, with the same
// message, nothing on standard output, and no PDF or JSON left in the directory.
TEST_F(ReportProgram, ASerialNumberTheLogDoesNotHoldEndsWithSevenAndWritesNothing) {
    fitTheSimulatedEncoder();
    const QString pdf = dir.filePath(QStringLiteral("nothing.pdf"));
    for (const QString& logFile : {log, dir.filePath(QStringLiteral("no such log.jsonl"))}) {
        const Ran pdfRun = run({QStringLiteral("report"), QStringLiteral("--log"), logFile,
                                QStringLiteral("--serial"), QStringLiteral("SIM002"),
                                QStringLiteral("--output"), pdf});
        EXPECT_EQ(pdfRun.exit, 7);
        EXPECT_TRUE(pdfRun.err.contains(QStringLiteral("s/n SIM002"))) << pdfRun.err.toStdString();
        EXPECT_TRUE(pdfRun.err.contains(QStringLiteral("no report was written")));
        EXPECT_TRUE(pdfRun.out.isEmpty());
        EXPECT_FALSE(QFile::exists(pdf));
        const Ran jsonRun = run({QStringLiteral("report"), QStringLiteral("--log"), logFile,
                                 QStringLiteral("--serial"), QStringLiteral("SIM002"),
                                 QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(jsonRun.exit, 7);
        EXPECT_TRUE(jsonRun.out.isEmpty());
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.json")}),
              QStringList());
}

// Markup-like part numbers, serial numbers and verdicts, plus a BEL byte, must reach the PDF as
// literal text. The serial in the log carries two trailing spaces, yet the one given without them
// still finds the check.
TEST_F(ReportProgram, HostilePartAndSerialNumbersAreShownAsText) {
    const QString part = QStringLiteral("<b>KR</b>&amp;\"'");
    // The explicit length 11 keeps the trailing 0x07 byte.
    const QString serial = QString::fromLatin1("<i>S\"1</i>\x07", 11);
    test::LoggedCheck logged;
    logged.partNumber = part;
    logged.serialNumber = serial + QStringLiteral("  ");
    logged.verdict = QStringLiteral("<font color=red>FAIL</font>");
    append(test::mountCheckLine(logged));
    const QString pdf = dir.filePath(QStringLiteral("hostile.pdf"));
    const Ran made = run({QStringLiteral("report"), QStringLiteral("--log"), log,
                          QStringLiteral("--serial"), serial, QStringLiteral("--output"), pdf});
    ASSERT_EQ(made.exit, 0) << made.err.toStdString();
    // The message names the file, and the serial number with its control character shown.
    EXPECT_TRUE(made.out.contains("Encoder s/n: <i>S\"1</i>\\x07\n")) << made.out.toStdString();
    const QString text = tool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString& shown : {part, QStringLiteral("<i>S\"1</i>\\x07"),
                                 QStringLiteral("Verdict: <font color=red>FAIL</font>")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
}

// A serial number padded in front matches the unpadded one: history lists both checks, but report
// refuses with exit code 2 until --part chooses one, naming both part numbers and writing no PDF.
TEST_F(ReportProgram, FindsTheEncoderHistoryFindsAndTellsTwoPartNumbersApart) {
    // One serial number padded in front, as an encoder may send it, under two part numbers.
    test::LoggedCheck padded;
    padded.serialNumber = QStringLiteral("   12345");
    padded.id = QStringLiteral("1-a-1");
    test::LoggedCheck other;
    other.serialNumber = QStringLiteral("12345");
    other.partNumber = QStringLiteral("KR101XYZ21S00000");
    other.id = QStringLiteral("1-b-1");
    other.verdict = QStringLiteral("FAIL");
    append(test::mountCheckLine(padded));
    append(test::mountCheckLine(other));

    const Ran history =
        run({QStringLiteral("history"), QStringLiteral("--log"), log, QStringLiteral("--serial"),
             QStringLiteral("12345"), QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(history.exit, 0) << history.err.toStdString();
    EXPECT_EQ(history.out.count('\n'), 3);  // the header and both checks

    for (const QString& format : {QStringLiteral("json"), QStringLiteral("pdf")}) {
        SCOPED_TRACE(format.toStdString());
        const Ran both =
            run({QStringLiteral("report"), QStringLiteral("--log"), log, QStringLiteral("--serial"),
                 QStringLiteral("12345"), QStringLiteral("--format"), format});
        EXPECT_EQ(both.exit, 2);
        EXPECT_TRUE(both.err.contains(QStringLiteral("KR106BAA19M00000 and KR101XYZ21S00000")))
            << both.err.toStdString();
        EXPECT_TRUE(both.err.contains(QStringLiteral("--part"))) << both.err.toStdString();
        EXPECT_TRUE(both.out.isEmpty());
    }
    // Neither refused run, JSON or PDF, may leave a PDF behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}), QStringList());

    const struct {
        const char* part;
        const char* verdict;
    } picked[] = {{"KR106BAA19M00000", "PASS"}, {"KR101XYZ21S00000", "FAIL"}};
    // With --part, each report holds only that part's check and its verdict; the padded check,
    // logged with its default part number, is expected to show PASS.
    for (const auto& p : picked) {
        SCOPED_TRACE(p.part);
        const Ran one =
            run({QStringLiteral("report"), QStringLiteral("--log"), log, QStringLiteral("--serial"),
                 QStringLiteral("12345"), QStringLiteral("--part"), QString::fromLatin1(p.part),
                 QStringLiteral("--format"), QStringLiteral("json")});
        ASSERT_EQ(one.exit, 0) << one.err.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(one.out).object();
        const QJsonObject encoder = json.value("encoder").toObject();
        EXPECT_EQ(encoder.value("part_number").toString(), QString::fromLatin1(p.part));
        EXPECT_EQ(encoder.value("serial_number").toString(), QStringLiteral("12345"));
        EXPECT_EQ(json.value("mounting_check").toObject().value("verdict").toString(),
                  QString::fromLatin1(p.verdict));
        EXPECT_EQ(json.value("checks").toArray().size(), 1);
    }
    const QString pdf = dir.filePath(QStringLiteral("one.pdf"));
    const Ran asPdf =
        run({QStringLiteral("report"), QStringLiteral("--log"), log, QStringLiteral("--serial"),
             QStringLiteral("12345"), QStringLiteral("--part"), QStringLiteral("KR101XYZ21S00000"),
             QStringLiteral("--output"), pdf});
    ASSERT_EQ(asPdf.exit, 0) << asPdf.err.toStdString();
    const QString text = tool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Verdict: FAIL")));
    // The report for the other part must not mention the default part number anywhere.
    EXPECT_FALSE(text.contains(QStringLiteral("KR106BAA19M00000")));
}

#ifndef _WIN32
/// A service log that can be read once only: a named pipe, fed by a thread of the test.
struct PipedLog {
    // mkfifo creates the pipe with permission 0600.
    QString path;
    explicit PipedLog(const QString& at) : path(at) {
        EXPECT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    }
    /// Opens the pipe for writing: returns once a reader has opened it.
    int open() const { return ::open(path.toLocal8Bit().constData(), O_WRONLY); }
};

// A FIFO gives its data to one read only, so the report succeeds only if the program reads the log
// once. The feeder blocks in open until the program opens the log, writes one default check, and
// closes the pipe, which the program then reads as end of file.
TEST_F(ReportProgram, ReadsTheLogOnceSoThatAPipeWillDo) {
    test::LoggedCheck check;
    const QByteArray line = test::mountCheckLine(check);
    PipedLog piped(dir.filePath(QStringLiteral("piped.jsonl")));
    std::thread feeder([&] {
        const int fd = piped.open();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, line.constData(), static_cast<size_t>(line.size())), line.size());
        ::close(fd);
    });
    const QString pdf = dir.filePath(QStringLiteral("piped.pdf"));
    const Ran made = run({QStringLiteral("report"), QStringLiteral("--log"), piped.path,
                          QStringLiteral("--serial"), QStringLiteral("SIM001"),
                          QStringLiteral("--output"), pdf});
    // A second reader would wait for a writer that never comes: give it one, empty.
    if (made.exit != 0) ::close(piped.open());
    // Joining only after the run means the feeder's open has already met its reader.
    feeder.join();
    ASSERT_EQ(made.exit, 0) << made.err.toStdString();
    EXPECT_TRUE(tool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                    .contains(QStringLiteral("Verdict: PASS")));
}

// SIGINT arrives while the program is still reading a log whose writer has not closed it; it must
// exit normally with code 4, say it was interrupted without calling it a failure, print nothing on
// standard output and leave no file.
TEST_F(ReportProgram, AnInterruptedReportEndsAsInterruptedAndWritesNothing) {
    PipedLog piped(dir.filePath(QStringLiteral("piped.jsonl")));
    const QString pdf = dir.filePath(QStringLiteral("interrupted.pdf"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(
        QStringLiteral(TURNSCOPE_CLI),
        {QStringLiteral("report"), QStringLiteral("--log"), piped.path, QStringLiteral("--serial"),
         QStringLiteral("SIM001"), QStringLiteral("--output"), pdf});
    // Standard output must be empty even though the program was stopped mid-report.
    ASSERT_TRUE(p.waitForStarted());
    // The log is open and being read: the report is under way, and waits for more.
    const int fd = piped.open();
    ASSERT_GE(fd, 0);
    // A default check, so the program has a complete line to read before the signal.
    const QByteArray line = test::mountCheckLine({});
    EXPECT_EQ(::write(fd, line.constData(), static_cast<size_t>(line.size())), line.size());
    // The pipe is still open for writing, so the program cannot have reached end of file; the
    // signal is what ends the report.
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    // fd is closed only after this wait, so end of file cannot end the report before the signal
    // does; if the program has not ended by then, closing it gives it an end of file and a second
    // wait.
    const bool ended = p.waitForFinished(60000);
    ::close(fd);
    if (!ended) p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("interrupted; no report was written")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("failed"))) << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    // No file, and nothing half-written beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System),
              QStringList{QStringLiteral("piped.jsonl")});
}
#endif

}  // namespace
}  // namespace ts::cli
