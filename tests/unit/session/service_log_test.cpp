// The service log's writer: what a line holds, hostile text kept as data, ids, the folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <set>

#include "session/service_log.h"

namespace ts {
namespace {

using namespace servicelog;

// A fixed UTC instant for the log's clock makes every line's "time" predictable. It is written
// with milliseconds and a trailing Z.
const QDateTime kTime(QDate(2026, 12, 13), QTime(9, 46, 27, 123), QTimeZone::utc());

struct ServiceLogLines : ::testing::Test {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("service-log.jsonl")).toStdString();
    // This log writes as front end "cli". Tests compare against that name.
    ServiceLog log{path, "cli"};

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // setClock replaces the log's time source for every line written after it.
        log.setClock([] { return kTime; });
    }
    /// The file's lines; every one must end with a line end.
    QList<QByteArray> lines() const {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray data = f.readAll();
        EXPECT_TRUE(data.isEmpty() || data.endsWith('\n')) << data.toStdString();
        QList<QByteArray> out = data.split('\n');
        out.removeLast();
        return out;
    }
    // A line that fails to parse is reported, and an empty object is returned in its place.
    static QJsonObject object(const QByteArray& line) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        return doc.object();
    }
    static Intent selfCal() {
        Intent intent;
        intent.action = Action::SelfCal;
        intent.inputs = {{"arc_deg", 200}, {"timeout_s", 20}};
        intent.port = "/dev/ttyUSB0";
        intent.baud = 921600;
        intent.encoder = {"KR106BAA19M00000", "SIM001", "2.9.1.300"};
        // The leading true marks the state as polled. A default state ({}) is written as null, as
        // the second test checks, and status 0x1000 appears as the string "0x1000".
        intent.state = {true, 524287, -1, 0x1000, false};
        return intent;
    }
};

TEST_F(ServiceLogLines, AChangeIsAnIntentAndAnOutcomeUnderOneId) {
    std::string id;
    std::string error;
    ASSERT_TRUE(log.writeIntent(selfCal(), id, error)) << error;
    EXPECT_EQ(error, "");
    // writeIntent fills `id`, which the outcome must use to pair with the intent.
    EXPECT_FALSE(id.empty());
    Outcome outcome;
    outcome.action = Action::SelfCal;
    // The "after" values are copied into the outcome line as they are.
    outcome.after = {{"counter", 2}, {"eccentricity_um", 12}, {"accuracy_after_deg", 0.015}};
    ASSERT_TRUE(log.writeOutcome(id, outcome, error)) << error;

    const QList<QByteArray> all = lines();
    ASSERT_EQ(all.size(), 2);
    const QJsonObject intent = object(all[0]);
    // Read by people too: when, which line, what kind first.
    EXPECT_TRUE(all[0].startsWith(QByteArray::fromStdString(
        "{\"time\":\"2026-12-13T09:46:27.123Z\",\"id\":\"" + id + "\",\"kind\":\"intent\",")))
        << all[0].toStdString();
    // "user" is taken from the line itself because it depends on the account running the test. It
    // is only checked to be non-empty.
    const QJsonObject expected{
        {"time", "2026-12-13T09:46:27.123Z"},
        {"id", QString::fromStdString(id)},
        {"kind", "intent"},
        {"front_end", "cli"},
        {"host", QSysInfo::machineHostName()},
        {"user", intent.value("user")},
        {"action", "selfcal"},
        {"inputs", QJsonObject{{"arc_deg", 200}, {"timeout_s", 20}}},
        {"port", "/dev/ttyUSB0"},
        {"baud", 921600},
        {"encoder", QJsonObject{{"part_number", "KR106BAA19M00000"},
                                {"serial_number", "SIM001"},
                                {"firmware", "2.9.1.300"}}},
        {"state", QJsonObject{{"position_counts", 524287},
                              {"multiturn", -1},
                              {"status", "0x1000"},
                              {"error", false}}},
    };
    EXPECT_EQ(intent, expected) << all[0].toStdString();
    EXPECT_FALSE(intent.value("user").toString().isEmpty());

    // Done: no reason.
    EXPECT_EQ(object(all[1]), (QJsonObject{{"time", "2026-12-13T09:46:27.123Z"},
                                           {"id", QString::fromStdString(id)},
                                           {"kind", "outcome"},
                                           {"action", "selfcal"},
                                           {"result", "done"},
                                           {"after", outcome.after}}))
        << all[1].toStdString();
}

TEST_F(ServiceLogLines, EveryResultActionAndAStateNotYetPolled) {
    struct Case {
        Action action;
        Result result;
        std::string reason;
        const char* actionText;
        const char* resultText;
    };
    // Each case pairs an action and result with the text the line must use. "reason" appears only
    // when it is non-empty.
    const Case cases[] = {
        {Action::Zero, Result::Refused, "the encoder reports an error", "zero", "refused"},
        {Action::ZeroMultiturn, Result::NothingSent, "another encoder (SN 7)", "zero-multiturn",
         "nothing sent"},
        {Action::ResetFactory, Result::Interrupted, "", "reset-factory", "interrupted"},
        {Action::ResetStatus, Result::ConnectionLost, "", "reset-status", "connection lost"},
        {Action::SelfCal, Result::Error, "Range check error", "selfcal", "error"},
        {Action::Zero, Result::Done, "", "zero", "done"},
    };
    for (const Case& k : cases) {
        Intent intent = selfCal();
        intent.action = k.action;
        // A default state is written as null rather than left out.
        intent.state = {};
        std::string id;
        std::string error;
        ASSERT_TRUE(log.writeIntent(intent, id, error)) << error;
        ASSERT_TRUE(log.writeOutcome(id, {k.action, k.result, k.reason, {}}, error)) << error;
        const QList<QByteArray> all = lines();
        // The log keeps growing across cases, so the last two lines are this case's intent and
        // outcome.
        const QJsonObject in = object(all[all.size() - 2]);
        const QJsonObject out = object(all.back());
        SCOPED_TRACE(all.back().toStdString());
        EXPECT_EQ(in.value("action").toString(), QString::fromLatin1(k.actionText));
        EXPECT_TRUE(in.value("state").isNull());
        EXPECT_EQ(out.value("action").toString(), QString::fromLatin1(k.actionText));
        EXPECT_EQ(out.value("result").toString(), QString::fromLatin1(k.resultText));
        EXPECT_EQ(out.contains("reason"), !k.reason.empty());
        EXPECT_EQ(out.value("reason").toString().toStdString(), k.reason);
        EXPECT_EQ(out.value("after"), QJsonObject{});
    }
    // The names the lines use are the ones the reader takes.
    for (std::string_view name : kActionNames) EXPECT_EQ(actionName(*actionNamed(name)), name);
    EXPECT_FALSE(actionNamed("Zero"));
}

TEST_F(ServiceLogLines, EventsStandAloneUnderIdsOfTheirOwn) {
    Event recording{Action::Recording,
                    "/home/me/TEST_KR106_SIM001_20261213094627.csv",
                    "/dev/ttyUSB0",
                    115200,
                    {"KR106", "SIM001", "2.9.1.300"}};
    // An event with an empty file name leaves the "file" key out entirely.
    Event unlock{Action::DebugUnlock, "", "/dev/ttyUSB0", 115200, recording.encoder};
    std::string error;
    ASSERT_TRUE(log.writeEvent(unlock, error)) << error;
    ASSERT_TRUE(log.writeEvent(recording, error)) << error;
    const QList<QByteArray> all = lines();
    ASSERT_EQ(all.size(), 2);
    const QJsonObject first = object(all[0]);
    const QJsonObject second = object(all[1]);
    for (const QJsonObject& e : {first, second}) {
        EXPECT_EQ(e.value("kind"), "event");
        EXPECT_EQ(e.value("front_end"), "cli");
        EXPECT_EQ(e.value("baud"), 115200);
        EXPECT_EQ(e.value("encoder").toObject().value("serial_number"), "SIM001");
        // Events carry no "state" key at all, not even null.
        EXPECT_FALSE(e.contains("state"));
    }
    EXPECT_EQ(first.value("action"), "debug-unlock");
    EXPECT_FALSE(first.contains("file"));
    EXPECT_EQ(second.value("action"), "recording");
    EXPECT_EQ(second.value("file").toString().toStdString(), recording.file);
    // Each event gets its own id, unlike an intent and its outcome.
    EXPECT_NE(first.value("id"), second.value("id"));
}

TEST_F(ServiceLogLines, HostileTextStaysDataOnOneLine) {
    std::string everyByte;
    // All 256 byte values, including NUL and every control byte.
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    const std::string texts[] = {
        "\"},{\"kind\":\"outcome\",\"id\":\"",  // closes the object and opens another
        "back\\slash\\",
        "two\nlines\r\n",
        std::string("nul\0inside\0", 11),
        "\x1B[2J\x7F",
        "\xFF\xFE\x80\xC3",  // bytes above 127, no valid UTF-8
        "}\n{\"kind\":\"intent\"}\n",
        everyByte,
        "",
    };
    for (const std::string& text : texts) {
        Intent intent = selfCal();
        // The same text goes into all three encoder fields, and below into the event's file name
        // and port.
        intent.encoder = {text, text + "SN", text};
        Event event{Action::Recording, "/tmp/" + text + ".csv", text, 0, intent.encoder};
        std::string id;
        std::string error;
        ASSERT_TRUE(log.writeIntent(intent, id, error)) << error;
        ASSERT_TRUE(log.writeEvent(event, error)) << error;
    }
    const QList<QByteArray> all = lines();
    // Exactly two lines per text show that no text added a line break or closed the object early.
    ASSERT_EQ(static_cast<std::size_t>(all.size()), 2 * std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // Encoder fields are compared as Latin-1, where each byte maps to one code point (0xFF to
        // U+00FF), so invalid UTF-8 survives unchanged. The file and port are compared as UTF-8,
        // where invalid sequences decode to replacement characters.
        const QString latin1 = QString::fromLatin1(texts[i].data(), qsizetype(texts[i].size()));
        const QString utf8 = QString::fromUtf8(texts[i].data(), qsizetype(texts[i].size()));
        const QJsonObject intent = object(all[qsizetype(2 * i)]);
        const QJsonObject event = object(all[qsizetype(2 * i + 1)]);
        SCOPED_TRACE(i);
        EXPECT_EQ(intent.value("kind"), "intent");
        const QJsonObject encoder = intent.value("encoder").toObject();
        EXPECT_EQ(encoder.value("part_number").toString(), latin1);
        EXPECT_EQ(encoder.value("serial_number").toString(), latin1 + "SN");
        EXPECT_EQ(encoder.value("firmware").toString(), latin1);
        EXPECT_EQ(event.value("kind"), "event");
        EXPECT_EQ(event.value("encoder").toObject(), encoder);
        EXPECT_EQ(event.value("file").toString(), "/tmp/" + utf8 + ".csv");
        EXPECT_EQ(event.value("port").toString(), utf8);
    }
}

TEST_F(ServiceLogLines, IdsAreNeverTakenTwice) {
    // A second log on the same file, with another front end, draws ids alongside the first.
    ServiceLog other(path, "window");
    std::set<std::string> ids;
    std::string error;
    for (int i = 0; i < 100; ++i) {
        std::string a;
        std::string b;
        ASSERT_TRUE(log.writeIntent(selfCal(), a, error)) << error;
        ASSERT_TRUE(other.writeIntent(selfCal(), b, error)) << error;
        ids.insert(a);
        ids.insert(b);
    }
    ASSERT_TRUE(log.writeEvent({}, error)) << error;
    for (const QByteArray& line : lines())
        ids.insert(object(line).value("id").toString().toStdString());
    // There are 100 intents from each log plus one event, giving 201. The ids read back from the
    // file go into the same set, so they must match the returned ones, and any repeat would shrink
    // the count.
    EXPECT_EQ(ids.size(), 201u);
}

TEST_F(ServiceLogLines, TheFolderIsMadeWhenMissing) {
    const std::string nested =
        dir.filePath(QStringLiteral("a/b c/Turnscope/service-log.jsonl")).toStdString();
    ServiceLog deep(nested, "window");
    std::string error;
    ASSERT_TRUE(deep.writeEvent({}, error)) << error;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(nested)));
    // path() gives back the path exactly as it was passed in.
    EXPECT_EQ(deep.path(), nested);
}

TEST_F(ServiceLogLines, AFolderThatCannotBeMadeIsOneLineNamingTheFile) {
    // A file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string blocked =
        dir.filePath(QStringLiteral("taken/service-log.jsonl")).toStdString();
    ServiceLog nowhere(blocked, "cli");
    std::string id;
    std::string error;
    EXPECT_FALSE(nowhere.writeIntent(selfCal(), id, error));
    // An id is handed out even when the write fails.
    EXPECT_FALSE(id.empty());  // the outcome can still be written under it
    EXPECT_NE(error.find(blocked), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The error is longer than the path by more than ten characters, so it carries a reason and
    // not the path alone.
    EXPECT_GT(error.size(), blocked.size() + 10) << error;
    EXPECT_FALSE(nowhere.writeOutcome(id, {}, error));
    EXPECT_FALSE(nowhere.writeEvent({}, error));
}

// defaultPath gives the same per-user folder whatever the application name is.
TEST(ServiceLogPath, TheUsersTurnscopeFolderWhateverTheProgramIsCalled) {
    const QString ownName = QCoreApplication::applicationName();
#ifndef _WIN32
    QTemporaryDir data;
    // Both the value and whether it was set are saved, so an unset variable is unset again, not
    // left empty.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // The per-user data folder is pointed into a temporary folder, so the expected path lies
    // inside it.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString expected = data.path() + "/Turnscope/service-log.jsonl";
#else
    // On Windows, the expected path is under LOCALAPPDATA with native separators.
    const QString expected = QDir::toNativeSeparators(qEnvironmentVariable("LOCALAPPDATA") +
                                                      "/Turnscope/service-log.jsonl");
#endif
    for (const char* name : {"turnscope-cli", "turnscope", "unit_session"}) {
        QCoreApplication::setApplicationName(QString::fromLatin1(name));
        const QString path = QString::fromStdString(ServiceLog::defaultPath());
        // Windows compares file names without case.
        EXPECT_EQ(path.compare(expected, Qt::CaseInsensitive), 0)
            << name << ": " << path.toStdString() << " is not " << expected.toStdString();
    }
    // The application name and the environment are put back for the tests that follow.
    QCoreApplication::setApplicationName(ownName);
#ifndef _WIN32
    if (hadData) {
        qputenv("XDG_DATA_HOME", oldData);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
#endif
}

}  // namespace
}  // namespace ts
