// "Save report…" in the window: the "Report…" button and Ctrl+R ask where to save (a fake
// dialog), the report is made from the service log off the window's thread, the path is
// shown; the same report as turnscope-cli makes; hostile encoder texts as text.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/file_chooser.h"
#include "app/report_saver.h"
#include "report/report_pdf.h"
#include "support/mount_check_line.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

/// Answers the save dialog with a path of the test's, and remembers what it was asked.
class FakeFileChooser final : public FileChooser {
  public:
    // The path the fake dialog returns; an empty string acts as a cancel, since the test that
    // clears it sees the chooser asked once but no report started.
    QString answer;
    // Counts calls, so a test can tell whether the window reached the dialog at all; it stays 0
    // when nothing is identified yet.
    int asked = 0;
    // Caption and suggestion keep the arguments of the latest call only, for the checks on the
    // dialog title and the proposed file name.
    QString caption;
    QString suggested;
    // The parent and the filter are ignored; each call is recorded and the preset answer comes
    // back unchanged.
    QString saveFileName(QWidget*, const QString& c, const QString& s, const QString&) override {
        ++asked;
        caption = c;
        suggested = s;
        return answer;
    }
    // The choice of the check: what was offered, and the index to take (-1: cancel; none:
    // the one offered first).
    QStringList items;
    // The index the window preselects, as passed in; it keeps -1 until chooseItem is first called.
    int current = -1;
    std::optional<int> take;
    // With three checks offered and c = 1, an empty take returns 1, take = 2 returns 2, and take =
    // -1 returns -1.
    int chooseItem(QWidget*, const QString&, const QString&, const QStringList& i, int c) override {
        items = i;
        current = c;
        return take.value_or(c);
    }
};

/// The text of a PDF, as on the page; empty without pdftotext.
QString pdfText(const QString& path) {
    // pdftotext with -layout keeps the page's column arrangement, and "-" sends the text to
    // standard output instead of to a file.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A 60-second timeout or a non-zero exit both yield an empty string, so later contains()
    // checks fail instead of the test hanging.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The lines of a report from its mounting check on, without page feet and blank lines:
/// what does not depend on who made it, when, or with the encoder connected or not.
QStringList fromTheCheckOn(const QString& text) {
    QStringList out;
    const QString rest = text.mid(text.indexOf(QStringLiteral("Mounting check")));
    for (QString line : rest.split(QLatin1Char('\n'))) {
        // Form feeds mark page breaks in pdftotext output; removing them lets a line that opens a
        // new page compare like any other.
        line = line.trimmed().remove(QLatin1Char('\f'));
        if (line.isEmpty() || line.startsWith(QStringLiteral("Commissioning report, s/n")))
            continue;
        // simplified() collapses the runs of spaces that -layout inserts for alignment, so the
        // same words set in different column widths compare equal.
        out << line.simplified();
    }
    return out;
}

// Builds its own MainWindow over a temporary service log, documents folder and the fake chooser,
// instead of the base fixture's window.
struct ReportWindow : WindowFixture {
    // Members initialise in declaration order, so dir must come before logPath and documents,
    // which read its path.
    QTemporaryDir dir;
    QString logPath = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    QString documents = QDir(dir.path()).filePath(QStringLiteral("Documents"));
    FakeFileChooser chooser;

    void SetUp() override {
        // Every test here reads its PDFs through pdftotext, so the whole fixture is skipped before
        // any window is made when the tool is absent.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/deps installs it";
        // The last argument is the version the first test expects in the report's "Made with"
        // line.
        Platform platform{clock, prompter, catalog, dir.path().toStdString(), "3.1.0.12"};
        platform.serviceLogPath = logPath.toStdString();
        platform.documentsFolder = documents.toStdString();
        platform.fileChooser = &chooser;
        form = std::make_unique<MainWindow>(platform);
        // Turned off so no port search runs from the timer while a test sets up its encoder.
        session().searchTimer().setEnabled(false);
        chooser.answer = QDir(dir.path()).filePath(QStringLiteral("window report.pdf"));
    }
    void appendToLog(const QByteArray& line) {
        // Append mode creates the file when missing and writes at its end, so each call adds one
        // record to the line-per-entry log; the ASSERT returns only from this helper.
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
    }
    /// Zeroes and self-calibrates the encoder from the window, and logs a mounting check of it.
    void fitEncoder(sim::SimConfig cfg) {
        // Sets how long the simulated self-calibration lasts before the window starts one.
        cfg.selfCalMs = 1000;
        connectEncoder(cfg, 7);
        // The first test expects "zero" and "selfcal" in the report made after these clicks.
        c().zeroHereButton->click();
        c().startSelfCalButton->click();
        tick(7, 30);
        LoggedCheck check;
        // fromLatin1 maps each byte to one character, so the logged check names this very encoder
        // even when its texts hold markup or control bytes.
        check.partNumber = QString::fromLatin1(cfg.partNumber.data(),
                                               static_cast<qsizetype>(cfg.partNumber.size()));
        check.serialNumber = QString::fromLatin1(cfg.serialNumber.data(),
                                                 static_cast<qsizetype>(cfg.serialNumber.size()));
        appendToLog(mountCheckLine(check));
    }
};

TEST_F(ReportWindow, ButtonAndCtrlROfferTheDialogAndTheReportIsTheOneTheCliMakes) {
    const QPushButton* button = c().reportButton;
    // The button's place and size are fixed; a layout change that moves it fails here.
    EXPECT_EQ(button->geometry(), QRect(390, 439, 65, 23));
    EXPECT_EQ(button->text(), QStringLiteral("Report\u2026"));
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(c().at("reportButton"), button);

    sim::SimConfig cfg = stillEncoderAt300();
    cfg.partNumber = "KR106BAA19M00000";
    fitEncoder(cfg);
    // Ctrl+R reaches the same dialog as the button: exactly one question is asked.
    form->onKeyDown(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(chooser.asked, 1);
    EXPECT_EQ(chooser.caption, QStringLiteral("Save report\u2026"));
    // The proposal is part_serial_date.pdf inside a Turnscope folder under the documents folder.
    EXPECT_EQ(chooser.suggested,
              QDir(documents).filePath(QStringLiteral("Turnscope/KR106BAA19M00000_SIM001_") +
                                       QDate::currentDate().toString(Qt::ISODate) +
                                       QStringLiteral(".pdf")));
    // The folder already exists while the dialog is open, so the proposed path can be saved to as
    // it stands.
    EXPECT_TRUE(QDir(documents).exists(QStringLiteral("Turnscope")));
    // The report is written off the window's thread; wait() blocks until that work ends and its
    // result must be true before the boxes are read.
    ASSERT_TRUE(form->reportSaver().wait());
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().kind, "information");
    EXPECT_EQ(prompter.boxes.back().text,
              "The report was saved to " + QDir::toNativeSeparators(chooser.answer).toStdString());
    EXPECT_EQ(form->reportSaver().lastSaved(), chooser.answer);

    const QString window = pdfText(chooser.answer);
    // Connected: the status flags the panels show are in it.
    EXPECT_TRUE(window.contains(QStringLiteral("Persistent status")) ||
                window.contains(QStringLiteral("Status ")));
    // The encoder is connected, so the report must not describe it as not connected.
    EXPECT_FALSE(window.contains(QStringLiteral("was not connected")));
    for (const char* expected :
         {"KR106BAA19M00000", "SIM001", "Verdict: PASS", "zero", "selfcal", "Ring eccentricity",
          "12 \u00B5m", "Made with", "Turnscope 3.1.0.12"})
        EXPECT_TRUE(window.contains(QString::fromUtf8(expected))) << expected;

    // turnscope-cli, later and without the encoder, from the same log.
    const QString cliPdf = QDir(dir.path()).filePath(QStringLiteral("cli.pdf"));
    // The command-line tool is given the same page size the window picks from the system locale,
    // so both PDFs break their lines alike.
    const QString page = report::pageSizeFor(QLocale::system()) == report::PageSize::Letter
                             ? QStringLiteral("letter")
                             : QStringLiteral("a4");
    QProcess cli;
    cli.start(QStringLiteral(TURNSCOPE_CLI),
              QStringList{QStringLiteral("report"), QStringLiteral("--log"), logPath,
                          QStringLiteral("--serial"), QStringLiteral("SIM001"),
                          QStringLiteral("--output"), cliPdf, QStringLiteral("--page"), page});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList fromWindow = fromTheCheckOn(window);
    // Requiring over 30 lines keeps two empty extracts, as pdfText gives on failure, from passing
    // as equal.
    EXPECT_GT(fromWindow.size(), 30);
    EXPECT_EQ(fromWindow, fromTheCheckOn(pdfText(cliPdf)));
}

TEST_F(ReportWindow, ACancelledDialogOrAnEncoderNotInTheLogWritesNothing) {
    // Nothing is identified yet: an information box is shown and the dialog is never opened.
    c().reportButton->click();  // nothing identified yet
    EXPECT_EQ(chooser.asked, 0);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "information");

    connectEncoder(stillEncoderAt300(), 7);  // the log holds nothing for it
    // An empty answer cancels, and the saver is not left busy.
    chooser.answer.clear();
    c().reportButton->click();
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_FALSE(form->reportSaver().busy());

    // This time a path is given, but the log holds no check for this serial: an error box, no
    // file, and the count of 2 shows the cancel above added no box.
    chooser.answer = QDir(dir.path()).filePath(QStringLiteral("none.pdf"));
    c().reportButton->click();
    ASSERT_TRUE(form->reportSaver().wait());
    EXPECT_EQ(prompter.boxes.back().kind, "error");
    EXPECT_EQ(prompter.boxes.back().text,
              "The service log holds nothing for s/n SIM001: no report was written.");
    EXPECT_FALSE(QFile::exists(chooser.answer));
    EXPECT_EQ(prompter.boxes.size(), 2u);
}

TEST_F(ReportWindow, HostileEncoderTextsNameASafeFileAndStayTextInTheReport) {
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.partNumber = "../<b>KR</b>\"&'";
    // \x1b is the escape control character, which must neither reach the file name nor vanish from
    // the report.
    cfg.serialNumber = "<i>\x1b:";
    fitEncoder(cfg);
    c().reportButton->click();
    ASSERT_EQ(chooser.asked, 1);
    const QString name = QFileInfo(chooser.suggested).fileName();
    // The name may not begin with a dot and holds only letters, digits, dot, underscore and
    // hyphen, so separators and markup characters never reach the file system.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*_[A-Za-z0-9._-]+_") +
                           QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("\\.pdf$"))
            .match(name)
            .hasMatch())
        << name.toStdString();
    // Despite the leading "../", the proposal stays in the Turnscope folder.
    EXPECT_EQ(QFileInfo(chooser.suggested).dir(), QDir(documents + QStringLiteral("/Turnscope")));
    ASSERT_TRUE(form->reportSaver().wait());
    EXPECT_EQ(prompter.boxes.back().kind, "information") << prompter.boxes.back().text;
    const QString text = pdfText(chooser.answer);
    EXPECT_TRUE(text.contains(QStringLiteral("../<b>KR</b>\"&'"))) << text.toStdString();
    // The escape byte appears in the report as the four characters \x1B, and the markup as literal
    // text.
    EXPECT_TRUE(text.contains(QStringLiteral("<i>\\x1B:"))) << text.toStdString();
}

TEST_F(ReportWindow, OffersTheLoggedChecksTheLatestCompleteFirstAndSaysWhichItShows) {
    const sim::SimConfig cfg = stillEncoderAt300();
    connectEncoder(cfg, 7);
    const struct {
        const char* id;
        const char* time;
        const char* ended;
        const char* verdict;
    } checks[] = {{"1-a-1", "2026-12-13T09:00:00.000Z", "complete", "PASS"},
                  {"1-a-2", "2026-12-13T09:10:00.000Z", "complete", "FAIL"},
                  {"1-a-3", "2026-12-13T09:20:00.000Z", "stopped", "INCOMPLETE"}};
    for (const auto& c : checks) {
        LoggedCheck logged;
        logged.partNumber = QString::fromLatin1(cfg.partNumber.data(),
                                                static_cast<qsizetype>(cfg.partNumber.size()));
        logged.serialNumber = QString::fromLatin1(cfg.serialNumber.data(),
                                                  static_cast<qsizetype>(cfg.serialNumber.size()));
        logged.id = QString::fromLatin1(c.id);
        logged.time = QString::fromLatin1(c.time);
        logged.ended = QString::fromLatin1(c.ended);
        logged.verdict = QString::fromLatin1(c.verdict);
        // Only the stopped check gets an empty range; the report later counts the revolutions it
        // read.
        if (logged.ended == QStringLiteral("stopped")) {
            logged.emptyFrom = 51;  // stopped at 14 %
            logged.emptyTo = 359;
        }
        appendToLog(mountCheckLine(logged));
    }
    const struct {
        std::optional<int> take;
        const char* verdict;
        const char* why;
    } runs[] = {{std::nullopt, "Verdict: FAIL", "id 1-a-2 (the latest complete check)"},
                {0, "Verdict: PASS", "id 1-a-1 (the check asked for)"},
                {2, "Verdict: INCOMPLETE", "id 1-a-3 (the check asked for)"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.verdict);
        chooser.take = run.take;
        // Removed before each run so a file from the previous run cannot satisfy the checks.
        QFile::remove(chooser.answer);
        c().reportButton->click();
        ASSERT_TRUE(form->reportSaver().wait());
        ASSERT_EQ(chooser.items.size(), 3);
        // The items keep log order, and the window preselects index 1, the latest complete check,
        // so an empty take picks the FAIL one.
        EXPECT_EQ(chooser.current, 1);
        EXPECT_TRUE(chooser.items[2].contains(QStringLiteral("INCOMPLETE")));
        EXPECT_TRUE(chooser.items[2].contains(QStringLiteral("1-a-3")));
        EXPECT_EQ(prompter.boxes.back().kind, "information") << prompter.boxes.back().text;
        const QString text = pdfText(chooser.answer);
        EXPECT_TRUE(text.contains(QString::fromLatin1(run.verdict))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(run.why))) << text.toStdString();
    }
    // The stopped check shows the revolutions it read.
    EXPECT_TRUE(pdfText(chooser.answer).contains(QStringLiteral("0 of 3")));

    // Cancelled: nothing written, nothing said.
    const std::size_t boxes = prompter.boxes.size();
    QFile::remove(chooser.answer);
    // Picking -1 in the list of checks cancels after the save dialog; the saver still must be
    // waited on before checking nothing was written.
    chooser.take = -1;
    c().reportButton->click();
    ASSERT_TRUE(form->reportSaver().wait());
    EXPECT_FALSE(QFile::exists(chooser.answer));
    EXPECT_EQ(prompter.boxes.size(), boxes);
}

TEST_F(ReportWindow, SavesTheCertificateOfAProcedureAsPdfOrJson) {
    LoggedCheck check;
    check.id = QStringLiteral("7-c-1");
    // This check's id is the one the procedure's step lists among its attempts.
    appendToLog(mountCheckLine(check));
    const QJsonObject procedure{
        {"time", "2026-12-13T09:45:00.000Z"},
        {"id", "7-p-1"},
        {"kind", "event"},
        {"front_end", "window"},
        {"host", "line3-bench"},
        {"user", "ana"},
        {"action", "commission"},
        {"port", "/dev/ttyUSB0"},
        {"baud", 115200},
        {"encoder", QJsonObject{{"part_number", check.partNumber},
                                {"serial_number", check.serialNumber},
                                {"firmware", check.firmware}}},
        {"commission",
         QJsonObject{{"verdict", "PASS"},
                     {"started", "2026-12-13T09:30:00.000Z"},
                     {"customer", "<i>ACME</i>"},
                     {"operator", "Ana Novak"},
                     {"steps", QJsonArray{QJsonObject{{"step", "check"},
                                                      {"result", "PASS"},
                                                      {"attempts", QJsonArray{"7-c-1"}}}}}}}};
    // Compact JSON plus a newline keeps the procedure a single log line.
    appendToLog(QJsonDocument(procedure).toJson(QJsonDocument::Compact) + '\n');

    // The two calls differ only in the chosen path's extension, and the JSON read below shows the
    // extension decides the format, while the suggestion always ends in _certificate.pdf.
    for (const char* name : {"certificate.json", "certificate.pdf"}) {
        SCOPED_TRACE(name);
        chooser.answer = QDir(dir.path()).filePath(QString::fromLatin1(name));
        form->reportSaver().saveCertificate(form.get(), check.partNumber, check.serialNumber);
        EXPECT_EQ(chooser.caption, QStringLiteral("Save certificate\u2026"));
        EXPECT_TRUE(chooser.suggested.endsWith(QStringLiteral("_certificate.pdf")))
            << chooser.suggested.toStdString();
        ASSERT_TRUE(form->reportSaver().wait());
        EXPECT_EQ(prompter.boxes.back().text,
                  "The certificate was saved to " +
                      QDir::toNativeSeparators(chooser.answer).toStdString());
    }
    QFile json(QDir(dir.path()).filePath(QStringLiteral("certificate.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(saved.value("verdict").toString(), QStringLiteral("PASS"));
    // In the saved certificate the attempt listed as a bare id has become an object whose "id"
    // field holds it.
    EXPECT_EQ(saved.value("steps")
                  .toArray()[0]
                  .toObject()
                  .value("attempts")
                  .toArray()[0]
                  .toObject()
                  .value("id")
                  .toString(),
              QStringLiteral("7-c-1"));
    const QString text = pdfText(QDir(dir.path()).filePath(QStringLiteral("certificate.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("<i>ACME</i>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Verdict: PASS")));

    // A procedure the log does not hold: said, nothing written.
    chooser.answer = QDir(dir.path()).filePath(QStringLiteral("none.pdf"));
    // Asks for a procedure id the log does not hold; the error box names it.
    form->reportSaver().saveCertificate(form.get(), check.partNumber, check.serialNumber,
                                        QStringLiteral("9-p-9"));
    ASSERT_TRUE(form->reportSaver().wait());
    EXPECT_EQ(prompter.boxes.back().kind, "error");
    EXPECT_NE(prompter.boxes.back().text.find("no commissioning with the id 9-p-9"),
              std::string::npos)
        << prompter.boxes.back().text;
    EXPECT_FALSE(QFile::exists(chooser.answer));
}

#ifndef _WIN32
TEST_F(ReportWindow, ClosingTheWindowCancelsTheReportAndWaitsForNoLog) {
    connectEncoder(stillEncoderAt300(), 7);
    // The log is a pipe no one writes to yet: reading it waits for ever.
    QFile::remove(logPath);
    // A named pipe: opening it for reading blocks until a writer opens it, and reading then waits
    // until the writer closes.
    ASSERT_EQ(::mkfifo(logPath.toLocal8Bit().constData(), 0600), 0);
    const std::size_t boxes = prompter.boxes.size();
    c().reportButton->click();
    // Busy at once, because reading the log runs off the window's thread.
    ASSERT_TRUE(form->reportSaver().busy());
    // Once the pipe is open at both ends, the report reads it, waiting for more.
    const int writer = ::open(logPath.toLocal8Bit().constData(), O_WRONLY);
    ASSERT_GE(writer, 0);

    form->close();
    // Destroying the window waits only a bounded while, so the reading thread outlives it: one
    // thread is still counted.
    form.reset();  // waits a bounded while for the reading, which goes on
    EXPECT_EQ(ReportSaver::threadsAlive(), 1);
    // The reading ends at the pipe's end; it writes nothing and says nothing.
    ::close(writer);
    // At most 3000 rounds of 10 ms; DeferredDelete events are sent explicitly so objects scheduled
    // with deleteLater are destroyed and the count can fall.
    for (int i = 0; i < 3000 && ReportSaver::threadsAlive() > 0; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(ReportSaver::threadsAlive(), 0);
    // The cancelled report adds no box and writes no file, even once its reading has ended.
    EXPECT_EQ(prompter.boxes.size(), boxes);
    EXPECT_FALSE(QFile::exists(chooser.answer));
}
#endif

}  // namespace
}  // namespace ts::test
