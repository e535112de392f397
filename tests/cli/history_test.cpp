// history: the service log read back, each change paired with its outcome, filtered and
// printed in the three formats.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <sstream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "session/service_log.h"
#include "support/fakes.h"
#include "support/mount_check_line.h"

namespace ts::cli {
namespace {

using namespace servicelog;

// Splits on newlines with getline, so a final newline adds no empty element, while an empty line
// inside the text does.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs history in the same process through parseCommandLine and runCommand, with a fake clock and
// catalog and with output caught in string streams. Two ServiceLog writers, labelled window and
// cli, append to one file as two programs would.
struct HistoryCommand : ::testing::Test {
    test::FakeClock clock{100000};
    test::FakeCatalog catalog;
    Interruption interruption;
    std::ostringstream out;
    std::ostringstream err;
    QTemporaryDir dir;
    // Declared after dir, so dir already exists when its path is taken; window and cli need path
    // set first, which their later declaration gives.
    std::string path = dir.filePath(QStringLiteral("service-log.jsonl")).toStdString();
    QDateTime now;
    ServiceLog window{path, "window"};
    ServiceLog cli{path, "cli"};

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Both writers stamp lines with now, so each line carries the time the test set with at()
        // instead of the real time.
        window.setClock([this] { return now; });
        cli.setClock([this] { return now; });
    }
    void at(const char* time) {
        now = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs);
        // A time that does not parse ends only this helper; the caller continues with the previous
        // now.
        ASSERT_TRUE(now.isValid()) << time;
    }
    int run(std::vector<std::string> args) {
        // Cleared so that each run's output can be checked on its own.
        out.str("");
        err.str("");
        // The program name and history come first, as on a real command line. A parse error fails
        // the test, but the command still runs.
        QStringList list{QStringLiteral("turnscope-cli"), QStringLiteral("history")};
        for (const std::string& a : args) list << QString::fromStdString(a);
        const ParsedCommandLine parsed = parseCommandLine(list);
        EXPECT_EQ(parsed.error, "");
        CliPlatform platform{
            clock, catalog, interruption, out, err, false, dir.path().toStdString()};
        return runCommand(parsed.request, platform);
    }
    int runOnLog(std::vector<std::string> args) {
        // --log goes after the caller's arguments, pointing the command at the file the writers
        // fill.
        args.insert(args.end(), {"--log", path});
        return run(args);
    }
    std::vector<QJsonObject> jsonRows() const {
        std::vector<QJsonObject> rows;
        for (const std::string& line : linesOf(out.str())) {
            // Each printed line must be one JSON object. A line that does not parse is reported
            // and still kept as an empty object, so counts match the printed lines.
            QJsonParseError error{};
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
            rows.push_back(doc.object());
        }
        return rows;
    }
    static Intent change(Action action, const std::string& serial) {
        // Only action and serial vary; port, baud, part number and firmware are fixed, and inputs
        // and state are left as constructed.
        Intent intent;
        intent.action = action;
        intent.port = "/dev/ttyUSB0";
        intent.baud = 115200;
        intent.encoder = {"KR106BAA19M00000", serial, "2.9.1.300"};
        return intent;
    }
    void append(const QByteArray& bytes) {
        // Writes raw bytes past ServiceLog, for lines no writer would produce: broken, torn or
        // built by the test helpers.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }

    /// A morning of two programs on two encoders: every kind of entry the log can hold.
    void writeMorning() {
        // The morning yields six rows: a zero paired with its outcome, a self calibration paired
        // across a recording, that recording, a factory reset never ended, an outcome without an
        // intent, and a refused zero.
        std::string error;
        std::string zeroId;
        std::string selfCalId;
        std::string resetId;
        std::string refusedId;

        at("2026-12-13T09:00:00.000Z");
        Intent zero = change(Action::Zero, "SIM001");
        // The first row shows this state as before: position_counts 1000, status as the text
        // 0x1000, error false.
        zero.state = {true, 1000, 0, 0x1000, false};
        ASSERT_TRUE(window.writeIntent(zero, zeroId, error)) << error;
        // The outcome comes 1.25 s later, yet the row keeps the intent's time, 09:00:00.000.
        at("2026-12-13T09:00:01.250Z");
        ASSERT_TRUE(window.writeOutcome(
            zeroId, {Action::Zero, Result::Done, "", {{"position_counts", 0}, {"multiturn", 0}}},
            error))
            << error;

        at("2026-12-13T09:05:00.000Z");
        Intent selfCal = change(Action::SelfCal, "SIM002");
        selfCal.inputs = {{"arc_deg", 200}, {"timeout_s", 20}};
        ASSERT_TRUE(cli.writeIntent(selfCal, selfCalId, error)) << error;
        at("2026-12-13T09:06:00.000Z");
        // An event lands between the self calibration's intent and its outcome. Pairing goes by
        // id, not by neighbouring lines.
        ASSERT_TRUE(cli.writeEvent({Action::Recording, "/home/me/TEST_KR106_SIM002.csv",
                                    "/dev/ttyUSB0", 115200, selfCal.encoder},
                                   error))
            << error;
        at("2026-12-13T09:07:00.000Z");
        ASSERT_TRUE(cli.writeOutcome(selfCalId,
                                     {Action::SelfCal, Result::Done, "", {{"counter", 2}}}, error))
            << error;

        // The window was killed in the middle of this one.
        at("2026-12-13T09:10:00.000Z");
        // No outcome ever follows this id, so its row reads no outcome recorded.
        ASSERT_TRUE(window.writeIntent(change(Action::ResetFactory, "SIM001"), resetId, error));

        // An outcome whose intent could not be written (a full disk at the time).
        at("2026-12-13T09:12:00.000Z");
        // Its id matches no intent in the file.
        ASSERT_TRUE(window.writeOutcome(
            "4242-deadbeef-1", {Action::ZeroMultiturn, Result::NothingSent, "not connected", {}},
            error));

        at("2026-12-13T09:20:00.000Z");
        // Intent and outcome share 09:20, the only pair written at a single moment.
        ASSERT_TRUE(cli.writeIntent(change(Action::Zero, "SIM002"), refusedId, error));
        ASSERT_TRUE(cli.writeOutcome(
            refusedId, {Action::Zero, Result::Refused, "the encoder reports an error", {}}, error));
    }
    /// The rows printed, as "action@HH:MM" each.
    std::vector<std::string> printed() const {
        // Characters 11 to 15 of a time such as 2026-12-13T09:00:00.000Z are 09:00.
        std::vector<std::string> shown;
        for (const QJsonObject& row : jsonRows()) {
            shown.push_back(row.value("action").toString().toStdString() + "@" +
                            row.value("time").toString().mid(11, 5).toStdString());
        }
        return shown;
    }
};

TEST_F(HistoryCommand, EachChangeWithItsOutcomeEventsAloneAndAChangeCutShort) {
    writeMorning();
    ASSERT_EQ(runOnLog({"--format", "json"}), kExitOk) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::vector<QJsonObject> rows = jsonRows();
    ASSERT_EQ(rows.size(), 6u) << out.str();

    // The whole first row. Host, user and id vary by machine and run, so they are copied from the
    // row and only checked for being non-empty. before and after are JSON text with keys sorted,
    // and fields an entry lacks are null.
    const QJsonObject zero{
        {"time", "2026-12-13T09:00:00.000Z"},
        {"action", "zero"},
        {"front_end", "window"},
        {"host", rows[0].value("host")},
        {"user", rows[0].value("user")},
        {"port", "/dev/ttyUSB0"},
        {"baud", 115200},
        {"part_number", "KR106BAA19M00000"},
        {"serial_number", "SIM001"},
        {"firmware", "2.9.1.300"},
        {"inputs", QJsonValue::Null},
        {"before", R"({"error":false,"multiturn":0,"position_counts":1000,"status":"0x1000"})"},
        {"result", "done"},
        {"reason", QJsonValue::Null},
        {"after", R"({"multiturn":0,"position_counts":0})"},
        {"file", QJsonValue::Null},
        {"id", rows[0].value("id")},
    };
    EXPECT_EQ(rows[0], zero);
    EXPECT_FALSE(rows[0].value("host").toString().isEmpty());
    EXPECT_FALSE(rows[0].value("id").toString().isEmpty());

    // Paired across the recording that came between intent and outcome.
    EXPECT_EQ(rows[1].value("action"), "selfcal");
    EXPECT_EQ(rows[1].value("front_end"), "cli");
    // inputs, like before and after, is JSON text in a string field.
    EXPECT_EQ(rows[1].value("inputs"), R"({"arc_deg":200,"timeout_s":20})");
    EXPECT_EQ(rows[1].value("before"), QJsonValue::Null);  // no poll had answered
    EXPECT_EQ(rows[1].value("result"), "done");
    EXPECT_EQ(rows[1].value("after"), R"({"counter":2})");

    EXPECT_EQ(rows[2].value("action"), "recording");
    EXPECT_EQ(rows[2].value("file"), "/home/me/TEST_KR106_SIM002.csv");
    // An event has no result.
    EXPECT_EQ(rows[2].value("result"), QJsonValue::Null);
    EXPECT_EQ(rows[2].value("serial_number"), "SIM002");

    EXPECT_EQ(rows[3].value("action"), "reset-factory");
    // The reset's lone intent gets a fixed text as its result rather than null.
    EXPECT_EQ(rows[3].value("result"), "no outcome recorded");

    // The lone outcome: what it says, nothing of an encoder.
    EXPECT_EQ(rows[4].value("time"), "2026-12-13T09:12:00.000Z");
    EXPECT_EQ(rows[4].value("action"), "zero-multiturn");
    EXPECT_EQ(rows[4].value("result"), "nothing sent");
    EXPECT_EQ(rows[4].value("reason"), "not connected");
    EXPECT_EQ(rows[4].value("serial_number"), QJsonValue::Null);
    EXPECT_EQ(rows[4].value("id"), "4242-deadbeef-1");

    // The refused zero keeps the reason written with its outcome.
    EXPECT_EQ(rows[5].value("result"), "refused");
    EXPECT_EQ(rows[5].value("reason"), "the encoder reports an error");
}

// Five lines count as unreadable: text that is not JSON, an intent without id or time, a JSON
// array, a time that does not parse, and the torn last line. The blank lines are not counted, and
// the six real rows still come through.
TEST_F(HistoryCommand, LinesThatAreNoLogLinesAreCountedAndSkipped) {
    writeMorning();
    append("not json at all\n");
    append("{\"kind\":\"intent\"}\n");  // no id, no time
    append("[1,2,3]\n");
    append("{\"time\":\"yesterday\",\"id\":\"x\",\"kind\":\"event\"}\n");
    append("\n   \n");  // blank lines are no loss
    // Cut off with no closing brace or newline, as an interrupted write can leave it.
    append("{\"time\":\"2026-12-13T10:00:00.000Z\",\"id\":\"1-2-3\",\"kind\":\"inte");  // torn
    ASSERT_EQ(runOnLog({"--format", "json"}), kExitOk);
    // The notice names both the count and the file.
    EXPECT_NE(err.str().find("5 lines of " + path + " could not be read and were skipped"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(jsonRows().size(), 6u);
}

TEST_F(HistoryCommand, FiltersBySerialTimeAndAction) {
    writeMorning();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rows;
    };
    // --serial SIM00 finds nothing, so a serial must match whole, not as a prefix. --since
    // 2026-12-13T09:06 keeps the 09:06 recording but drops the self calibration whose outcome came
    // at 09:07, since a row takes its intent's time; one millisecond later also drops the
    // recording. A bare date and a space in place of T are both accepted.
    const Case cases[] = {
        {{},
         {"zero@09:00", "selfcal@09:05", "recording@09:06", "reset-factory@09:10",
          "zero-multiturn@09:12", "zero@09:20"}},
        {{"--serial", "SIM001"}, {"zero@09:00", "reset-factory@09:10"}},
        {{"--serial", "SIM002"}, {"selfcal@09:05", "recording@09:06", "zero@09:20"}},
        {{"--serial", "SIM00"}, {}},
        {{"--action", "zero"}, {"zero@09:00", "zero@09:20"}},
        {{"--action", "zero-multiturn"}, {"zero-multiturn@09:12"}},
        {{"--action", "debug-unlock"}, {}},
        // From the moment on, that moment included.
        {{"--since", "2026-12-13T09:06"},
         {"recording@09:06", "reset-factory@09:10", "zero-multiturn@09:12", "zero@09:20"}},
        {{"--since", "2026-12-13T09:06:00.001Z"},
         {"reset-factory@09:10", "zero-multiturn@09:12", "zero@09:20"}},
        {{"--since", "2026-12-13"},
         {"zero@09:00", "selfcal@09:05", "recording@09:06", "reset-factory@09:10",
          "zero-multiturn@09:12", "zero@09:20"}},
        {{"--since", "2026-12-14"}, {}},
        {{"--serial", "SIM002", "--since", "2026-12-13 09:06:30"}, {"zero@09:20"}},
        {{"--serial", "SIM002", "--action", "recording"}, {"recording@09:06"}},
    };
    for (const Case& k : cases) {
        // Each case adds --format json; shown lists the case's arguments in the failure message.
        std::vector<std::string> args = k.args;
        args.insert(args.end(), {"--format", "json"});
        ASSERT_EQ(runOnLog(args), kExitOk);
        std::string shown;
        for (const auto& a : k.args) shown += a + " ";
        EXPECT_EQ(printed(), k.rows) << shown;
    }
}

TEST_F(HistoryCommand, ACheckJudgedAgainIsARowOfItsOwnKindNamingTheCheck) {
    // A mount check that failed under a gap minimum of 190, then a line judging it again; the two
    // helpers give these lines the times 09:40 and 09:45.
    test::LoggedCheck failed;
    failed.verdict = QStringLiteral("FAIL");
    failed.gapMinLimit = 190.0;
    append(test::mountCheckLine(failed));
    append(test::judgementLine({}));
    ASSERT_EQ(runOnLog({"--format", "json"}), kExitOk) << err.str();
    const std::vector<QJsonObject> rows = jsonRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("action").toString(), QStringLiteral("mount-check"));
    EXPECT_EQ(rows[0].value("result").toString(), QStringLiteral("FAIL"));
    const QJsonObject& judged = rows[1];
    EXPECT_EQ(judged.value("action").toString(), QStringLiteral("judgement"));
    EXPECT_EQ(judged.value("result").toString(), QStringLiteral("PASS"));
    // The reason states the new limit, the old one and the new verdict.
    EXPECT_EQ(judged.value("reason").toString(),
              QStringLiteral("judged again under gap min 100 \u00B5m (was 190): PASS"));
    EXPECT_EQ(judged.value("user").toString(), QStringLiteral("ana"));
    // before and inputs are JSON text inside the row and are parsed again. before names the judged
    // check by its id with its old verdict and limit; inputs hold the new limit.
    const QJsonObject before =
        QJsonDocument::fromJson(judged.value("before").toString().toUtf8()).object();
    EXPECT_EQ(before.value("check").toString(), failed.id);
    EXPECT_EQ(before.value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(before.value("limits").toObject().value("gap_min_um").toDouble(), 190.0);
    const QJsonObject inputs =
        QJsonDocument::fromJson(judged.value("inputs").toString().toUtf8()).object();
    EXPECT_EQ(inputs.value("limits").toObject().value("gap_min_um").toDouble(), 100.0);
    // A count of the checks that passed counts no judgement.
    ASSERT_EQ(runOnLog({"--action", "mount-check", "--format", "json"}), kExitOk);
    EXPECT_EQ(printed(), (std::vector<std::string>{"mount-check@09:40"}));
    ASSERT_EQ(runOnLog({"--action", "judgement", "--format", "json"}), kExitOk);
    EXPECT_EQ(printed(), (std::vector<std::string>{"judgement@09:45"}));
}

TEST_F(HistoryCommand, ASerialNumberMatchesWithoutThePaddingOfItsField) {
    std::string id;
    std::string error;
    at("2026-12-13T09:00:00.000Z");
    // Built with an explicit length of 6 so the trailing NUL stays in the serial. The filter " SN7
    // " is padded too; after trimming, it matches this serial but not SN77.
    ASSERT_TRUE(cli.writeIntent(change(Action::Zero, std::string("SN7  \0", 6)), id, error));
    ASSERT_TRUE(cli.writeIntent(change(Action::Zero, "SN77"), id, error));
    ASSERT_EQ(runOnLog({"--serial", " SN7 ", "--format", "json"}), kExitOk);
    ASSERT_EQ(jsonRows().size(), 1u);
    // The row prints the serial as written, padding and NUL included.
    EXPECT_EQ(jsonRows()[0].value("serial_number").toString(), QString::fromLatin1("SN7  \0", 6));
}

TEST_F(HistoryCommand, NewestLastWhateverOrderTheLinesWereAppendedIn) {
    std::string id;
    std::string error;
    // This program's clock is ahead: its line comes first in the file, but is the later.
    at("2026-12-13T10:00:00.000Z");
    ASSERT_TRUE(cli.writeIntent(change(Action::SelfCal, "SIM001"), id, error));
    at("2026-12-13T09:30:00.000Z");
    // Both events share 09:30 and keep their file order in the output, debug-unlock before
    // recording. The 10:00 intent, written first, moves last.
    ASSERT_TRUE(window.writeEvent({Action::DebugUnlock, "", "COM3", 1000000, {}}, error));
    ASSERT_TRUE(window.writeEvent({Action::Recording, "a.csv", "COM3", 1000000, {}}, error));
    ASSERT_EQ(runOnLog({"--format", "json"}), kExitOk);
    EXPECT_EQ(printed(),
              (std::vector<std::string>{"debug-unlock@09:30", "recording@09:30", "selfcal@10:00"}));
}

TEST_F(HistoryCommand, TextAndCsvShowTheSameEntries) {
    writeMorning();
    ASSERT_EQ(runOnLog({"--format", "csv"}), kExitOk);
    const std::vector<std::string> csv = linesOf(out.str());
    // One header line plus one line per entry: 1 + 6.
    ASSERT_EQ(csv.size(), 7u) << out.str();
    EXPECT_EQ(csv[0],
              "time,action,front_end,host,user,port,baud,part_number,serial_number,firmware,"
              "inputs,before,result,reason,after,file,id");
    // JSON in a field is quoted, its quotes doubled.
    EXPECT_NE(csv[1].find(",\"{\"\"error\"\":false,\"\"multiturn\"\":0,"), std::string::npos)
        << csv[1];
    // The fourth entry is the unfinished reset: after its result come an empty reason, after and
    // file, then the id.
    EXPECT_NE(csv[4].find(",no outcome recorded,,,,"), std::string::npos) << csv[4];

    ASSERT_EQ(runOnLog({}), kExitOk);  // text is the default
    const std::string text = out.str();
    std::size_t entries = 0;
    // rfind from position 0 tests whether the line starts with Time:, which each entry's block
    // does once.
    for (const std::string& line : linesOf(text)) entries += line.rfind("Time:", 0) == 0;
    EXPECT_EQ(entries, 6u) << text;
    EXPECT_NE(text.find("Result:        no outcome recorded\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Baud rate:     115200 bit/s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Reason:        the encoder reports an error\n"), std::string::npos);
}

TEST_F(HistoryCommand, AMissingLogIsAnEmptyHistoryAnUnreadableOneAFailure) {
    const std::string missing =
        dir.filePath(QStringLiteral("none/service-log.jsonl")).toStdString();
    // A missing file is no error: the exit code is ok, standard output is empty, and a notice goes
    // to standard error.
    ASSERT_EQ(run({"--log", missing}), kExitOk);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("no service log at " + missing), std::string::npos) << err.str();
    ASSERT_EQ(run({"--log", missing, "--format", "csv"}), kExitOk);
    EXPECT_EQ(linesOf(out.str()).size(), 1u);  // the header: the columns of an empty list

    // A folder where the file should be.
    const std::string folder = dir.path().toStdString();
    // A folder cannot be read as a log, so the command fails.
    EXPECT_EQ(run({"--log", folder}), kExitFailed);
    EXPECT_NE(err.str().find("cannot read the service log " + folder), std::string::npos)
        << err.str();
    // The first newline is the last character, so the message is exactly one line.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
}

TEST_F(HistoryCommand, AProgramKilledBetweenIntentAndOutcomeLeavesNoOutcomeRecorded) {
#ifdef _WIN32
    // A helper program beside the test binary, given the log path, hold and K9; the test waits for
    // its first line, intent written, before killing it.
    const QString writer = QCoreApplication::applicationDirPath() + "/service_log_writer.exe";
#else
    const QString writer = QCoreApplication::applicationDirPath() + "/service_log_writer";
#endif
    QProcess p;
    p.start(writer, {QString::fromStdString(path), QStringLiteral("hold"), QStringLiteral("K9")});
    ASSERT_TRUE(p.waitForStarted(10000)) << writer.toStdString();
    while (!p.canReadLine()) ASSERT_TRUE(p.waitForReadyRead(30000));
    EXPECT_TRUE(p.readLine().startsWith("intent written"));
    p.kill();  // SIGKILL: no chance to write anything more
    ASSERT_TRUE(p.waitForFinished(10000));
    // CrashExit confirms the kill ended the process, not a normal exit.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);

    ASSERT_EQ(runOnLog({"--serial", "K9", "--format", "json"}), kExitOk) << err.str();
    const std::vector<QJsonObject> rows = jsonRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value("result"), "no outcome recorded");
    EXPECT_EQ(rows[0].value("action"), "zero");
    // Standard error stays empty, so the kill left no line counted as unreadable.
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace ts::cli
