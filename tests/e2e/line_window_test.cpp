// The window over a line as hardware has it (byte times at 115200 bit/s and a USB adapter
// with a 16 ms latency timer) does what it does over a plain pseudo-terminal: the simulated
// encoder receives the same frames, in the same order.
#include <QFile>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

const std::string kPollLetters = "13djsta";  // the poll cycle, in its order
const std::string kDebugFrame = "44";        // "D"
const std::string kSelfCalStatus = "69";     // "i"

std::string hexOf(char letter) {
    return toHex(ByteString{static_cast<std::uint8_t>(letter)});
}

/// The place of a frame in the poll cycle; -1 for any other frame.
int cycleIndex(const std::string& frame) {
    for (std::size_t k = 0; k < kPollLetters.size(); ++k) {
        if (frame == hexOf(kPollLetters[k])) return static_cast<int>(k);
    }
    return -1;
}

/// The frames the device received, as the frame log lists them (hexadecimal bytes).
std::vector<std::string> frameLog(const QString& path) {
    QFile f(path);
    std::vector<std::string> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab >= 0) out.push_back(line.mid(tab + 1).toStdString());
    }
    return out;
}

/// The frames with what time alone decides folded away: how many poll ticks (each a poll
/// step, and a debug frame when one follows it) come between two other frames, and how many
/// status reads a self-calibration's wait makes. Every other frame stays as it is, with its
/// bytes. A poll step out of the cycle's order is kept, marked, so that it shows.
std::vector<std::string> folded(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    auto add = [&](const std::string& entry) {
        if (out.empty() || out.back() != entry) out.push_back(entry);
    };
    int expected = -1;  // the cycle index the next poll step must have; -1: any
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int k = cycleIndex(frames[i]);
        if (k < 0) {
            expected = -1;
            add(frames[i] == kSelfCalStatus ? "status reads" : frames[i]);
            continue;
        }
        if (expected >= 0 && k != expected) out.push_back("out of cycle: " + frames[i]);
        expected = (k + 1) % static_cast<int>(kPollLetters.size());
        const bool withDebug = i + 1 < frames.size() && frames[i + 1] == kDebugFrame;
        if (withDebug) ++i;
        add(withDebug ? "poll ticks with a debug frame" : "poll ticks");
    }
    return out;
}

TEST(FoldedFrames, FoldsOnlyWhatTimeDecides) {
    const std::vector<std::string> frames{
        "76", "31", "33", "64", "6A", "71 2E B4 58 96", "47", "73", "44", "74",
        "44", "61", "31", "69", "69", "71 2E B4 58 41", "69", "69", "69", "33",
        "31"};
    EXPECT_EQ(folded(frames),
              (std::vector<std::string>{"76", "poll ticks", "71 2E B4 58 96", "47",
                                        "poll ticks with a debug frame", "poll ticks",
                                        "status reads", "71 2E B4 58 41", "status reads",
                                        "poll ticks", "out of cycle: 31", "poll ticks"}));
}

struct LineWindow : PtyFixture {
    /// What a run left: its frames, folded, and the recording's rows and debug frames.
    struct Run {
        std::vector<std::string> frames;
        long long rows = -1;
        long long debugFrames = 0;
        std::string raw;  ///< every frame, for the message of a failure
    };

    static sim::SimConfig encoder() {
        sim::SimConfig cfg;
        cfg.partNumber = "KR106BAA18X00000";
        cfg.speedRpm = 0;
        cfg.startPosition = 65536;
        cfg.startupStatus = 0;
        cfg.selfCalMs = 300;  // a wait of a few status reads
        return cfg;
    }

    /// Finds the encoder, lets it poll, sets the zero, runs a self-calibration, records debug
    /// frames, and returns what the encoder received.
    Run run(sim::SimConfig cfg, const QString& name) {
        Run r;
        const QString log = QDir(dir.path()).filePath(name + QStringLiteral(".frames"));
        cfg.frameLog = log.toStdString();
        startWindow(cfg);
        // The buttons are used once the window shows the encoder it identified.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return connected() &&
                       c().encoderInfoLabel->text().contains(QStringLiteral("SIM001"));
            },
            15000));
        // Each step begins once polling has gone on for a full cycle after the one before.
        auto pollingGoesOn = [&] {
            const auto polled = host.stats().answered('a');
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return host.stats().answered('a') > polled; }, 10000));
        };
        pollingGoesOn();

        c().zeroHereButton->click();
        EXPECT_TRUE(form->settle());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return c().countsPanel->text() == QStringLiteral("0"); }, 10000));
        pollingGoesOn();

        c().startSelfCalButton->click();
        EXPECT_TRUE(form->settle());
        EXPECT_TRUE(c().selfCalResultLabel->text().contains(QStringLiteral("Ring eccentricity")))
            << c().selfCalResultLabel->text().toStdString();
        EXPECT_TRUE(c().readEncoderCheck->isChecked());
        pollingGoesOn();

        form->onKeyDown(Qt::Key_A, Qt::ControlModifier);
        c().recordDebugCheck->setChecked(true);
        EXPECT_TRUE(form->settle());
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('D') >= 8; }, 10000));
        c().recordDebugCheck->setChecked(false);
        EXPECT_TRUE(form->settle());
        pollingGoesOn();

        r.rows = recordedRows();
        r.debugFrames = static_cast<long long>(host.stats().answered('D'));
        EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front().text;
        stopWindow();
        const std::vector<std::string> frames = frameLog(log);
        for (const std::string& f : frames) r.raw += f + "\n";
        r.frames = folded(frames);
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("*.csv")})) {
            QFile::remove(QDir(dir.path()).filePath(f));
        }
        return r;
    }
};

TEST_F(LineWindow, FindsPollsZeroesCalibratesAndRecordsAsOverAPseudoTerminal) {
    const Run plain = run(encoder(), QStringLiteral("plain"));
    sim::SimConfig hardware = encoder();
    hardware.line.wire = true;
    hardware.line.adapterLatencyMs = 16;
    const Run line = run(hardware, QStringLiteral("line"));

    for (const Run* r : {&plain, &line}) {
        SCOPED_TRACE(r == &plain ? "pseudo-terminal" : "wire and adapter");
        // Every step of the run is in the log, where it belongs.
        ASSERT_GE(r->frames.size(), 4u) << r->raw;
        EXPECT_EQ(r->frames[0], hexOf('v'));
        EXPECT_EQ(r->frames[1], "poll ticks");
        EXPECT_EQ(r->frames[2], "71 2E B4 58 5A 00 00 00 02");  // "Set zero here" begins
        std::set<std::string> seen(r->frames.begin(), r->frames.end());
        for (const char* frame : {"71 2E B4 58 63", "71 2E B4 58 41", "status reads",
                                  "71 2E B4 58 96", "47", "poll ticks with a debug frame"}) {
            EXPECT_EQ(seen.count(frame), 1u) << frame;
        }
        for (const std::string& f : r->frames) EXPECT_EQ(f.rfind("out of cycle", 0), f.npos);
        // One row for every debug frame the encoder sent.
        EXPECT_GE(r->debugFrames, 8);
        EXPECT_EQ(r->rows, r->debugFrames);
    }
    EXPECT_EQ(line.frames, plain.frames) << "pseudo-terminal:\n"
                                         << plain.raw << "wire and adapter:\n"
                                         << line.raw;
}

}  // namespace
}  // namespace ts::test
