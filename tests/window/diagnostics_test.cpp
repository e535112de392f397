// Diagnostics: unlock, debug read with chart, label and bars, and recording to a file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "diagnostics/harmonics.h"
#include "protocol/frames.h"
#include "support/file_size_limit.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

// This fixture uses a temporary folder as the program folder, so recordings land where csvFiles
// and csvLines can find them.
struct DiagnosticsTest : WindowFixture {
    QTemporaryDir folder;

    void SetUp() override {
        form = std::make_unique<MainWindow>(
            Platform{clock, prompter, catalog, folder.path().toStdString(), "1.0.0.0"});
        // The search timer is off; tests that need an encoder call connect.
        session().searchTimer().setEnabled(false);
    }
    void connect(sim::SimConfig cfg = defaults()) { connectEncoder(cfg); }
    // Code A 0x0013 and code B 0x003F at code length 6 print as 010011 and 111111 in the chart
    // label.
    static sim::SimConfig defaults() {
        sim::SimConfig cfg;
        cfg.partNumber = "KR101BAA18X00000";  // code length 6
        cfg.serialNumber = "SN0042";
        cfg.decodSelect = 2;
        cfg.codeA = 0x0013;
        cfg.codeB = 0x003F;
        return cfg;
    }
    QStringList csvFiles() const {
        return QDir(folder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    }
    // Reads a recording as Latin-1 split on CRLF and drops the empty piece after the final break,
    // so the count equals the number of rows. A file that cannot be opened gives an empty list.
    QStringList csvLines(const QString& name) const {
        QFile f(QDir(folder.path()).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        return lines;
    }
};

TEST_F(DiagnosticsTest, UnlockSendsItsFrameThenGAfterFiftyMilliseconds) {
    connect();
    c().unlockButton->click();
    // Exactly two commands go out: the unlock frame, then G.
    ASSERT_EQ(line->commands.size(), 2u);
    EXPECT_EQ(line->commands[0], protocol::debugUnlockFrame());
    EXPECT_EQ(line->commands[1], ByteString{'G'});
    // At least 50 ms of fake time separate these two logged bytes, on either side of the pause
    // before G.
    EXPECT_GE(line->log[5].at - line->log[4].at, 50u);
    EXPECT_FALSE(c().debugChart->isHidden());
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(DiagnosticsTest, UnlockWithoutAnEncoderSendsNothingAndSaysSo) {
    EXPECT_FALSE(c().unlockButton->isEnabled());
    // Calling unlockDebug directly gets past the disabled button, to reach the no-encoder message.
    form->unlockDebug();
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Unlock: nothing was sent, no encoder "
                                                         "was connected when it was given."});
    EXPECT_TRUE(c().debugChart->isHidden());
}

TEST_F(DiagnosticsTest, ReadDrawsSamplesCodePointsLabelAndBars) {
    connect();
    c().unlockButton->click();
    c().debugReadButton->click();
    ASSERT_TRUE(prompter.boxes.empty());
    const auto& rec = session().debugRecord();
    EXPECT_EQ(rec.decodeSelect, 2);
    EXPECT_EQ(rec.codeA, 0x0013);
    EXPECT_EQ(rec.decoderThreshold, 255);
    // The series holds samples 1 through 53, each at x equal to its index.
    ASSERT_EQ(c().signalSeries->count(), 53);
    EXPECT_EQ(c().signalSeries->at(0), QPointF(1, rec.samples[1]));
    EXPECT_EQ(c().signalSeries->at(52), QPointF(53, rec.samples[53]));
    // Code length 6, step 8, from sample 2: 2, 10, ..., 42.
    ASSERT_EQ(c().codePointSeries->count(), 6);
    // The sixth code point is at 2 + 5·8 = 42.
    EXPECT_EQ(c().codePointSeries->at(5), QPointF(42, rec.samples[42]));
    // Each bit is followed by eleven spaces. Code A's bits form the first row and code B's the
    // second, after CRLF.
    const QString spacing(11, QLatin1Char(' '));
    QString expected;
    for (QChar bit : QStringLiteral("010011")) expected += bit + spacing;
    expected += QStringLiteral("\r\n");
    for (QChar bit : QStringLiteral("111111")) expected += bit + spacing;
    EXPECT_EQ(c().chartCodeLabel->text(), expected);
    const auto heights = diagnostics::harmonicHeights(rec, 6);
    EXPECT_EQ(c().harmonicBarCentre->height(), heights[1]);
    // Each bar grows upward from a bottom edge at y 497, so its top sits at 497 minus its height.
    EXPECT_EQ(c().harmonicBarCentre->y(), 497 - heights[1]);
    EXPECT_GT(heights[1], heights[0]);  // the simulated signal sits at the code length
    EXPECT_EQ(c().harmonicBarLeft->x(), 1250);
}

TEST_F(DiagnosticsTest, FramesComingFasterThanTheScreenAreDrawnOncePerRefreshAndAllRecorded) {
    connect();
    // With polling reads off, a frame arrives only when the read button is clicked.
    c().readEncoderCheck->setChecked(false);  // frames come from the clicks below alone
    c().recordDebugCheck->setChecked(true);   // unlocks, and records every frame read
    ASSERT_TRUE(session().recording());
    const QString name = csvFiles().front();
    auto shownSamples = [&] { return c().signalSeries->points(); };
    auto samplesOf = [](const diagnostics::DebugRecord& rec) {
        QList<QPointF> out;
        for (int k = 1; k <= 53; ++k)
            out.append(QPointF(k, rec.samples[static_cast<std::size_t>(k)]));
        return out;
    };
    // The first frame is drawn at once.
    c().debugReadButton->click();
    const diagnostics::DebugRecord first = session().debugRecord();
    EXPECT_EQ(shownSamples(), samplesOf(first));
    // Three more within a few milliseconds, well inside one refresh: not drawn yet...
    for (int i = 0; i < 3; ++i) c().debugReadButton->click();
    const diagnostics::DebugRecord last = session().debugRecord();
    ASSERT_NE(samplesOf(last), samplesOf(first));
    EXPECT_EQ(shownSamples(), samplesOf(first));
    // ...but every one decoded and recorded.
    EXPECT_EQ(csvLines(name).size(), 5);
    // With the next refresh the latest is drawn: samples, code points, label and bars.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSamples() == samplesOf(last); }, 1000));
    EXPECT_EQ(c().codePointSeries->count(), 6);
    EXPECT_EQ(c().codePointSeries->at(0), QPointF(2, last.samples[2]));
    const auto heights = diagnostics::harmonicHeights(last, 6);
    EXPECT_EQ(c().harmonicBarCentre->height(), heights[1]);
    EXPECT_EQ(c().harmonicBarLeft->height(), heights[0]);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(DiagnosticsTest, FailedReadUnticksReadConstAndWritesNoRow) {
    sim::SimConfig cfg = defaults();
    connect(cfg);
    c().recordDebugCheck->setChecked(true);
    ASSERT_TRUE(session().recording());
    // The encoder stops answering "D": the read fails.
    sim::SimFault mute;
    mute.mode = sim::FaultMode::Silent;
    mute.commands = "D";
    // From now on the simulated encoder gives no answer to "D", so each debug read gets nothing
    // back.
    model->setFault(mute, clock.tickCount());
    c().readConstCheck->setChecked(true);
    c().debugReadButton->click();
    EXPECT_FALSE(c().readConstCheck->isChecked());
    // The failed read empties the signal series and leaves the centre bar at height 33.
    EXPECT_EQ(c().signalSeries->count(), 0);
    EXPECT_EQ(c().harmonicBarCentre->height(), 33);
    // The recording stays open after a failed read; it simply gains no row.
    EXPECT_TRUE(session().recording());
    EXPECT_EQ(csvLines(csvFiles().front()).size(), 1);  // the header alone
}

TEST_F(DiagnosticsTest, HeaderMismatchIsReportedAndTheFrameStillShown) {
    connect();
    auto encoder = line->responder;
    line->responder = [encoder](const ByteString& cmd) {
        if (cmd != ByteString{'D'}) return encoder(cmd);
        // The leading 'X' is where the header check fails.
        ByteString frame(140, 0);  // longer than a frame: the rest is ignored
        frame[0] = 'X';
        frame[1] = 0x01;  // samples[1] = 256
        frame[113] = 12;  // decodeSelect
        return std::vector<Piece>{{frame, 20}};
    };
    c().recordDebugCheck->setChecked(true);  // unlock (answered by the encoder) and start
    ASSERT_TRUE(session().recording());
    // Boxes raised while connecting and unlocking are cleared, so only the read's box is counted.
    prompter.boxes.clear();
    c().debugReadButton->click();
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Debug data header mismatch!"});
    // The frame is still recorded.
    ASSERT_EQ(csvFiles().size(), 1);
    // The header and the mismatched frame make two lines.
    EXPECT_EQ(csvLines(csvFiles().front()).size(), 2);
    EXPECT_EQ(session().debugRecord().samples[1], 256);
    EXPECT_EQ(session().debugRecord().decodeSelect, 12);
    EXPECT_EQ(c().signalSeries->count(), 53);
    EXPECT_EQ(c().codePointSeries->count(), 0);  // decodeSelect of 10 or more: no code points
}

TEST_F(DiagnosticsTest, RecordingWritesHeaderAndOneRowPerFrameAndReportsItsLength) {
    connect();
    form->onKeyDown(Qt::Key_A, Qt::ControlModifier);
    c().recordDebugCheck->setChecked(true);
    ASSERT_EQ(csvFiles().size(), 1);
    const QString name = csvFiles().front();
    EXPECT_TRUE(name.startsWith(QStringLiteral("TEST_KR101BAA18X00000_SN0042_")));
    // Comparing the length with a sample name fixes the time stamp at fourteen characters.
    EXPECT_EQ(name.size(),
              QStringLiteral("TEST_KR101BAA18X00000_SN0042_20240115093045.csv").size());
    EXPECT_EQ(c().fileNameMemo->toPlainText(), QDir(folder.path()).filePath(name));

    for (int i = 0; i < 3; ++i) {
        // Three polls, half a second apart, each read one frame and write one row.
        emit session().pollTimer().tick();
        clock.advance(500);
    }
    // Each row is on the disk as soon as it is written.
    QStringList lines = csvLines(name);
    ASSERT_EQ(lines.size(), 4);
    // 75 semicolons mean 76 fields per data row.
    EXPECT_EQ(lines[0].size(), 467);
    EXPECT_EQ(lines[1].count(QLatin1Char(';')), 75);
    EXPECT_TRUE(lines[3].section(QLatin1Char(';'), 4, 4) == QStringLiteral("xx"));

    c().recordDebugCheck->setChecked(false);
    EXPECT_TRUE(
        c().fileNameMemo->toPlainText().endsWith(QStringLiteral("Record duration: 2 sec.")));
    // Unticking ends the recording and writes its duration to the memo.
    EXPECT_FALSE(session().recording());
    EXPECT_EQ(csvLines(name).size(), 4);
}

TEST_F(DiagnosticsTest, RecordingThatCannotStartSaysSoOnceAndUnticks) {
    form.reset();
    // The program folder does not exist and the documents path lies under a device file, so
    // neither place can take a recording.
    form = std::make_unique<MainWindow>(Platform{clock, prompter, catalog,
                                                 "/nonexistent/turnscope/folder", "1.0.0.0",
                                                 "/dev/null/documents"});
    session().searchTimer().setEnabled(false);
    c().recordDebugCheck->setChecked(true);
    const auto errors = std::count_if(prompter.boxes.begin(), prompter.boxes.end(),
                                      [](const auto& b) { return b.kind == "error"; });
    // Only one error box is raised, even though both places fail.
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(c().recordDebugCheck->isChecked());
    EXPECT_FALSE(session().recording());
    EXPECT_FALSE(c().fileNameMemo->toPlainText().contains(QStringLiteral("Record duration")));
}

TEST_F(DiagnosticsTest, RecordingUntickedWhileTheUnlockComplainsDoesNotStart) {
    // No encoder: the unlock complains, and the user unticks the box while its message shows.
    prompter.whileOpen = [&] { c().recordDebugCheck->setChecked(false); };
    c().recordDebugCheck->setChecked(true);
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Problem pri odklepanju s komando G. Nepravilen echo."});
    EXPECT_FALSE(session().recording());
    EXPECT_FALSE(c().recordDebugCheck->isChecked());
    // No file was created and the memo stays empty.
    EXPECT_TRUE(csvFiles().isEmpty());
    EXPECT_TRUE(c().fileNameMemo->toPlainText().isEmpty());
}

TEST_F(DiagnosticsTest, AFailedRowEndsTheRecordingBeforeItsOneErrorBox) {
#ifdef _WIN32
    GTEST_SKIP() << "the disk is made to fill up with a POSIX file size limit";
#else
    connect();
    c().recordDebugCheck->setChecked(true);
    ASSERT_TRUE(session().recording());
    emit session().pollTimer().tick();
    const QString name = QDir(folder.path()).filePath(csvFiles().front());
    // The file size after the header and one row.
    const qint64 whole = QFileInfo(name).size();
    bool endedFirst = false;
    // Notes whether the recording had already ended, with its box unticked and its duration shown,
    // by the time the error box opened.
    prompter.whileOpen = [&] {
        endedFirst = !session().recording() && !c().recordDebugCheck->isChecked() &&
                     c().fileNameMemo->toPlainText().contains(QStringLiteral("Record duration"));
    };
    {
        // The disk fills up in the middle of the next row.
        const test::FileSizeLimit full(static_cast<rlim_t>(whole + 100));
        emit session().pollTimer().tick();
        emit session().pollTimer().tick();  // later ticks stay quiet
    }
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes.front().kind, "error");
    EXPECT_TRUE(endedFirst);
    // The file keeps its earlier size, so no part of the failed row is left behind.
    EXPECT_EQ(QFileInfo(name).size(), whole);  // whole rows only
    EXPECT_EQ(csvLines(csvFiles().front()).size(), 2);
#endif
}

TEST_F(DiagnosticsTest, UnwritableProgramFolderRecordsIntoTheDocuments) {
    QTemporaryDir documents;
    form.reset();
    form = std::make_unique<MainWindow>(Platform{clock, prompter, catalog, "/nonexistent/folder",
                                                 "1.0.0.0", documents.path().toStdString()});
    session().searchTimer().setEnabled(false);
    c().recordDebugCheck->setChecked(true);
    ASSERT_TRUE(session().recording());
    // The fallback folder is a Turnscope subfolder of the documents folder.
    const QDir expected(QDir(documents.path()).filePath(QStringLiteral("Turnscope")));
    const QStringList files = expected.entryList({QStringLiteral("TEST_*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Windows paths may mix both separators.
    EXPECT_EQ(QDir::fromNativeSeparators(c().fileNameMemo->toPlainText()),
              expected.filePath(files.front()));
    c().recordDebugCheck->setChecked(false);
}

TEST_F(DiagnosticsTest, ClosingTheWindowEndsARunningRecording) {
    connect();
    c().recordDebugCheck->setChecked(true);
    ASSERT_TRUE(session().recording());
    // onClose ends the recording and reports its duration, as unticking does.
    form->onClose();
    EXPECT_FALSE(session().recording());
    EXPECT_TRUE(c().fileNameMemo->toPlainText().contains(QStringLiteral("Record duration: ")));
}

}  // namespace
}  // namespace ts::test
