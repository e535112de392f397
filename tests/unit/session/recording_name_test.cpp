// A recording under a name given beforehand, as the command-line tool's --out asks.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "diagnostics/recording.h"
#include "session_fixture.h"

namespace ts::test {
namespace {

struct RecordingName : SessionFixture {
    QTemporaryDir dir;
    void SetUp() override {
        folder = dir.path().toStdString();
        SessionFixture::SetUp();
        sim::SimConfig cfg = still();
        cfg.serialNumber = "SN0042";
        addEncoder("ttyUSB0", cfg);
        session->searchPorts();
        ASSERT_NE(session->serialLine(), nullptr);
    }
    /// Records `frames` debug frames and stops; returns the name reported at the start.
    std::string record(int frames) {
        QSignalSpy started(session.get(), &EncoderSession::recordingStarted);
        session->setRecording(true);
        for (int i = 0; i < frames; ++i) session->pollTick();
        session->setRecording(false);
        return started.isEmpty() ? std::string() : started.first().at(0).value<std::string>();
    }
    static QByteArray contents(const std::string& name) {
        QFile f(QString::fromStdString(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(RecordingName, AGivenNameIsUsedAsItStandsAndReplacesAnOldFile) {
    const std::string name = dir.filePath(QStringLiteral("line 7 encoder.csv")).toStdString();
    {
        QFile old(QString::fromStdString(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older recording that must go\r\n");
    }
    session->setRecordingFileName(name);
    EXPECT_EQ(record(3), name);
    const QByteArray data = contents(name);
    const QList<QByteArray> lines = data.split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three rows, nothing after the last line end
    EXPECT_EQ(lines.front().toStdString(), diagnostics::recordingHeader() + "\r");
    EXPECT_FALSE(data.contains("older"));
    // No file under the usual name beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("TEST_*")}).size(), 0);
}

TEST_F(RecordingName, WithoutAGivenNameTheRecordingGetsTheUsualName) {
    const std::string name = record(1);
    const QString file = QString::fromStdString(name);
    EXPECT_TRUE(file.startsWith(dir.path() + QStringLiteral("/TEST_KR106BAA19M00000_SN0042_")))
        << name;
    EXPECT_TRUE(file.endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(contents(name).count('\n'), 2);
}

}  // namespace
}  // namespace ts::test
