// The service log of the window: an intent and an outcome for every change, with the
// identity and the state of the encoder that was really acted on, and one line for an
// unlock and for a recording.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "protocol/frames.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

// Fixture that builds its own MainWindow with a service log path inside a temporary directory, so
// each test starts with no log, and reads that log back as one JSON object per line.
struct ServiceLogForm : WindowFixture {
    // Removed with the fixture; the window's settings folder and the log both live inside it.
    QTemporaryDir dir;
    std::string logPath;

    void SetUp() override {
        // The log sits in a "log" subfolder that does not exist yet, so the window has to create
        // it; the last test puts a plain file named "log" there so that this cannot succeed.
        logPath = QDir(dir.path()).filePath(QStringLiteral("log/service-log.jsonl")).toStdString();
        Platform platform{clock, prompter, catalog, dir.path().toStdString(), "3.1.0.12"};
        // Set before the Platform is handed to the window's constructor.
        platform.serviceLogPath = logPath;
        form = std::make_unique<MainWindow>(platform);
        // With the search timer off, ports are looked for only when a test calls connectEncoder or
        // searchPorts itself.
        session().searchTimer().setEnabled(false);
    }
    // Returns the log's records in file order, or an empty vector when the file cannot be opened,
    // as when nothing was ever logged.
    std::vector<QJsonObject> lines() const {
        QFile f(QString::fromStdString(logPath));
        std::vector<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        // Splitting on '\n' leaves an empty piece after the last newline; the check below drops
        // it.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            // A line that is not JSON fails the test and shows the line, but a record is still
            // pushed, so the indices of the later lines stay as the tests count them.
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            out.push_back(doc.object());
        }
        return out;
    }
    /// The outcome of the intent `intent`, or an empty object.
    static QJsonObject outcomeOf(const std::vector<QJsonObject>& all, const QJsonObject& intent) {
        // Returns the first record of kind "outcome" whose "id" equals the intent's, so an outcome
        // is matched by id and not by its place in the file.
        for (const QJsonObject& o : all) {
            if (o.value("kind") == "outcome" && o.value("id") == intent.value("id")) return o;
        }
        return {};
    }
};

// Six changes are made in a row, and each must leave an intent naming the port, the baud rate, the
// encoder and its state, plus a "done" outcome.
TEST_F(ServiceLogForm, EveryChangeLeavesItsIntentAndOutcome) {
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.partNumber = "KR106BAA18M00000";  // multiturn: "Multiturn 0" is there
    // The position the window shows before the zero; the intent's state below must carry 302.
    cfg.startPosition = 302;
    cfg.selfCalMs = 1000;
    // Reported back in the self-calibration outcome as eccentricity_um 100.
    cfg.eccentricityUm = 100;
    connectEncoder(cfg, 7);
    c().zeroHereButton->click();
    tick(7, 30);  // what the window shows after it
    c().multiturnZeroButton->click();
    c().resetStatusButton->click();
    // Logged as the self-calibration's inputs: arc_deg 200, with timeout_s at the spin box's value
    // of 10.
    c().selfCalArcSpin->setValue(200);
    c().startSelfCalButton->click();
    c().resetFactoryButton->click();
    c().unlockButton->click();

    // Only the intents are kept; each outcome is then found from its intent by id.
    const std::vector<QJsonObject> all = lines();
    std::vector<QJsonObject> intents;
    for (const QJsonObject& o : all) {
        if (o.value("kind") == "intent") intents.push_back(o);
    }
    // One intent per click; the tick between the zero and the multiturn zero adds none.
    ASSERT_EQ(intents.size(), 6u);
    // In click order, which is the order the log must keep.
    const char* actions[] = {"zero",    "zero-multiturn", "reset-status",
                             "selfcal", "reset-factory",  "debug-unlock"};
    for (std::size_t i = 0; i < intents.size(); ++i) {
        const QJsonObject& in = intents[i];
        SCOPED_TRACE(actions[i]);
        EXPECT_EQ(in.value("action").toString(), QString::fromLatin1(actions[i]));
        EXPECT_EQ(in.value("front_end").toString(), QStringLiteral("window"));
        // The port and rate come from the fixture's connection; every intent repeats them.
        EXPECT_EQ(in.value("port").toString(), QStringLiteral("ttyUSB0"));
        EXPECT_EQ(in.value("baud").toInt(), 115200);
        const QJsonObject encoder = in.value("encoder").toObject();
        EXPECT_EQ(encoder.value("serial_number").toString(), QStringLiteral("SIM001"));
        EXPECT_EQ(encoder.value("part_number").toString(), QStringLiteral("KR106BAA18M00000"));
        EXPECT_EQ(encoder.value("firmware").toString(), QStringLiteral("2.9.1.300"));
        EXPECT_TRUE(in.value("state").isObject());
        // An intent without a matching outcome gives an empty object, so its "result" compares as
        // an empty string and fails.
        const QJsonObject out = outcomeOf(all, in);
        EXPECT_EQ(out.value("result").toString(), QStringLiteral("done"));
        EXPECT_EQ(out.value("action"), in.value("action"));
    }
    // The state before the zero as the window showed it, and what it showed after the zero;
    // the count the second offset frame carried is the encoder's own, and named so.
    EXPECT_EQ(
        intents[0].value("state").toObject(),
        (QJsonObject{
            {"position_counts", 302}, {"multiturn", 0}, {"status", "0x0000"}, {"error", false}}));
    // What the zero outcome reports after the change: frames sent, the raw count the zero was
    // taken at, and the new state.
    const QJsonObject zero = outcomeOf(all, intents[0]).value("after").toObject();
    EXPECT_EQ(zero, (QJsonObject{{"frames_sent", 6},
                                 {"zero_taken_at_raw_counts", 300},
                                 {"position_counts", 0},
                                 {"multiturn", 0},
                                 {"error", false},
                                 {"status", "0x0000"}}));
    // The self-calibration is the fourth intent, index 3.
    EXPECT_EQ(intents[3].value("inputs").toObject(),
              (QJsonObject{{"arc_deg", 200}, {"timeout_s", 10}}));
    const QJsonObject cal = outcomeOf(all, intents[3]).value("after").toObject();
    EXPECT_TRUE(cal.value("successful").toBool());
    EXPECT_EQ(cal.value("eccentricity_um").toInt(), 100);
    // Compared as a double, because JSON numbers are read back as double.
    EXPECT_DOUBLE_EQ(cal.value("accuracy_before_deg").toDouble(), 0.215);
    // The unlock: its two frames.
    EXPECT_EQ(outcomeOf(all, intents[5]).value("after").toObject(),
              (QJsonObject{{"frames_sent", 2}}));
}

// An action with no connection and a refused zero are logged with their reasons, and switching the
// recording on and off adds exactly one pair of lines.
TEST_F(ServiceLogForm, RefusalsSayNothingWasSentAndRecordingsNameTheirFile) {
    // Called on the form directly, before any encoder is connected: the intent's state is null and
    // its outcome says "nothing sent".
    form->resetFactory();  // not connected
    sim::SimConfig cfg = stillEncoderAt300();
    connectEncoder(cfg, 3);
    s().encoderError = true;
    c().zeroHereButton->click();  // refused: the encoder reports an error
    s().encoderError = false;
    c().recordDebugCheck->setChecked(true);
    // Unchecking adds no line: six records in all show that only the start of a recording is
    // logged.
    c().recordDebugCheck->setChecked(false);

    const std::vector<QJsonObject> all = lines();
    // Six lines: the reset-factory pair, the zero pair and the recording pair.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].value("kind"), "intent");
    EXPECT_EQ(all[0].value("action"), "reset-factory");
    EXPECT_TRUE(all[0].value("state").isNull());
    EXPECT_EQ(all[1].value("result"), "nothing sent");
    EXPECT_EQ(all[1].value("reason"), "no encoder was connected when it was given");
    EXPECT_EQ(all[2].value("action"), "zero");
    EXPECT_EQ(all[2].value("state").toObject().value("error"), true);  // as the session had it
    EXPECT_EQ(all[3].value("result"), "refused");
    EXPECT_EQ(all[3].value("reason"), "the encoder reports an error");
    // The recording's start: a change of its own, its outcome naming the file.
    EXPECT_EQ(all[4].value("kind"), "intent");
    EXPECT_EQ(all[4].value("action"), "recording");
    EXPECT_EQ(all[4].value("encoder").toObject().value("serial_number"), "SIM001");
    EXPECT_EQ(all[5].value("kind"), "outcome");
    EXPECT_EQ(all[5].value("result"), "done");
    EXPECT_EQ(all[5].value("after").toObject(), (QJsonObject{{"frames_sent", 2}}));
    // The outcome's "file" holds the recording's path; it must name the part number and serial and
    // exist on disk.
    const QString file = all[5].value("file").toString();
    EXPECT_TRUE(file.contains(QStringLiteral("TEST_KR106BAA18X00000_SIM001_")))
        << file.toStdString();
    EXPECT_TRUE(QFile::exists(file));
}

// An identity check that finds another serial on the line logs "nothing sent" and an
// "another-unit" event naming both units; a close during the next check stops the change.
TEST_F(ServiceLogForm, AnotherUnitIsAnEventNamingBothAndACloseBeforeTheFirstFrameSendsNothing) {
    connectEncoder(stillEncoderAt300(), 3);
    // Polling off: the line then carries only the commands of the changes themselves.
    c().readEncoderCheck->setChecked(false);
    sim::SimConfig other = stillEncoderAt300();
    other.serialNumber = "SIM009";
    // A second simulated unit with serial SIM009 is attached to the same line, so the next
    // identity check is answered with that serial.
    models.push_back(std::make_unique<sim::DeviceModel>(other, clock.tickCount()));
    attachModel(*line, *models.back(), clock);
    clock.advance(1500);
    c().resetFactoryButton->click();
    line->closed = false;  // the converter stays, the port opens again
    session().searchPorts();
    c().readEncoderCheck->setChecked(false);
    // The program closes while the quiet encoder is asked who it is: nothing more goes out.
    clock.advance(1500);
    // Cleared so the comparison below sees only what the zero sent.
    line->commands.clear();
    // The form is closed as soon as the 'v' frame goes out, so the zero stops before its first
    // frame.
    whenSent({'v'}, [&] { form->close(); });
    c().zeroHereButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});

    const std::vector<QJsonObject> all = lines();
    // Five lines: the reset-factory pair, the event, and the zero's intent and outcome.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].value("action"), "reset-factory");
    EXPECT_EQ(all[0].value("encoder").toObject().value("serial_number"), "SIM001");
    EXPECT_EQ(all[1].value("result"), "nothing sent");
    EXPECT_EQ(all[1].value("reason"),
              "another encoder answered, s/n SIM009 (p/n KR106BAA18X00000)");
    // An event has no outcome; it carries the new unit under "encoder" and the old one under
    // "previous".
    EXPECT_EQ(all[2].value("kind"), "event");
    EXPECT_EQ(all[2].value("action"), "another-unit");
    EXPECT_EQ(all[2].value("encoder").toObject().value("serial_number"), "SIM009");
    EXPECT_EQ(all[2].value("previous").toObject().value("serial_number"), "SIM001");
    EXPECT_EQ(all[3].value("action"), "zero");
    // The zero is attributed to the unit that answered last, SIM009.
    EXPECT_EQ(all[3].value("encoder").toObject().value("serial_number"), "SIM009");
    EXPECT_EQ(all[4].value("result"), "interrupted");
    EXPECT_EQ(all[4].value("reason"), "interrupted before the first frame");
}

// When the log cannot be written, the window shows one error box and still sends every change.
TEST_F(ServiceLogForm, ALogThatCannotBeWrittenIsReportedOnceAndTheChangeGoesOn) {
    // The log's folder is a file: nothing can be written there.
    QFile blocker(QDir(dir.path()).filePath(QStringLiteral("log")));
    // An empty file named "log" takes the place of the log's folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    connectEncoder(stillEncoderAt300(), 3);
    // Two changes: both must reach the line, but only the first one reports the log failure.
    c().resetStatusButton->click();
    c().resetStatusButton->click();
    EXPECT_EQ(
        std::count(line->commands.begin(), line->commands.end(), protocol::persistentResetFrame()),
        2);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(prompter.boxes[0].text.rfind("The service log cannot be written: ", 0), 0u)
        << prompter.boxes[0].text;
}

}  // namespace
}  // namespace ts::test
