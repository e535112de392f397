// The report as a PDF and as JSON: every value the JSON holds is on the page, texts from
// the encoder and the log stay text, sections without data say so, both page sizes, and
// the plot draws the curve where it belongs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>

#include "report/check_figures.h"
#include "report/gap_plot.h"
#include "report/log_scan.h"
#include "report/report_file.h"
#include "report/report_json.h"
#include "report/report_save.h"
#include "report/report_text.h"
#include "session/service_log.h"
#include "support/mount_check_line.h"

namespace ts::report {
namespace {

using namespace servicelog;

// Outcome fields for a self-calibration, passed as the "after" object of change(SelfCal). The page
// test reads eccentricity_um back as 47 and looks on the page for each selfCalFigures value
// formatted from this object.
const QJsonObject kCalibrated{{"counter", 2},
                              {"flags", "0x24"},
                              {"finished", true},
                              {"successful", false},
                              {"eccentricity_um", 47},
                              {"eccentricity_angle_deg", 135},
                              {"radial_shift_um", -8},
                              {"accuracy_before_deg", 0.062},
                              {"accuracy_after_deg", 0.062}};

/// Runs a poppler tool on `file`; empty when it is not installed or fails.
QString poppler(const char* tool, const QStringList& args) {
    // findExecutable searches PATH. An empty result means the tool is not installed, so the caller
    // gets an empty string instead of a process that fails to start.
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) return {};
    QProcess p;
    p.start(program, args);
    // A run that takes more than 60 s and a nonzero exit both come back as an empty string, so one
    // isEmpty check in a test covers either failure.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each test gets a fresh temporary directory, a service log inside it, and a clock that moves
// forward one minute every time it is read. Lines are written through change(), or as raw JSON
// through append().
struct PdfReport : ::testing::Test {
    QTemporaryDir dir;
    // Members are initialised in declaration order: dir, then logPath inside it, then log on that
    // path. Moving dir below either of them would build the path from a directory that does not
    // exist yet.
    std::string logPath = dir.filePath(QStringLiteral("service-log.jsonl")).toStdString();
    ServiceLog log{logPath, "window"};
    int minute = 0;
    EncoderIdentity encoder{"KR106BAA19M00000", "SIM001", "2.9.1.300"};

    void SetUp() override {
        // Every check reads the page back through pdftotext, so a machine without it skips the
        // test instead of failing it. GTEST_SKIP in SetUp also skips the test body.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/deps installs it";
        // A fixed UTC start makes the logged times predictable. The first read gives 09:00:00, the
        // second 09:01:00, and so on, because minute is incremented after it is used.
        log.setClock([this] {
            return QDateTime(QDate(2026, 12, 13), QTime(9, 0), QTimeZone::utc())
                .addSecs(60 * minute++);
        });
    }
    // Writes an intent and, when `result` is set, its outcome under the returned id. Passing
    // nullopt leaves an intent with no outcome, which the report lists as "no outcome recorded".
    void change(ChangeAction action, std::optional<Result> result, QJsonObject after = {},
                std::string reason = {}) {
        Intent in;
        in.action = action;
        in.port = "/dev/ttyUSB0";
        in.baud = 115200;
        in.encoder = encoder;
        if (action == ChangeAction::SelfCal) in.inputs = {{"arc_deg", 360}, {"timeout_s", 10}};
        std::string id, error;
        // ASSERT inside a void helper returns only from the helper. A failed intent therefore
        // skips the outcome, and the test goes on with a log that lacks that change.
        ASSERT_TRUE(log.writeIntent(in, id, error)) << error;
        if (result) {
            ASSERT_TRUE(log.writeOutcome(id, {action, *result, reason, after}, error));
        }
    }
    // Appends bytes unchanged, bypassing ServiceLog. This is used for mount-check and judgement
    // lines, and for hand-built lines. The caller supplies the trailing newline, and the file
    // closes when `f` leaves scope.
    void append(const QByteArray& line) {
        QFile f(QString::fromStdString(logPath));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
    }
    Report report(const QString& serial, const QString& note = {},
                  std::optional<LiveStatus> status = {}) {
        // Only entries for `serial` are scanned. State Read is expected; any other state is
        // reported but does not stop the test.
        const LogFile file = scanLogFile(QString::fromStdString(logPath), serial);
        EXPECT_EQ(file.state, LogFile::State::Read);
        return *assembleReport(file.scan,
                               makeHeader(QStringLiteral("Turnscope"), QStringLiteral("1.0.0.1"),
                                          note, QString::fromStdString(logPath)),
                               status);
    }
    /// The text of the PDF of `r`, laid out as on the page.
    QString pdfText(const Report& r, PageSize page = PageSize::A4,
                    const QString& name = QStringLiteral("report.pdf")) {
        const QString path = dir.filePath(name);
        QString error;
        // Options are the page size, the C locale (so decimals use a point and match figureText
        // below), and a defaulted third field.
        EXPECT_TRUE(saveReport(r, path, ReportFormat::Pdf, {page, QLocale::c(), {}}, error))
            << error.toStdString();
        // -layout keeps each table row on one text line, so a change's time, action and outcome
        // can be found together. "-" sends the text to standard output.
        return poppler("pdftotext", {QStringLiteral("-layout"), path, QStringLiteral("-")});
    }
};

TEST_F(PdfReport, ThePageHoldsEveryValueOfTheJson) {
    test::LoggedCheck logged;
    // Bins 300 to 309 of the logged check are marked as having had no reply, and the page is
    // expected to show them as the range "300-309°".
    logged.emptyFrom = 300;
    logged.emptyTo = 309;
    append(test::mountCheckLine(logged));
    change(ChangeAction::Zero, Result::Done, {{"frames_sent", 2}, {"position_counts", 0}});
    change(ChangeAction::SelfCal, Result::Done, kCalibrated);
    change(ChangeAction::ResetFactory, std::nullopt);
    change(ChangeAction::ResetStatus, Result::Refused, {}, "no such firmware");
    // A live status taken now, so the status section is filled. The page is expected to show the
    // status word in hex and by name.
    const Report r = report(QStringLiteral("SIM001"), QStringLiteral("Line 3, station 2"),
                            LiveStatus{QDateTime::currentDateTimeUtc(), 0x1040, true});
    const QJsonObject json = reportJson(r);
    const QString text = pdfText(r);
    ASSERT_FALSE(text.isEmpty());

    const QJsonObject enc = json.value("encoder").toObject();
    // Each identity text must appear on the page exactly as the JSON holds it.
    for (const char* key : {"part_number", "serial_number", "firmware"})
        EXPECT_TRUE(text.contains(enc.value(key).toString())) << key;
    EXPECT_EQ(enc.value("resolution_bits").toInt(), 19);
    // 2^19 = 524288, read from the "19" in the part number.
    EXPECT_TRUE(text.contains(QStringLiteral("19 bit (524288 counts per revolution)")));
    EXPECT_TRUE(text.contains(QStringLiteral("multiturn")));
    EXPECT_TRUE(text.contains(QStringLiteral("Line 3, station 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("0x1040")));
    EXPECT_TRUE(text.contains(QStringLiteral("Sensor Init, Signal Low")));

    const QJsonObject check = json.value("mounting_check").toObject();
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("PASS"));
    EXPECT_TRUE(text.contains(QStringLiteral("Verdict: PASS")));
    // Uses the same figureText formatting as the report, in the C locale. "-" is what it gives for
    // a missing value, so every figure and limit of this check must have a value to be found on
    // the page.
    for (const auto* list : {&checkFigures(), &checkLimits()}) {
        for (const Figure& f : *list) {
            const QString shown =
                figureText(valueAt(check, f.path), f.unit, f.decimals, QLocale::c());
            EXPECT_NE(shown, QStringLiteral("-")) << f.path;
            EXPECT_TRUE(text.contains(shown)) << f.path << ": " << shown.toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("300-309\u00B0")));
    EXPECT_TRUE(text.contains(QStringLiteral("2026-12-13 09:40:00 UTC")));

    const QJsonObject cal = json.value("self_calibration").toObject();
    EXPECT_EQ(cal.value("eccentricity_um").toInt(), 47);
    for (const Figure& f : selfCalFigures()) {
        const QString shown = figureText(valueAt(cal, f.path), f.unit, f.decimals, QLocale::c());
        EXPECT_TRUE(text.contains(shown)) << f.path << ": " << shown.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Timeout expired, No correction necessary")));

    // Every change on a line of its own with its outcome; the one without marked so.
    const QJsonArray changes = json.value("changes").toArray();
    // The four changes appear in the order they were written. Index 2 is the ResetFactory written
    // without an outcome.
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes[2].toObject().value("result").toString(),
              QStringLiteral("no outcome recorded"));
    for (const QJsonValue& v : changes) {
        const QJsonObject c = v.toObject();
        // The JSON time carries milliseconds. It is reformatted to whole seconds, as the table
        // shows it.
        const QString when = QDateTime::fromString(c.value("time").toString(), Qt::ISODateWithMs)
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The last occurrence is used, so an earlier mention of the same time elsewhere on the
        // page is not mistaken for the change's row.
        ASSERT_GE(text.lastIndexOf(when), 0) << when.toStdString() << "\n" << text.toStdString();
        // The row runs from the time to the end of that text line. With -layout, that line holds
        // the action and outcome columns.
        const QString line = text.mid(text.lastIndexOf(when)).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(line.contains(c.value("action").toString())) << line.toStdString();
        EXPECT_TRUE(line.contains(c.value("result").toString())) << line.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("no such firmware")));
}

TEST_F(PdfReport, ACheckJudgedAgainSaysSoWhereItsVerdictStands) {
    test::LoggedCheck failed;
    failed.verdict = QStringLiteral("FAIL");
    // 190 µm is the gap minimum the check ran under. The judgement line below is expected to relax
    // it to 100, turning FAIL into PASS.
    failed.gapMinLimit = 190.0;
    append(test::mountCheckLine(failed));
    append(test::judgementLine({}));
    const QString pages = pdfText(report(QStringLiteral("SIM001")));
    ASSERT_FALSE(pages.isEmpty());
    // pdftotext separates pages with form feeds, so section 0 is page 1. simplified() collapses
    // the layout's padding and line breaks, so a phrase wrapped across lines still matches.
    const QString first = pages.section(QLatin1Char('\f'), 0, 0).simplified();
    const QString text = pages.simplified();
    // Page 1: the verdict that stands and, under it, how it came to be.
    EXPECT_TRUE(first.contains(QStringLiteral("Verdict: PASS"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral(
        "The check ran FAIL under its own limits; judged again under gap min 100 \u00B5m (was "
        "190): PASS (2026-12-13 09:45:00 UTC from the window on line3-bench by ana)")))
        << first.toStdString();
    // The list of checks: one check, its verdict with the judgement's, which is said under it.
    EXPECT_TRUE(text.contains(QStringLiteral("09:40:00 FAIL, judged"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "777-0badcafe-1 judged again under gap min 100 \u00B5m (was 190): PASS (2026-12-13 "
        "09:45:00 UTC")))
        << text.toStdString();
    // The judgement must appear only as a note under the check it judged, never as a row of its
    // own.
    EXPECT_FALSE(text.contains(QStringLiteral("09:45:00 PASS"))) << "no check of its own";
}

TEST_F(PdfReport, TextsFromTheEncoderAndTheLogStayText) {
    // Markup, entities, quotes and a control byte in the encoder's own numbers. The length is
    // given explicitly so the string holds exactly those bytes.
    encoder = {"<b>KR</b>&amp;\"'", std::string("<i>S\"1</i>\x01", 11), "2.9.1.300"};
    // The reason carries a script tag and a newline. The newline is expected to appear as the
    // escape "\x0A", keeping the reason on one line.
    change(ChangeAction::Zero, Result::Error, {}, "<script>alert('x')</script>\nsecond line");
    test::LoggedCheck logged;
    logged.partNumber = QStringLiteral("<b>KR</b>&amp;\"'");
    logged.serialNumber = QString::fromLatin1("<i>S\"1</i>\x01", 11);
    logged.verdict = QStringLiteral("<font color=red>PASS</font>");
    append(test::mountCheckLine(logged));

    const QString serial = QString::fromLatin1("<i>S\"1</i>\x01", 11);
    const Report r = report(serial, QStringLiteral("<h1>note</h1> &lt;"));
    const QString text = pdfText(r);
    // Markup and entities appear literally, never interpreted. Control characters become \xNN
    // escapes.
    for (const QString& shown :
         {QStringLiteral("<b>KR</b>&amp;\"'"), QStringLiteral("<i>S\"1</i>\\x01"),
          QStringLiteral("<script>alert('x')</script>\\x0Asecond line"),
          QStringLiteral("<font color=red>PASS</font>"), QStringLiteral("<h1>note</h1> &lt;")}) {
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
    }
    // The JSON holds the same texts, escaped by JSON.
    const QJsonObject json =
        QJsonDocument::fromJson(reportJsonBytes(r)).object().value("encoder").toObject();
    EXPECT_EQ(json.value("part_number").toString(), QStringLiteral("<b>KR</b>&amp;\"'"));
    EXPECT_EQ(json.value("serial_number").toString(), serial);
    // JSON writes the control byte as an escape, so the raw byte never appears in the output.
    EXPECT_FALSE(reportJsonBytes(r).contains('\x01'));
}

TEST_F(PdfReport, SectionsWithNothingInTheLogSaySo) {
    // Only a zero change is logged: no mount check, no self-calibration, and no live status passed
    // to report().
    change(ChangeAction::Zero, Result::Done);
    const Report r = report(QStringLiteral("SIM001"));
    const QString text = pdfText(r);
    EXPECT_TRUE(
        text.contains(QStringLiteral("The service log holds no mounting check of this encoder.")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("The service log holds no self-calibration result of this encoder.")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("The encoder was not connected when the report was made.")));
    const QJsonObject json = reportJson(r);
    // An empty section is null in the JSON, while the page explains it in words.
    for (const char* key : {"mounting_check", "self_calibration", "status"})
        EXPECT_TRUE(json.value(key).isNull()) << key;
}

TEST_F(PdfReport, AComponentWithNoFigureToShowSaysWhy) {
    // A check read from too little of the turn has no once-per-turn figure; a twice-per-turn
    // component below its own uncertainty has no angle. Neither shows as a bare number.
    struct Case {
        const char* name;
        QJsonObject once;
        QJsonObject twice;
        const char* onceShown;
        const char* twiceShown;
    };
    // A null figure stands for one the check could not compute.
    const QJsonValue none(QJsonValue::Null);
    const Case cases[] = {
        {"too little of the turn",
         {{"amplitude_um", none}, {"closest_deg", none}, {"needs_more_of_turn", true}},
         {{"amplitude_um", none}, {"angle_deg", none}, {"needs_more_of_turn", true}},
         "needs more of the turn (54\u00B0 read)",
         "needs more of the turn (54\u00B0 read)"},
        {"twice per turn not found",
         {{"amplitude_um", 24.9}, {"closest_deg", 135.2}, {"uncertainty_um", 0.4}},
         {{"amplitude_um", 0.3}, {"angle_deg", none}, {"uncertainty_um", 0.6}},
         "24.9 \u00B5m at 135.2\u00B0",
         "none found (at most 1.0 \u00B5m)"},
        {"twice per turn found",
         {{"amplitude_um", 24.9}, {"closest_deg", 135.2}, {"uncertainty_um", 0.4}},
         {{"amplitude_um", 6.2}, {"angle_deg", 40.0}, {"uncertainty_um", 2.5}},
         "24.9 \u00B5m at 135.2\u00B0",
         "6.2 \u00B5m at 40.0\u00B0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default logged check and replaces only its two components and
        // the portion of the turn read. The 54 appears in the expected "54° read".
        QJsonObject line =
            QJsonDocument::fromJson(test::mountCheckLine(test::LoggedCheck{})).object();
        QJsonObject check = line.value("check").toObject();
        check.insert("once_per_turn", c.once);
        check.insert("twice_per_turn", c.twice);
        check.insert("read_deg", 54);
        line.insert("check", check);
        // The log is removed first, so each case's report sees only its own line.
        QFile::remove(QString::fromStdString(logPath));
        append(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        const QString text = pdfText(report(QStringLiteral("SIM001")));
        // Returns the text from the label to the end of its line, or an empty string if the label
        // is missing, so the contains check below fails.
        const auto row = [&](const char* label) {
            const qsizetype at = text.indexOf(QString::fromUtf8(label));
            return at < 0 ? QString() : text.mid(at).section(QLatin1Char('\n'), 0, 0);
        };
        EXPECT_TRUE(row("Once per turn, amplitude").contains(QString::fromUtf8(c.onceShown)))
            << row("Once per turn, amplitude").toStdString();
        EXPECT_TRUE(row("Twice per turn, amplitude").contains(QString::fromUtf8(c.twiceShown)))
            << row("Twice per turn, amplitude").toStdString();
    }
}

TEST_F(PdfReport, FillsA4OrLetterPagesAndRepeatsTheTableHeadOnEach) {
    // 120 changes are enough to run the table onto at least three pages.
    for (int i = 0; i < 120; ++i)
        change(ChangeAction::Zero, Result::Done, {{"position_counts", i}});
    const Report r = report(QStringLiteral("SIM001"));
    const struct {
        PageSize page;
        const char* size;
    } cases[] = {{PageSize::A4, "(A4)"}, {PageSize::Letter, "(letter)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString text = pdfText(r, c.page, QStringLiteral("pages.pdf"));
        // pdfinfo names the page size, for example "(A4)" or "(letter)", on its page-size line.
        const QString info = poppler("pdfinfo", {dir.filePath(QStringLiteral("pages.pdf"))});
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.size))) << info.toStdString();
        // If the count is missing, it parses as 0 and fails the check for at least three pages.
        const int pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        EXPECT_GE(pages, 3);
        // "Page N of N" can only appear on the last page, so this also shows the footer uses the
        // final count.
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
        // The table runs over every page but perhaps the first: its head on each.
        EXPECT_GE(text.count(QRegularExpression(
                      QStringLiteral("Time \\(UTC\\) +Action +Outcome +Details"))),
                  pages - 1);
    }
}

}  // namespace

TEST(GapPlot, DrawsTheCurveHigherWhereTheGapIsLargerAndNothingWhereNoReplyFell) {
    GapCurve curve;
    for (int i = 0; i < kBins; ++i) {
        // Bins 250 to 299 get no values, standing for angles where no reply fell. Bin i is treated
        // as degree i here.
        if (i >= 250 && i < 300) continue;
        // At 10° the mean is 200 - 30·cos 10° ≈ 170.5 µm; at 170° it is about 229.5 µm.
        const double mean = 200.0 - 30.0 * std::cos(i * 3.14159265358979 / 180.0);
        curve.mean[i] = mean;
        curve.min[i] = mean - 5;
        curve.max[i] = mean + 5;
    }
    curve.limitMin = 150;
    curve.limitMax = 260;
    QImage image(1000, 450, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        drawGapPlot(p, QRectF(0, 0, 1000, 450), curve, QLocale::c());
    }
    // A summed RGB difference under 40 tolerates antialiased edges.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b)) <
               40;
    };
    // The rows of a column (at `degrees`) in `colour`, top to bottom.
    const auto rows = [&](double degrees, QRgb colour) {
        std::vector<int> out;
        // Assumes a plot area starting at x = 70, 916 px wide, with rows 34 to 403 inside it.
        // These must follow drawGapPlot's layout if that changes. For example, 170.5° maps to x =
        // 70 + 433.8, giving column 503.
        const int x = static_cast<int>(70 + degrees / 360.0 * 916);
        for (int y = 34; y < 404; ++y) {
            if (near(image.pixel(x, y), colour)) out.push_back(y);
        }
        return out;
    };
    const std::vector<int> low = rows(10.5, kPlotMeanColour);    // about 170 µm
    const std::vector<int> high = rows(170.5, kPlotMeanColour);  // about 230 µm
    ASSERT_FALSE(low.empty());
    ASSERT_FALSE(high.empty());
    // Smaller y is higher up, so the larger gap must be drawn at least 50 rows above the smaller
    // one.
    EXPECT_LT(high.front() + 50, low.front());
    EXPECT_FALSE(rows(170.5, kPlotEnvelopeColour).empty());
    // In a bin with no data, neither the mean nor the envelope is drawn, but the band still is.
    EXPECT_TRUE(rows(275.5, kPlotMeanColour).empty());
    EXPECT_TRUE(rows(275.5, kPlotEnvelopeColour).empty());
    EXPECT_FALSE(rows(275.5, kPlotBandColour).empty());
}

}  // namespace ts::report
