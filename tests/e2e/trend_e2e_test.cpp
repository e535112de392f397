// The trend against the simulated encoder over a real pseudo-terminal, with real time: a step
// in the encoder's values appears at its time, a pulled cable is a gap, and the export holds
// a row for every reply the encoder sent.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

using trend::Series;
using trend::TrendSample;

struct TrendEndToEnd : PtyFixture {
    TrendWindow& trend() { return form->trendWindow(); }
    const trend::TrendHistory& history() { return trend().model().history; }
    std::int64_t wallOf(const TrendSample& s) { return trend().model().epochMsAtZero + s.timeMs; }
};

TEST_F(TrendEndToEnd, AStepAppearsAtItsTimeAPulledCableIsAGapAndTheExportHoldsEveryReply) {
    const QString exportPath = dir.filePath(QStringLiteral("trend.csv"));
    adjustPlatform = [&](Platform& p) {
        p.chooseTrendFile = [&](QWidget*, const QString&) { return exportPath; };
    };
    sim::SimConfig cfg;
    cfg.partNumber = "KR106BAA18X00000";
    cfg.speedRpm = 0;
    cfg.startupStatus = 0;
    cfg.stepAfterMs = 2500;
    cfg.stepSignalLevel = 500;
    cfg.stepTemperatureC = 50;
    const std::int64_t startedFrom = QDateTime::currentMSecsSinceEpoch();
    startWindow(cfg);
    const std::int64_t startedBy = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    form->openTrend();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QDateTime::currentMSecsSinceEpoch() > startedBy + 4000; }, 10000));

    // The step: every signal level before it is 2000, every one after 500; the first 500
    // came within a poll cycle or so of the step's time (the cycle is seven 30 ms steps).
    std::optional<std::int64_t> firstLow;
    for (std::size_t i = 0; i < history().size(); ++i) {
        const TrendSample& s = history().at(i);
        if (s.k != 7) continue;
        const float level = trend::valueOf(s, Series::SignalLevel);
        if (level == 500.0f && !firstLow) firstLow = wallOf(s);
        EXPECT_EQ(level, firstLow ? 500.0f : 2000.0f) << i;
    }
    ASSERT_TRUE(firstLow.has_value());
    EXPECT_GE(*firstLow, startedFrom + 2500);
    EXPECT_LE(*firstLow, startedBy + 2500 + 1000);

    // A pulled cable: a gap, then the same trend goes on.
    const std::size_t beforeUnplug = history().size();
    host.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->status().portOpen; }, 5000));
    QTest::qWait(300);
    host.replug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().size() > beforeUnplug + 30; }, 5000));
    int gaps = 0;
    for (std::size_t i = 1; i < history().size(); ++i) {
        const TrendSample& s = history().at(i);
        if ((s.flags & TrendSample::kGapBefore) == 0) continue;
        ++gaps;
        EXPECT_GE(s.timeMs - history().at(i - 1).timeMs, 300);
    }
    EXPECT_EQ(gaps, 1);

    // Polling stops; the export of the span on show holds every poll reply the encoder sent.
    c().readEncoderCheck->setChecked(false);
    ASSERT_TRUE(form->settle());
    trend().flushDrawing();
    ASSERT_TRUE(trend().exportVisibleSpan());
    QFile f(exportPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows =
        QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::uint64_t answered = 0;
    for (char letter : std::string("13djsta")) answered += host.stats().answered(letter);
    EXPECT_EQ(static_cast<std::size_t>(rows.size() - 1), history().size());
    // At most the one reply the pulled cable took away never reached the window.
    EXPECT_LE(answered - history().size(), 1u);
    EXPECT_TRUE(rows.last().contains(QStringLiteral(",SIM001,")));
}

}  // namespace
}  // namespace ts::test
