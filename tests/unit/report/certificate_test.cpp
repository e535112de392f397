// The commissioning certificate from fixture logs: a PASS, a FAIL after failed attempts with
// skipped steps, a hostile customer name; what the JSON holds, what the PDF shows, which
// procedure is found, and what is said when there is none.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include "report/certificate.h"
#include "report/certificate_pdf.h"
#include "report/report_file.h"
#include "session/service_log.h"
#include "support/mount_check_line.h"

namespace ts::report {
namespace {

using namespace servicelog;

/// A mount-check line with keys added to its "check" object.
QByteArray checkLine(test::LoggedCheck logged, const QJsonObject& extra = {}) {
    // Parses the helper's line and merges `extra` into its "check" object, so a key already there
    // is replaced. It then writes the line back compactly with a newline, so each record stays on
    // a line of its own.
    QJsonObject line = QJsonDocument::fromJson(test::mountCheckLine(logged)).object();
    QJsonObject check = line.value("check").toObject();
    for (auto it = extra.begin(); it != extra.end(); ++it) check.insert(it.key(), it.value());
    line.insert("check", check);
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

/// A "commission" event line of the encoder SIM001.
QByteArray commissionLine(const QString& id, const QString& time, const QJsonObject& commission,
                          const QString& part = QStringLiteral("KR106BAA19M00000")) {
    // Writes the event by hand rather than through ServiceLog. The serial number is fixed to
    // SIM001 and only the part number can change, which lets a test log the same unit under a
    // second part.
    const QJsonObject line{{"time", time},
                           {"id", id},
                           {"kind", "event"},
                           {"front_end", "window"},
                           {"host", "line3-bench"},
                           {"user", "ana"},
                           {"action", "commission"},
                           {"port", "/dev/ttyUSB0"},
                           {"baud", 115200},
                           {"encoder", QJsonObject{{"part_number", part},
                                                   {"serial_number", "SIM001"},
                                                   {"firmware", "2.9.1.300"}}},
                           {"commission", commission}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// These limits are stored in every commission record, and gap_nominal_um 205 is read back from the
// certificate's procedure.
const QJsonObject kLimits{{"gap_min_um", 150},
                          {"gap_max_um", 260},
                          {"gap_variation_max_um", 80},
                          {"signal_min", 1000},
                          {"gap_nominal_um", 205}};

// This is the self-calibration outcome. The first test expects it to come back unchanged as the
// selfcal step's "after" object.
const QJsonObject kCalibrated{{"counter", 2},
                              {"flags", "0x00"},
                              {"finished", true},
                              {"successful", true},
                              {"eccentricity_um", 12},
                              {"eccentricity_angle_deg", 135},
                              {"radial_shift_um", -8},
                              {"accuracy_before_deg", 0.039},
                              {"accuracy_after_deg", 0.015}};

/// The failure a check logs for a gap below its least, as the check words it.
const QJsonObject kTooClose{
    {"failures",
     QJsonArray{QJsonObject{
         {"limit", "gap_min"},
         {"text",
          "air gap below 190.0 \u00B5m at 72-123\u00B0 (lowest 181.5 \u00B5m at 72.9\u00B0)"},
         {"ranges_deg", QJsonArray{QJsonArray{72, 123}}}}}},
    {"advice",
     QJsonObject{{"readhead", QJsonValue::Null},
                 {"ring", QJsonValue::Null},
                 {"roundness", QJsonValue::Null},
                 {"lines", QJsonArray{"Move the readhead 12 \u00B5m away from the ring."}}}},
    {"notes", QJsonArray{"readings paused for 400 ms at 212\u00B0"}},
    {"read_deg", 360}};

// Each test gets a fresh temporary directory and a ServiceLog writing service-log.jsonl inside it
// as the "window" front end. `minute` steers the log's clock, so lines written through `log` are
// stamped at a chosen minute.
struct CertificateLog : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("service-log.jsonl"));
    // `log` needs `path`, and `path` needs `dir`. Members are initialised in the order they are
    // declared, so this order must be kept.
    ServiceLog log{path.toStdString(), "window"};
    int minute = 0;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The clock reads `minute` at each call. change() therefore sets `minute` before writing,
        // and both the intent and its outcome are stamped with it.
        log.setClock([this] {
            return QDateTime(QDate(2026, 12, 13), QTime(9, 0), QTimeZone::utc())
                .addSecs(60 * minute);
        });
    }
    // Gives the same instant as the clock but as ISO text with milliseconds. Hand-written lines
    // and logged lines therefore sort on one time scale.
    QString at(int m) const {
        return QDateTime(QDate(2026, 12, 13), QTime(9, 0), QTimeZone::utc())
            .addSecs(60 * m)
            .toString(Qt::ISODateWithMs);
    }
    // Goes around ServiceLog. The file is opened for appending so earlier lines stay, and it
    // closes when `f` leaves scope, before the next write opens it again.
    void append(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    /// A change of SIM001 at `m` with its outcome; its id.
    std::string change(int m, ChangeAction action, const QJsonObject& after) {
        minute = m;
        Intent in;
        in.action = action;
        in.port = "/dev/ttyUSB0";
        in.baud = 115200;
        in.encoder = {"KR106BAA19M00000", "SIM001", "2.9.1.300"};
        // Only self-calibration carries inputs, here a full 360-degree arc and a 10 s timeout.
        if (action == ChangeAction::SelfCal) in.inputs = {{"arc_deg", 360}, {"timeout_s", 10}};
        std::string id, error;
        EXPECT_TRUE(log.writeIntent(in, id, error)) << error;
        // The outcome is written straight after its intent with Result::Done and `after` as its
        // result. Both lines carry the same minute.
        EXPECT_TRUE(log.writeOutcome(id, {action, Result::Done, {}, after}, error)) << error;
        return id;
    }
    // Writes a mount-check line with the given id and verdict. `extra` is merged into its check
    // object, for example kTooClose adds failures, advice and notes.
    void check(int m, const QString& id, const QString& verdict, const QJsonObject& extra = {}) {
        test::LoggedCheck c;
        c.time = at(m);
        c.id = id;
        c.verdict = verdict;
        append(checkLine(c, extra));
    }
    /// A procedure that passed: a check failed once and then passed, calibrated, zeroed,
    /// verified.
    QString passing(int m, const QString& id, const QString& customer = QStringLiteral("ACME")) {
        // Lines are written in time order. Check c1 fails at m, c2 passes at m+1, selfcal runs at
        // m+2, zero at m+4, verify v1 passes at m+6, and the commission is written at m+7.
        check(m, id + QStringLiteral("-c1"), QStringLiteral("FAIL"), kTooClose);
        check(m + 1, id + QStringLiteral("-c2"), QStringLiteral("PASS"));
        const std::string cal = change(m + 2, ChangeAction::SelfCal, kCalibrated);
        const std::string zero = change(m + 4, ChangeAction::Zero,
                                        {{"frames_sent", 6},
                                         {"position_counts", 0},
                                         {"multiturn", 0},
                                         {"zero_taken_at_raw_counts", 246769}});
        check(m + 6, id + QStringLiteral("-v1"), QStringLiteral("PASS"));
        // The commission comes last and only refers to earlier lines: check ids as attempts and
        // the ids returned by change() as changes. The certificate resolves these ids to the
        // logged lines.
        append(commissionLine(
            id, at(m + 7),
            {{"verdict", "PASS"},
             {"started", at(m)},
             {"customer", customer},
             {"machine", "Press 4"},
             {"axis", "C"},
             {"operator", "Ana Novak"},
             {"note", ""},
             {"profile", "KR106 standard"},
             {"limits", kLimits},
             {"zero_position_counts", 0},
             {"steps", QJsonArray{QJsonObject{{"step", "identify"}, {"result", "PASS"}},
                                  QJsonObject{{"step", "check"},
                                              {"result", "PASS"},
                                              {"attempts", QJsonArray{id + "-c1", id + "-c2"}}},
                                  QJsonObject{{"step", "selfcal"},
                                              {"result", "PASS"},
                                              {"change", QString::fromStdString(cal)}},
                                  QJsonObject{{"step", "zero"},
                                              {"result", "PASS"},
                                              {"change", QString::fromStdString(zero)}},
                                  QJsonObject{{"step", "verify"},
                                              {"result", "PASS"},
                                              {"attempts", QJsonArray{id + "-v1"}}}}}}));
        return id;
    }
    /// A procedure that failed: two failed checks, the rest not run or skipped.
    void failing(int m, const QString& id) {
        // Two failed checks at m and m+1, then the commission at m+2 with no changes logged.
        // Profile and zero_position_counts are null, and every step after the check gives a reason
        // for not running.
        check(m, id + QStringLiteral("-c1"), QStringLiteral("FAIL"), kTooClose);
        check(m + 1, id + QStringLiteral("-c2"), QStringLiteral("FAIL"), kTooClose);
        append(commissionLine(
            id, at(m + 2),
            {{"verdict", "FAIL"},
             {"started", at(m)},
             {"customer", "ACME"},
             {"machine", ""},
             {"axis", ""},
             {"operator", "Ana Novak"},
             {"note", ""},
             {"profile", QJsonValue::Null},
             {"limits", kLimits},
             {"zero_position_counts", QJsonValue::Null},
             {"steps",
              QJsonArray{QJsonObject{{"step", "identify"}, {"result", "PASS"}},
                         QJsonObject{{"step", "check"},
                                     {"result", "FAIL"},
                                     {"reason", "the air gap is too small at 72-123\u00B0"},
                                     {"attempts", QJsonArray{id + "-c1", id + "-c2"}}},
                         QJsonObject{{"step", "selfcal"},
                                     {"result", "skipped"},
                                     {"reason", "the profile asks for none"}},
                         QJsonObject{{"step", "zero"},
                                     {"result", "not run"},
                                     {"reason", "the mounting check failed"}},
                         QJsonObject{{"step", "verify"},
                                     {"result", "not run"},
                                     {"reason", "the mounting check failed"}}}}}));
    }
    // Looks up a commission of SIM001 either by id or as "latest", optionally limited to one part
    // number. The header carries the program name, the version and the log path.
    FoundCertificate find(const QString& which, const QString& part = {}) {
        return findCertificate(
            path, QStringLiteral("SIM001"), part, which,
            makeHeader(QStringLiteral("Turnscope"), QStringLiteral("3.1.0.12"), {}, path));
    }
    /// Whether the PDF's text can be read here (not under wine, where no pdftotext runs).
    static bool canReadPdf() {
        // Whether the tests can read PDF text depends only on whether a pdftotext executable is on
        // the search path.
        return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    }
    /// The PDF's text, laid out as on the page; the pages kept as PNG beside it when `png`.
    QString pdfText(const Certificate& c, const QString& name, PageSize page = PageSize::A4) {
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        QString error;
        // Renders with the C locale so the expected numbers and texts do not depend on the
        // machine's locale.
        EXPECT_TRUE(saveCertificate(c, pdf, ReportFormat::Pdf, {page, QLocale::c(), {}}, error))
            << error.toStdString();
        // When TURNSCOPE_KEEP_PDF names a directory, a copy of the PDF is kept there for
        // inspection.
        if (!qEnvironmentVariableIsEmpty("TURNSCOPE_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("TURNSCOPE_KEEP_PDF") + QLatin1Char('/') + name +
                                 QStringLiteral(".pdf"));
        QProcess p;
        // -layout keeps the page layout and "-" sends the text to standard output. Pages are
        // separated by form feeds, which the tests split on.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // Gives an empty string if pdftotext has not finished within 60 s. The caller asserts that
        // the text is not empty.
        if (!p.waitForFinished(60000)) return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(CertificateLog, APassHoldsTheProcedureItsStepsAndWhatTheyName) {
    // The failed procedure is logged first. "latest" must therefore choose the later PASS, p2, by
    // its commission.
    failing(0, QStringLiteral("p1"));
    passing(10, QStringLiteral("p2"));
    const FoundCertificate found = find(QStringLiteral("latest"));
    ASSERT_EQ(found.state, FoundCertificate::State::Made);
    const Certificate& c = *found.certificate;
    EXPECT_EQ(c.procedure.id, QStringLiteral("p2"));

    const QJsonObject json = certificateJson(c);
    EXPECT_EQ(json.value("verdict").toString(), QStringLiteral("PASS"));
    const QJsonObject procedure = json.value("procedure").toObject();
    EXPECT_EQ(procedure.value("customer").toString(), QStringLiteral("ACME"));
    EXPECT_EQ(procedure.value("operator").toString(), QStringLiteral("Ana Novak"));
    EXPECT_EQ(procedure.value("limits").toObject().value("gap_nominal_um").toDouble(), 205);
    EXPECT_EQ(json.value("encoder").toObject().value("resolution_bits").toInt(), 19);
    const QJsonArray steps = json.value("steps").toArray();
    ASSERT_EQ(steps.size(), 5);
    // steps[1] is the check step. Its attempts are the logged checks the commission named, in the
    // order it named them, each with its own verdict and figures.
    const QJsonArray attempts = steps[1].toObject().value("attempts").toArray();
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(attempts[0].toObject().value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(attempts[1].toObject().value("id").toString(), QStringLiteral("p2-c2"));
    EXPECT_EQ(attempts[1].toObject().value("gap_um").toObject().value("mean").toDouble(), 205.0);
    // The zero change appears in words, including the raw count 246769. The raw key names must
    // never reach the PDF, as the end of this test checks.
    EXPECT_EQ(steps[3].toObject().value("change").toObject().value("words").toString(),
              QStringLiteral("Zero here: done; position afterwards 0 counts (0.000\u00B0); turns "
                             "afterwards 0; taken where the encoder counted 246769"));
    // The selfcal step's "after" is kept exactly as the outcome logged it.
    EXPECT_EQ(steps[2].toObject().value("change").toObject().value("after").toObject(),
              kCalibrated);

    if (!canReadPdf())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/deps installs it";
    const QString text = pdfText(c, QStringLiteral("pass"));
    ASSERT_FALSE(text.isEmpty());
    // The text before the first form feed is page 1.
    const QString first = text.section(QLatin1Char('\f'), 0, 0);
    // Page 1 is the summary, the sign-off at its foot.
    for (const char* expected :
         {"Commissioning certificate", "Verdict: PASS", "ACME", "Press 4", "Ana Novak",
          "KR106BAA19M00000", "SIM001", "2.9.1.300", "19 bit", "Final check", "Smallest air gap",
          "Runout, once per turn", "Lowest signal level", "successful",
          "Zero here: done; position afterwards 0 counts (0.000\u00B0)", "Sign-off", "Signature",
          "PASS (2 attempts)"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << first.toStdString();
    // The details: every attempt, the failure once in words, the advice and notes as logged.
    for (const char* expected : {"p2-c1", "p2-c2", "p2-v1", "Ring eccentricity", "KR106 standard"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("zero_taken_at_raw_counts")));
    EXPECT_FALSE(text.contains(QStringLiteral("frames_sent")));
}

TEST_F(CertificateLog, AFailShowsEveryAttemptAndWhyTheOtherStepsDidNotRun) {
    // This time the PASS comes first and the FAIL at minute 20 is the latest.
    passing(0, QStringLiteral("p1"));
    failing(20, QStringLiteral("p2"));
    const FoundCertificate found = find(QStringLiteral("latest"));
    ASSERT_EQ(found.state, FoundCertificate::State::Made);
    const Certificate& c = *found.certificate;
    const QJsonObject json = certificateJson(c);
    EXPECT_EQ(json.value("verdict").toString(), QStringLiteral("FAIL"));
    const QJsonArray steps = json.value("steps").toArray();
    EXPECT_EQ(steps[2].toObject().value("result").toString(), QStringLiteral("skipped"));
    EXPECT_EQ(steps[2].toObject().value("reason").toString(),
              QStringLiteral("the profile asks for none"));
    // A skipped step made no change, so its "change" is null.
    EXPECT_TRUE(steps[2].toObject().value("change").isNull());

    if (!canReadPdf())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/deps installs it";
    const QString text = pdfText(c, QStringLiteral("fail"));
    const QString first = text.section(QLatin1Char('\f'), 0, 0);
    for (const char* expected :
         {"Verdict: FAIL", "skipped: the profile asks for none",
          "not run: the mounting check failed", "FAIL: the air gap is too small at 72-123\u00B0"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << first.toStdString();
    // Every attempt; the final one's advice and notes as it logged them.
    for (const char* expected :
         {"p2-c1", "p2-c2", "Move the readhead 12 \u00B5m away from the ring.",
          "readings paused for 400 ms at 212\u00B0"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The final attempt's failure, once, in words, its angles not twice.
    const QString failure = QStringLiteral("air gap below 190.0 \u00B5m at 72-123\u00B0");
    // Both attempts logged the same failure, yet its text appears once, because only the final
    // attempt's failure is shown. The raw limit key and a repeat of the angles in brackets must
    // not show.
    EXPECT_EQ(text.count(failure), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("gap_min")));
    EXPECT_FALSE(text.contains(QStringLiteral("(72-123\u00B0)")));
}

TEST_F(CertificateLog, AnAttemptJudgedAgainIsThatAttemptWithItsJudgement) {
    passing(0, QStringLiteral("p1"));
    test::LoggedJudgement judged;
    // Re-judges the first check, p1-c1, at minute 3, after c2 and before selfcal. The helper's
    // default judgement produces the text expected below.
    judged.of = QStringLiteral("p1-c1");
    judged.time = at(3);
    append(test::judgementLine(judged));
    const FoundCertificate found = find(QStringLiteral("latest"));
    ASSERT_EQ(found.state, FoundCertificate::State::Made);
    const QJsonArray attempts = certificateJson(*found.certificate)
                                    .value("steps")
                                    .toArray()[1]
                                    .toObject()
                                    .value("attempts")
                                    .toArray();
    // The judgement joins the attempt it names and does not become a third attempt.
    ASSERT_EQ(attempts.size(), 2) << "no attempt of its own";
    const QJsonObject first = attempts[0].toObject();
    EXPECT_EQ(first.value("verdict").toString(), QStringLiteral("FAIL"));
    const QJsonArray judgements = first.value("judgements").toArray();
    ASSERT_EQ(judgements.size(), 1);
    EXPECT_EQ(judgements[0].toObject().value("text").toString(),
              QStringLiteral("judged again under gap min 100 \u00B5m (was 190): PASS"));
    // Compared as QDateTime so that differences in formatting, such as the zone suffix, do not
    // matter.
    EXPECT_EQ(
        QDateTime::fromString(judgements[0].toObject().value("time").toString(), Qt::ISODateWithMs),
        QDateTime::fromString(at(3), Qt::ISODateWithMs));
    // Only the attempt that was named carries the judgement.
    EXPECT_TRUE(attempts[1].toObject().value("judgements").toArray().isEmpty());
}

TEST_F(CertificateLog, TextsTheUserTypedStayText) {
    // The customer name holds markup, an HTML entity, a BEL control character and a newline.
    const QString hostile = QStringLiteral("<b>ACME</b> &amp; <script>x</script>\x07\n");
    passing(0, QStringLiteral("p1"), hostile);
    const FoundCertificate found = find(QStringLiteral("p1"));
    ASSERT_EQ(found.state, FoundCertificate::State::Made);
    // The certificate object keeps the name unchanged, but the serialised JSON must hold no raw
    // BEL byte.
    EXPECT_EQ(certificateJson(*found.certificate).value("procedure").toObject().value("customer"),
              hostile);
    EXPECT_FALSE(certificateJsonBytes(*found.certificate).contains('\x07'));
    for (PageSize page : {PageSize::A4, PageSize::Letter}) {
        // GTEST_SKIP ends the whole test, so the first pass through the loop decides whether any
        // page size is tried.
        if (!canReadPdf())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/deps installs it";
        const QString text = pdfText(*found.certificate, QStringLiteral("hostile"), page);
        // On both A4 and Letter, the markup prints as literal text and the control characters
        // print as \x07 and \x0A.
        EXPECT_TRUE(text.contains(QStringLiteral("<b>ACME</b> &amp; <script>x</script>\\x07\\x0A")))
            << text.toStdString();
    }
}

TEST_F(CertificateLog, FindsTheProcedureAskedForOrSaysWhyNot) {
    // With nothing written yet, the state is NoLog.
    EXPECT_EQ(find(QStringLiteral("latest")).state, FoundCertificate::State::NoLog);
    passing(0, QStringLiteral("p1"));
    passing(20, QStringLiteral("p2"));
    // "latest" picks the later commission, while the older one can still be asked for by its id.
    EXPECT_EQ(find(QStringLiteral("latest")).certificate->procedure.id, QStringLiteral("p2"));
    EXPECT_EQ(find(QStringLiteral("p1")).certificate->procedure.id, QStringLiteral("p1"));
    const FoundCertificate none = find(QStringLiteral("p9"));
    EXPECT_EQ(none.state, FoundCertificate::State::NoSuchItem);
    // The problem text names the log path, the serial number and the id that was asked for.
    EXPECT_EQ(foundCertificateProblem(none, path, QStringLiteral("SIM001"), QStringLiteral("p9")),
              QStringLiteral("the service log %1 holds no commissioning with the id p9 for s/n "
                             "SIM001; no certificate was written")
                  .arg(path));
    // The same serial number under another part number: which one must be said.
    append(commissionLine(QStringLiteral("p3"), at(50), {{"verdict", "PASS"}},
                          QStringLiteral("KR101XYZ21S00000")));
    const FoundCertificate both = find(QStringLiteral("latest"));
    EXPECT_EQ(both.state, FoundCertificate::State::Ambiguous);
    // Ambiguous lists both part numbers, the one logged first coming first here.
    EXPECT_EQ(both.parts, (QStringList{QStringLiteral("KR106BAA19M00000"),
                                       QStringLiteral("KR101XYZ21S00000")}));
    // Naming the part settles the ambiguity and gives p3.
    EXPECT_EQ(find(QStringLiteral("latest"), QStringLiteral("KR101XYZ21S00000"))
                  .certificate->procedure.id,
              QStringLiteral("p3"));
    // A serial number with no lines at all gives NothingLogged, which differs from NoLog and
    // NoSuchItem. The header here is left empty.
    EXPECT_EQ(
        findCertificate(path, QStringLiteral("OTHER1"), {}, QStringLiteral("latest"), {}).state,
        FoundCertificate::State::NothingLogged);
}

}  // namespace
}  // namespace ts::report
