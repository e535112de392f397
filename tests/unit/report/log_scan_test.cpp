// The report's reader of the service log: the lines of one encoder, changes paired with
// their outcomes, the latest mounting check, serial numbers compared as the encoder pads
// them, and lines it cannot read counted, not fatal.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "report/check_figures.h"
#include "report/log_scan.h"
#include "report/report_file.h"
#include "report/report_json.h"
#include "report/report_text.h"
#include "session/service_log.h"
#include "support/mount_check_line.h"
#include "util/encoder_number.h"

namespace ts::report {
namespace {

using namespace servicelog;

// QTime(9, minute) is valid only for minute below 60, and every call here stays below that.
QDateTime at(int minute) {
    return QDateTime(QDate(2026, 12, 13), QTime(9, minute), QTimeZone::utc());
}

/// A log written by the session's own writer, with hand-made lines added.
struct WrittenLog : ::testing::Test {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("service-log.jsonl")).toStdString();
    // The writer is the "cli" front end, and each change's origin is expected to say so.
    ServiceLog log{path, "cli"};
    QDateTime now = at(0);

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The clock returns `now`, which each helper sets before it writes, so timestamps follow
        // the test's script.
        log.setClock([this] { return now; });
    }
    Intent intent(ChangeAction action, const std::string& serial,
                  const std::string& part = "KR106BAA19M00000") {
        Intent in;
        in.action = action;
        in.port = "/dev/ttyUSB0";
        in.baud = 115200;
        in.encoder = {part, serial, "2.9.1.300"};
        in.state = {true, 1000, 0, 0x1000, false};
        if (action == ChangeAction::SelfCal) in.inputs = {{"arc_deg", 360}, {"timeout_s", 10}};
        return in;
    }
    /// An intent at `minute` and, unless `result` is empty, its outcome a minute later.
    void change(int minute, ChangeAction action, const std::string& serial,
                std::optional<Result> result, QJsonObject after = {}) {
        // The intent is stamped at `minute` and its outcome at `minute + 1`. With no result, the
        // intent stands alone, as after a crash.
        now = at(minute);
        std::string id, error;
        ASSERT_TRUE(log.writeIntent(intent(action, serial), id, error)) << error;
        if (!result) return;
        now = at(minute + 1);
        ASSERT_TRUE(log.writeOutcome(id, {action, *result, {}, after}, error)) << error;
    }
    void append(const QByteArray& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    // Reopens the file on every call, so each scan reads from the start and sees every append made
    // so far.
    LogScan scan(const QString& serial) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return scanLog(f, serial);
    }
};

TEST_F(WrittenLog, KeepsTheChangesOfOneEncoderWithTheirOutcomesOldestFirst) {
    const QJsonObject calibrated{{"counter", 2},
                                 {"flags", "0x00"},
                                 {"finished", true},
                                 {"successful", true},
                                 {"eccentricity_um", 12},
                                 {"eccentricity_angle_deg", 135},
                                 {"radial_shift_um", -8},
                                 {"accuracy_before_deg", 0.039},
                                 {"accuracy_after_deg", 0.015}};
    change(10, ChangeAction::Zero, "SIM001", Result::Done, {{"position_counts", 0}});
    // Logged for OTHER1, so it must not show among SIM001's changes.
    change(12, ChangeAction::Zero, "OTHER1", Result::Refused);
    change(14, ChangeAction::SelfCal, "SIM001", Result::Done, calibrated);
    change(16, ChangeAction::ResetFactory, "SIM001", std::nullopt);  // the program died here
    now = at(18);
    std::string error;
    // A debug-unlock event has no separate outcome line, yet it is listed as a change whose
    // outcome reads "done".
    ASSERT_TRUE(log.writeEvent({ChangeAction::DebugUnlock,
                                {},
                                "/dev/ttyUSB0",
                                115200,
                                {"KR106BAA19M00000", "SIM001", "2.9.1.300"}},
                               error));
    // A change written earlier in the file but later in time comes last.
    change(30, ChangeAction::ZeroMultiturn, "SIM001", Result::ConnectionLost);
    // Written after the change at minute 30 but stamped at minute 20, so the scan must order
    // changes by time.
    change(20, ChangeAction::ResetStatus, "SIM001", Result::NothingSent);

    const LogScan s = scan(QStringLiteral("SIM001"));
    ASSERT_TRUE(s.found());
    struct Row {
        const char* action;
        const char* outcome;
    };
    // The times are 10, 14, 16, 18, 20 and 30. Their file order, by contrast, ends with 30 and
    // then 20.
    const Row expected[] = {{"zero", "done"},
                            {"selfcal", "done"},
                            {"reset-factory", "no outcome recorded"},
                            {"debug-unlock", "done"},
                            {"reset-status", "nothing sent"},
                            {"zero-multiturn", "connection lost"}};
    ASSERT_EQ(s.changes.size(), std::size(expected));
    for (std::size_t i = 0; i < s.changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.changes[i].action, QString::fromLatin1(expected[i].action));
        EXPECT_EQ(outcomeText(s.changes[i]), QString::fromLatin1(expected[i].outcome));
    }
    EXPECT_EQ(s.changes[0].after.value("position_counts").toInt(-1), 0);
    EXPECT_EQ(s.changes[1].after, calibrated);
    EXPECT_EQ(s.changes[1].inputs.value("arc_deg").toInt(), 360);
    EXPECT_EQ(s.changes[0].origin.frontEnd, QStringLiteral("cli"));
    EXPECT_EQ(s.unreadableLines, 0);

    Report report;
    report.changes = s.changes;
    const Change* cal = latestSelfCalibration(report);
    ASSERT_NE(cal, nullptr);
    // Of all the changes, only the one at minute 14 is a self-calibration.
    EXPECT_EQ(cal->time, at(14));
}

TEST_F(WrittenLog, TakesTheLatestMountingCheckAndIdentityByTime) {
    test::LoggedCheck later;
    // The FAIL check is stamped later but written before the earlier one. It wins by time, and its
    // firmware becomes the identity's firmware.
    later.time = QStringLiteral("2026-12-13T11:00:00.000Z");
    later.verdict = QStringLiteral("FAIL");
    later.firmware = QStringLiteral("2.9.1.301");
    test::LoggedCheck earlier;
    earlier.time = QStringLiteral("2026-12-13T10:00:00.000Z");
    test::LoggedCheck other;  // another encoder, latest of all
    other.time = QStringLiteral("2026-12-13T12:00:00.000Z");
    other.serialNumber = QStringLiteral("OTHER1");
    // The zero is the only change, so the mount-check lines must not add to the change list.
    change(10, ChangeAction::Zero, "SIM001", Result::Done);
    append(test::mountCheckLine(later));
    append(test::mountCheckLine(earlier));
    append(test::mountCheckLine(other));

    const LogScan s = scan(QStringLiteral("SIM001"));
    ASSERT_TRUE(s.check);
    EXPECT_EQ(s.check->check.value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(s.check->origin.host, QStringLiteral("line3-bench"));
    // The check is no change: the list holds the zero only.
    ASSERT_EQ(s.changes.size(), 1u);
    ASSERT_TRUE(s.identity);
    EXPECT_EQ(s.identity->firmware, QStringLiteral("2.9.1.301"));
    EXPECT_EQ(s.identity->resolutionBits, 19);
    EXPECT_EQ(s.identity->multiturn, true);
}

TEST_F(WrittenLog, ACheckJudgedAgainIsThatCheckWithItsJudgementNotACheckOfItsOwn) {
    test::LoggedCheck failed;
    failed.verdict = QStringLiteral("FAIL");
    failed.gapMinLimit = 190.0;
    test::LoggedCheck before;  // an earlier check, never judged again
    before.time = QStringLiteral("2026-12-13T09:00:00.000Z");
    before.id = QStringLiteral("777-0badcafe-0");
    append(test::mountCheckLine(before));
    append(test::mountCheckLine(failed));
    // Judged again twice, the last one stands; and judgements that name no check of SIM001.
    test::LoggedJudgement first;
    first.gapMin = 150.0;
    first.verdict = QStringLiteral("FAIL");
    test::LoggedJudgement second;
    // `first` keeps the helper's default time, which the test treats as earlier than 09:50. Sorted
    // by time it comes first, and `second` is the judgement that stands even though it was written
    // earlier.
    second.time = QStringLiteral("2026-12-13T09:50:00.000Z");
    second.id = QStringLiteral("777-0badcafe-10");
    test::LoggedJudgement unknown;
    unknown.of = QStringLiteral("no-such-check");
    test::LoggedJudgement other;
    other.serialNumber = QStringLiteral("OTHER1");
    append(test::judgementLine(second));
    append(test::judgementLine(first));
    append(test::judgementLine(unknown));
    // These two name no check of SIM001. The scan must drop them rather than invent a check for
    // them.
    append(test::judgementLine(other));

    const LogScan s = scan(QStringLiteral("SIM001"));
    ASSERT_EQ(s.checks.size(), 2u) << "no check of its own";
    EXPECT_TRUE(s.changes.empty()) << "nor a change";
    ASSERT_TRUE(s.check);
    EXPECT_EQ(s.check->id, failed.id) << "the latest check is the check judged again";
    EXPECT_TRUE(s.checks[0].judgements.empty());
    ASSERT_EQ(s.check->judgements.size(), 2u) << "by time, not by their order in the file";
    EXPECT_EQ(s.check->judgements[0].id, first.id);
    const Judgement* judged = s.check->judged();
    ASSERT_NE(judged, nullptr);
    EXPECT_EQ(judged->id, second.id);
    EXPECT_EQ(judged->origin.user, QStringLiteral("ana"));
    EXPECT_EQ(judged->time, at(50));
    EXPECT_EQ(judgementText(judged->judgement, QLocale::c()),
              QStringLiteral("judged again under gap min 100 \u00B5m (was 190): PASS"));
    // The verdict text joins the verdict the check gave when it ran with the latest judgement.
    EXPECT_EQ(checkVerdictText(*s.check), QStringLiteral("FAIL, judged again: PASS"));
    EXPECT_EQ(s.check->check.value("verdict").toString(), QStringLiteral("FAIL"))
        << "the check keeps what it was judged to when it ran";

    // The report shows it so: the check with its judgements, each in words.
    const std::optional<Report> report = assembleReport(
        s, makeHeader(QStringLiteral("turnscope-cli"), QStringLiteral("3.1.0.12"), {}, {}),
        std::nullopt, CheckChoice{CheckChoice::Pick::Latest, {}});
    ASSERT_TRUE(report);
    const QJsonObject json = reportJson(*report);
    const QJsonObject shown = json.value("mounting_check").toObject();
    EXPECT_EQ(shown.value("id").toString(), failed.id);
    EXPECT_EQ(shown.value("verdict").toString(), QStringLiteral("FAIL"));
    const QJsonArray judgements = shown.value("judgements").toArray();
    ASSERT_EQ(judgements.size(), 2);
    const QJsonObject last = judgements[1].toObject();
    EXPECT_EQ(last.value("verdict").toString(), QStringLiteral("PASS"));
    EXPECT_EQ(last.value("of").toString(), failed.id);
    EXPECT_EQ(last.value("user").toString(), QStringLiteral("ana"));
    EXPECT_EQ(last.value("was").toObject().value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(last.value("text").toString(),
              QStringLiteral("judged again under gap min 100 \u00B5m (was 190): PASS"));
    const QJsonArray checks = json.value("checks").toArray();
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks[0].toObject().value("judgement").isNull());
    // In the list of checks, "judgement" is the one that stands, and it is null for a check never
    // judged again.
    EXPECT_EQ(checks[1].toObject().value("judgement").toObject().value("id").toString(), second.id);
}

TEST_F(WrittenLog, ComparesSerialNumbersWithoutTheirPaddingAndABlankOneMatchesNone) {
    change(1, ChangeAction::Zero, "SIM001", Result::Done);
    // These serials carry trailing spaces, trailing NULs and a leading space, and each still names
    // the same unit. The lowercase serial is a different unit, and the all-blank one matches
    // nothing.
    change(3, ChangeAction::Zero, "SIM001  ", Result::Done);
    change(5, ChangeAction::Zero, std::string("SIM001\0\0", 8), Result::Done);
    change(7, ChangeAction::Zero, " SIM001", Result::Done);  // padded in front: the same unit
    change(9, ChangeAction::Zero, "sim001", Result::Done);
    change(11, ChangeAction::Zero, "      ", Result::Done);

    const struct {
        const char* wanted;
        std::size_t changes;
    } cases[] = {{"SIM001", 4u}, {"SIM001 ", 4u}, {"sim001", 1u}, {" SIM001", 4u},
                 {"", 0u},       {"   ", 0u},     {"SIM00", 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        const LogScan s = scan(QString::fromLatin1(c.wanted));
        EXPECT_EQ(s.changes.size(), c.changes);
        EXPECT_EQ(s.found(), c.changes > 0);
    }
    // The identity reports the serial without its padding.
    EXPECT_EQ(scan(QStringLiteral("SIM001")).identity->serialNumber, QStringLiteral("SIM001"));
}

TEST_F(WrittenLog, MatchesAsHistoryDoesAndTellsEncodersThatShareASerialNumberApart) {
    // The encoders' fields as they come: padded at either end, with NULs or spaces.
    const struct {
        std::string serial;
        std::string part;
    } lines[] = {{"   12345", "KR106BAA19M00000"},
                 {std::string("12345\0", 6), "KR106BAA19M00000  "},
                 {"12345", "KR101XYZ21S00000"},
                 {"123456", "KR106BAA19M00000"}};
    int minute = 0;
    for (const auto& l : lines) {
        now = at(minute += 2);
        std::string id, error;
        ASSERT_TRUE(log.writeIntent(intent(ChangeAction::Zero, l.serial, l.part), id, error))
            << error;
        // The one rule: history's filter takes the same lines.
        EXPECT_EQ(numberMatches(l.serial, "12345"), l.serial != "123456");
    }
    test::LoggedCheck check;
    check.serialNumber = QStringLiteral("  12345");
    check.partNumber = QStringLiteral("KR101XYZ21S00000");
    append(test::mountCheckLine(check));

    // Two part numbers: which one must be said, and nothing else is kept.
    const LogScan both = scan(QStringLiteral("12345"));
    // With two parts, found() is false and no changes are kept until a part is chosen.
    EXPECT_FALSE(both.found());
    EXPECT_EQ(both.parts, (QStringList{QStringLiteral("KR106BAA19M00000"),
                                       QStringLiteral("KR101XYZ21S00000")}));
    EXPECT_TRUE(both.changes.empty());

    struct {
        const char* part;
        std::size_t changes;
        std::size_t checks;
    } const picked[] = {
        {"KR106BAA19M00000", 2u, 0u}, {" KR101XYZ21S00000", 1u, 1u}, {"KR1", 0u, 0u}};
    for (const auto& p : picked) {
        SCOPED_TRACE(p.part);
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const LogScan one = scanLog(f, QStringLiteral("12345"), QString::fromLatin1(p.part));
        EXPECT_FALSE(one.ambiguous());
        EXPECT_EQ(one.changes.size(), p.changes);
        EXPECT_EQ(one.checks.size(), p.checks);
        EXPECT_EQ(one.found(), p.changes > 0);
        if (one.found()) {
            EXPECT_EQ(one.identity->serialNumber, QStringLiteral("12345"));
        }
    }
}

TEST_F(WrittenLog, ACancelledScanEndsEarlyAndSaysSo) {
    // The 2100 blank lines come before the change. The cancel callback is asked during the scan
    // and answers yes on its second call.
    append(QByteArray(2100, '\n'));  // blank lines: read, and not counted
    change(1, ChangeAction::Zero, "SIM001", Result::Done);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int asked = 0;
    const LogScan s = scanLog(f, QStringLiteral("SIM001"), {}, [&] { return ++asked == 2; });
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(asked, 2);
    // The scan stopped before reaching the zero, so nothing was found.
    EXPECT_FALSE(s.found());  // the zero comes after where it stopped
    // A scan without a callback is never cancelled.
    EXPECT_FALSE(scan(QStringLiteral("SIM001")).cancelled);
}

TEST_F(WrittenLog, CountsLinesItCannotReadAndGoesOn) {
    change(1, ChangeAction::Zero, "SIM001", Result::Done);
    append(
        "{\"time\":\"2026-12-13T09:02:00.000Z\",\"id\":\"x\",\"kind\":\"intent\",\"enc");  // torn
    append("\nnot json at all\n\n   \n");
    append("{\"time\":\"yesterday\",\"id\":\"y\",\"kind\":\"event\"}\n");
    append("{\"time\":\"2026-12-13T09:03:00.000Z\",\"id\":\"z\",\"kind\":\"gossip\"}\n");
    append("{\"pad\":\"" + QByteArray(kLongestLogLine, 'x') + "\"}\n");
    change(5, ChangeAction::ZeroMultiturn, "SIM001", Result::Done);

    const LogScan s = scan(QStringLiteral("SIM001"));
    // Five lines are unreadable: the torn line, "not json at all", the time "yesterday", the
    // unknown kind "gossip" and the line longer than kLongestLogLine. Blank lines and lines of
    // spaces are not counted.
    EXPECT_EQ(s.unreadableLines, 5);
    ASSERT_EQ(s.changes.size(), 2u);
    EXPECT_EQ(s.changes[1].action, QStringLiteral("zero-multiturn"));
    // Reading goes on past the overlong line, and the later change keeps its outcome.
    EXPECT_TRUE(s.changes[1].outcome);
}

TEST(LogScan, KeepsOnlyTheCheckFiguresItKnowsWithValuesOfTheirKind) {
    test::LoggedCheck logged;
    logged.emptyFrom = 40;
    logged.emptyTo = 49;
    QJsonObject line = QJsonDocument::fromJson(test::mountCheckLine(logged)).object();
    QJsonObject check = line.value("check").toObject();
    QJsonObject gap = check.value("gap_um").toObject();
    // Figures of the wrong kind are tested here: text where a number belongs, an unknown key, an
    // object as verdict and an array as duration.
    gap.insert("min", "<b>12</b>");  // a text where a number belongs
    gap.insert("script", "alert(1)");
    check.insert("gap_um", gap);
    check.insert("verdict", QJsonObject{{"nested", true}});
    check.insert("duration_s", QJsonArray{1, 2});
    QJsonObject bins = check.value("bins").toObject();
    // The bins have a number, a text and a null. The scan keeps the number, turns the rest to null
    // and pads the array to kBins.
    bins.insert("gap_mean", QJsonArray{1.5, "x", QJsonValue::Null});  // three bins, one a text
    check.insert("bins", bins);
    line.insert("check", check);
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));

    const LogScan s = scanLog(buffer, QStringLiteral("SIM001"));
    ASSERT_TRUE(s.check);
    const QJsonObject& c = s.check->check;
    // A value of the wrong kind becomes null, while an unknown key is dropped entirely and reads
    // as undefined.
    EXPECT_TRUE(valueAt(c, "gap_um.min").isNull());
    EXPECT_TRUE(valueAt(c, "gap_um.script").isUndefined());
    EXPECT_TRUE(c.value("verdict").isNull());
    EXPECT_TRUE(c.value("duration_s").isNull());
    EXPECT_DOUBLE_EQ(valueAt(c, "gap_um.max").toDouble(), valueAt(check, "gap_um.max").toDouble());
    const QJsonArray mean = c.value("bins").toObject().value("gap_mean").toArray();
    ASSERT_EQ(mean.size(), kBins);
    EXPECT_DOUBLE_EQ(mean[0].toDouble(), 1.5);
    EXPECT_TRUE(mean[1].isNull());
    EXPECT_TRUE(mean[359].isNull());
    // The logged empty span from 40 to 49 degrees comes back as one missing range.
    EXPECT_EQ(c.value("missing_deg").toArray(), (QJsonArray{QJsonArray{40, 49}}));
    const GapCurve curve = gapCurve(c);
    // Bin 39 lies just before the missing range and keeps a value, while bin 45 lies inside it and
    // has none.
    EXPECT_FALSE(curve.min[39] == std::nullopt);
    EXPECT_EQ(curve.min[45], std::nullopt);
    EXPECT_EQ(curve.limitMax, 260.0);
}

}  // namespace
}  // namespace ts::report
