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

struct ServiceLogForm : WindowFixture {
    QTemporaryDir dir;
    std::string logPath;

    void SetUp() override {
        logPath = QDir(dir.path()).filePath(QStringLiteral("log/service-log.jsonl")).toStdString();
        Platform platform{clock, prompter, catalog, dir.path().toStdString(), "3.1.0.12"};
        platform.serviceLogPath = logPath;
        form = std::make_unique<MainWindow>(platform);
        session().searchTimer().setEnabled(false);
    }
    std::vector<QJsonObject> lines() const {
        QFile f(QString::fromStdString(logPath));
        std::vector<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            out.push_back(doc.object());
        }
        return out;
    }
    /// The outcome of the intent `intent`, or an empty object.
    static QJsonObject outcomeOf(const std::vector<QJsonObject>& all, const QJsonObject& intent) {
        for (const QJsonObject& o : all) {
            if (o.value("kind") == "outcome" && o.value("id") == intent.value("id")) return o;
        }
        return {};
    }
};

TEST_F(ServiceLogForm, EveryChangeLeavesItsIntentAndOutcome) {
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.partNumber = "KR106BAA18M00000";  // multiturn: "Multiturn 0" is there
    cfg.startPosition = 302;
    cfg.selfCalMs = 1000;
    cfg.eccentricityUm = 100;
    connectEncoder(cfg, 3);
    c().zeroHereButton->click();
    c().multiturnZeroButton->click();
    c().resetStatusButton->click();
    c().selfCalArcSpin->setValue(200);
    c().startSelfCalButton->click();
    c().resetFactoryButton->click();
    c().unlockButton->click();

    const std::vector<QJsonObject> all = lines();
    std::vector<QJsonObject> intents;
    for (const QJsonObject& o : all) {
        if (o.value("kind") == "intent") intents.push_back(o);
    }
    ASSERT_EQ(intents.size(), 5u);
    const char* actions[] = {"zero", "zero-multiturn", "reset-status", "selfcal", "reset-factory"};
    for (std::size_t i = 0; i < intents.size(); ++i) {
        const QJsonObject& in = intents[i];
        SCOPED_TRACE(actions[i]);
        EXPECT_EQ(in.value("action").toString(), QString::fromLatin1(actions[i]));
        EXPECT_EQ(in.value("front_end").toString(), QStringLiteral("window"));
        EXPECT_EQ(in.value("port").toString(), QStringLiteral("ttyUSB0"));
        EXPECT_EQ(in.value("baud").toInt(), 115200);
        const QJsonObject encoder = in.value("encoder").toObject();
        EXPECT_EQ(encoder.value("serial_number").toString(), QStringLiteral("SIM001"));
        EXPECT_EQ(encoder.value("part_number").toString(), QStringLiteral("KR106BAA18M00000"));
        EXPECT_EQ(encoder.value("firmware").toString(), QStringLiteral("2.9.1.300"));
        EXPECT_TRUE(in.value("state").isObject());
        const QJsonObject out = outcomeOf(all, in);
        EXPECT_EQ(out.value("result").toString(), QStringLiteral("done"));
        EXPECT_EQ(out.value("action"), in.value("action"));
    }
    // The state before the zero, and what the zero and the calibration read afterwards.
    EXPECT_EQ(intents[0].value("state").toObject().value("position_counts").toInt(), 302);
    const QJsonObject zero = outcomeOf(all, intents[0]).value("after").toObject();
    EXPECT_EQ(zero.value("zero_taken_at_counts").toInt(), 300);
    EXPECT_EQ(zero.value("position_counts").toInt(), 0);
    EXPECT_EQ(zero.value("frames_sent").toInt(), 6);
    EXPECT_EQ(intents[3].value("inputs").toObject(),
              (QJsonObject{{"arc_deg", 200}, {"timeout_s", 10}}));
    const QJsonObject cal = outcomeOf(all, intents[3]).value("after").toObject();
    EXPECT_TRUE(cal.value("successful").toBool());
    EXPECT_EQ(cal.value("eccentricity_um").toInt(), 100);
    EXPECT_DOUBLE_EQ(cal.value("accuracy_before_deg").toDouble(), 0.215);
    // The unlock: one line of its own.
    EXPECT_EQ(all.back().value("kind").toString(), QStringLiteral("event"));
    EXPECT_EQ(all.back().value("action").toString(), QStringLiteral("debug-unlock"));
    EXPECT_EQ(all.back().value("encoder").toObject().value("serial_number"), "SIM001");
}

TEST_F(ServiceLogForm, RefusalsSayNothingWasSentAndRecordingsNameTheirFile) {
    form->resetFactory();  // not connected
    sim::SimConfig cfg = stillEncoderAt300();
    connectEncoder(cfg, 3);
    s().encoderError = true;
    c().zeroHereButton->click();  // refused: the encoder reports an error
    s().encoderError = false;
    c().recordDebugCheck->setChecked(true);
    c().recordDebugCheck->setChecked(false);

    const std::vector<QJsonObject> all = lines();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].value("kind"), "intent");
    EXPECT_EQ(all[0].value("action"), "reset-factory");
    EXPECT_TRUE(all[0].value("state").isNull());
    EXPECT_EQ(all[1].value("result"), "nothing sent");
    EXPECT_EQ(all[1].value("reason"), "no encoder was connected when it was given");
    EXPECT_EQ(all[2].value("action"), "zero");
    EXPECT_EQ(all[2].value("state").toObject().value("error"), true);  // as the session had it
    EXPECT_EQ(all[3].value("result"), "refused");
    EXPECT_EQ(all[3].value("reason"), "the encoder reports an error");
    EXPECT_EQ(all[4].value("kind"), "event");
    EXPECT_EQ(all[4].value("action"), "recording");
    const QString file = all[4].value("file").toString();
    EXPECT_TRUE(file.contains(QStringLiteral("TEST_KR106BAA18X00000_SIM001_")))
        << file.toStdString();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ServiceLogForm, ALogThatCannotBeWrittenIsReportedOnceAndTheChangeGoesOn) {
    // The log's folder is a file: nothing can be written there.
    QFile blocker(QDir(dir.path()).filePath(QStringLiteral("log")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    connectEncoder(stillEncoderAt300(), 3);
    c().resetStatusButton->click();
    c().resetStatusButton->click();
    EXPECT_EQ(
        std::count(line->commands.begin(), line->commands.end(), protocol::persistentResetFrame()),
        2);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    EXPECT_EQ(prompter.boxes[0].text.rfind("The service log cannot be written: ", 0), 0u)
        << prompter.boxes[0].text;
}

}  // namespace
}  // namespace ts::test
