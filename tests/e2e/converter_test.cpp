// A unit swapped behind a converter that stays open, with the window as the program runs it:
// two simulated encoders, UNITA and UNITB, behind one pseudo-terminal the program keeps open
// all along, and a relay that plugs one of them in. Whatever the user clicks for UNITA never
// reaches UNITB: a quiet second leaves UNITA's identity to a "v", and the "v" UNITB answers
// hands it to the search, which announces it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "e2e/converter_relay.h"
#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

struct ConverterSwap : ::testing::Test {
    QTemporaryDir dir;
    sim::PtyHost unitA;
    sim::PtyHost unitB;
    ConverterRelay relay;
    SteadyClock clock;
    FakePrompter prompter;
    std::unique_ptr<SystemPortCatalog> catalog;
    std::unique_ptr<MainWindow> form;

    static sim::SimConfig unit(const char* serial) {
        sim::SimConfig cfg;
        cfg.serialNumber = serial;
        cfg.speedRpm = 0;
        cfg.startPosition = 4000;
        cfg.startupStatus = 0;
        cfg.frameGapMs = 2000;  // a busy machine's pauses between a frame's bytes count for nothing
        return cfg;
    }
    std::string logPath() const {
        return QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(unitA.start(unit("UNITA"), &error)) << error;
        ASSERT_TRUE(unitB.start(unit("UNITB"), &error)) << error;
        const std::string converter =
            QDir(dir.path()).filePath(QStringLiteral("converter")).toStdString();
        ASSERT_TRUE(relay.start(converter, {unitA.devicePath(), unitB.devicePath()}, error))
            << error;
        relay.plug(0);
        catalog = std::make_unique<SystemPortCatalog>(std::vector<std::string>{converter}, false);
        form = std::make_unique<MainWindow>(Platform{clock, prompter, *catalog,
                                                     dir.path().toStdString(), "1.0.0.0", "",
                                                     SessionRunner::Mode::Thread, logPath()});
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows("UNITA"); }, 20000));
    }
    void TearDown() override {
        form.reset();
        relay.stop();
        unitA.stop();
        unitB.stop();
    }
    const Controls& c() const { return form->controls(); }
    /// The window shows `serial` as the encoder connected and polled now.
    bool shows(const char* serial) const {
        return form->status().portOpen && c().readEncoderCheck->isChecked() &&
               c().encoderInfoLabel->text().contains(QStringLiteral("s/n: ") +
                                                     QString::fromLatin1(serial));
    }
    /// Programming frames of every kind, the debug unlock's included, and the unlock's "G".
    static std::uint64_t changes(const sim::PtyHost& host) {
        const sim::SimStats s = host.stats();
        std::uint64_t n = s.received('G');
        for (int command = 0; command < 256; ++command)
            n += s.programmed(static_cast<std::uint8_t>(command));
        return n;
    }
    std::vector<QJsonObject> logLines() const {
        QFile f(QString::fromStdString(logPath()));
        std::vector<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    /// The serial number a line names, without the padding of the encoder's field.
    static QString serialOf(const QJsonObject& line, const char* key = "encoder") {
        return line.value(QLatin1String(key))
            .toObject()
            .value("serial_number")
            .toString()
            .trimmed();
    }
    std::size_t boxesStartingWith(const std::string& start) const {
        std::size_t n = 0;
        for (const auto& b : prompter.boxes) n += b.text.rfind(start, 0) == 0;
        return n;
    }
    /// The recording box, ticked for the encoder on show once it is UNITB: the file and the
    /// log name UNITB.
    void recordUnitB() {
        c().recordDebugCheck->setChecked(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->status().recording; }, 10000));
        c().recordDebugCheck->setChecked(false);
        ASSERT_TRUE(form->settle());
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("TEST_*.csv")});
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.front().startsWith(QStringLiteral("TEST_KR106BAA19M00000_UNITB_")))
            << files.front().toStdString();
        const std::vector<QJsonObject> all = logLines();
        ASSERT_GE(all.size(), 2u);
        const QJsonObject& intent = all[all.size() - 2];
        EXPECT_EQ(intent.value("action"), "recording");
        EXPECT_EQ(serialOf(intent), "UNITB");
        EXPECT_EQ(all.back().value("result"), "done");
        EXPECT_TRUE(all.back().value("file").toString().endsWith(files.front()));
    }
};

TEST_F(ConverterSwap, PollingOffThenOnAgainEveryClickForTheUnitBeforeAsksVAndSendsNothing) {
    struct Case {
        const char* name;
        std::function<void()> click;
        const char* caption;
        const char* action;
    };
    const Case cases[] = {
        {"set zero here", [&] { c().zeroHereButton->click(); }, "Set zero here", "zero"},
        {"unlock", [&] { c().unlockButton->click(); }, "Unlock", "debug-unlock"},
        {"recording box", [&] { c().recordDebugCheck->setChecked(true); },
         "Record debug data to file", "recording"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!shows("UNITA")) {  // a case before left UNITB in
            c().readEncoderCheck->setChecked(false);
            relay.plug(0);
            ASSERT_TRUE(form->settle());
            form->runner().post([](EncoderSession& s) { s.closePort(); });
            form->runner().post([](EncoderSession& s) { s.searchPorts(); });
            ASSERT_TRUE(QTest::qWaitFor([&] { return shows("UNITA"); }, 20000));
        }
        prompter.boxes.clear();
        const std::size_t linesBefore = logLines().size();
        // "Read encoder" unticked, the unit swapped, ticked again two seconds later.
        c().readEncoderCheck->setChecked(false);
        ASSERT_TRUE(form->settle());
        relay.plug(1);
        QTest::qWait(2000);
        const std::uint64_t vBefore = unitB.stats().received('v');
        const std::uint64_t changesBefore = changes(unitB);
        const std::uint64_t polledBefore = unitB.stats().received('1');
        c().readEncoderCheck->setChecked(true);
        ASSERT_TRUE(unitB.waitForStats(
            [&](const sim::SimStats& s) { return s.received('1') >= polledBefore + 3; },
            std::chrono::milliseconds(10000)));
        ASSERT_TRUE(form->settle());
        ASSERT_TRUE(c().encoderInfoLabel->text().contains(QStringLiteral("UNITA")));
        k.click();
        // UNITB is asked who it is, gets nothing, and is found by the search as what it is.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows("UNITB"); }, 20000));
        ASSERT_TRUE(form->settle());
        EXPECT_EQ(changes(unitB), changesBefore);
        EXPECT_GE(unitB.stats().received('v'), vBefore + 2);  // the change's "v", the search's
        EXPECT_EQ(boxesStartingWith(std::string(k.caption) +
                                    ": nothing was sent, another encoder answered, s/n UNITB"),
                  1u);
        EXPECT_EQ(boxesStartingWith("Another encoder is connected: s/n UNITB"), 1u);
        EXPECT_TRUE(
            c().encoderInfoLabel->text().endsWith(QStringLiteral("(another unit, was UNITA)")));
        EXPECT_FALSE(c().recordDebugCheck->isChecked());
        // The log: the change meant for UNITA, that UNITB answered, and the swap naming both.
        const std::vector<QJsonObject> all = logLines();
        ASSERT_EQ(all.size(), linesBefore + 3);
        const QJsonObject& intent = all[linesBefore];
        EXPECT_EQ(intent.value("action"), k.action);
        EXPECT_EQ(serialOf(intent), "UNITA");
        EXPECT_EQ(all[linesBefore + 1].value("result"), "nothing sent");
        EXPECT_TRUE(all[linesBefore + 1].value("reason").toString().contains("s/n UNITB"));
        EXPECT_EQ(all[linesBefore + 2].value("action"), "another-unit");
        EXPECT_EQ(serialOf(all[linesBefore + 2]), "UNITB");
        EXPECT_EQ(serialOf(all[linesBefore + 2], "previous"), "UNITA");
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("TEST_*.csv")}).isEmpty());
    recordUnitB();
}

TEST_F(ConverterSwap, WhilePollingRunsTheClicksForTheUnitBeforeGoNowhereAndTheSwapIsAnnounced) {
    // The cable is pulled while polling runs, the user clicks for UNITA at that very moment,
    // and UNITB is plugged in a second and a half later.
    const std::uint64_t polled = unitA.stats().received('1');
    ASSERT_TRUE(
        unitA.waitForStats([&](const sim::SimStats& s) { return s.received('1') >= polled + 5; },
                           std::chrono::milliseconds(10000)));
    const std::uint64_t changesBefore = changes(unitB);
    relay.plug(-1);
    c().zeroHereButton->click();
    c().unlockButton->click();
    c().recordDebugCheck->setChecked(true);
    QTest::qWait(1500);
    relay.plug(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("UNITB"); }, 20000));
    ASSERT_TRUE(form->settle());
    EXPECT_EQ(changes(unitB), changesBefore);
    EXPECT_GE(unitB.stats().received('v'), 1u);
    EXPECT_EQ(boxesStartingWith("Another encoder is connected: s/n UNITB"), 1u);
    EXPECT_FALSE(c().recordDebugCheck->isChecked());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("TEST_*.csv")}).isEmpty());
    // Every change was meant for UNITA; none ended done; the swap names both.
    const std::vector<QJsonObject> all = logLines();
    std::size_t intents = 0;
    for (const QJsonObject& line : all) {
        if (line.value("kind") == "intent") {
            ++intents;
            EXPECT_EQ(serialOf(line), "UNITA");
        }
        if (line.value("kind") == "outcome") {
            EXPECT_NE(line.value("result"), "done");
        }
    }
    EXPECT_EQ(intents, 3u);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().value("action"), "another-unit");
    EXPECT_EQ(serialOf(all.back()), "UNITB");
    EXPECT_EQ(serialOf(all.back(), "previous"), "UNITA");
    recordUnitB();
}

}  // namespace
}  // namespace ts::test
