// The trend window: opened by its button and Ctrl+T, fed by the poll replies the window gets,
// its pause, zoom, pan, statistics and export, and the gaps where the data broke off.
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include "support/sequences.h"
#include "trend/trend_csv.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

using trend::Series;
using trend::TrendSample;

/// 2026-12-13 14:05:06 UTC: the wall clock at tick 0 of the fake clock.
constexpr std::int64_t kEpochAtTickZero = 1'797'170'706'000 - 100'000;

struct TrendTest : WindowFixture {
    QString exportPath;
    int dialogs = 0;
    /// How far the wall clock has moved beyond the tick count (a suspend, a clock set).
    std::int64_t wallJump = 0;

    void SetUp() override {
        exportPath = QString::fromStdString(::testing::TempDir()) + QStringLiteral("trend.csv");
        QFile::remove(exportPath);
        Platform platform{clock, prompter, catalog, ::testing::TempDir(), "3.1.0.12"};
        platform.wallClockMs = [this] { return kEpochAtTickZero + clock.tickCount() + wallJump; };
        platform.chooseTrendFile = [this](QWidget*, const QString&) {
            ++dialogs;
            return exportPath;
        };
        form = std::make_unique<MainWindow>(platform);
        session().searchTimer().setEnabled(false);
    }
    TrendWindow& trend() { return form->trendWindow(); }
    const trend::TrendHistory& history() { return trend().model().history; }
    /// The tick of the fake clock a reply of the trend came at.
    std::uint32_t tickOf(const TrendSample& s) {
        return static_cast<std::uint32_t>(trend().model().epochMsAtZero + s.timeMs -
                                          kEpochAtTickZero);
    }
    /// The trend drawn as a person sees it, its columns brought up to date.
    const trend::ColumnRange& drawn() {
        trend().flushDrawing();
        return trend().plot()->refresh();
    }
    trend::SeriesStatistics statistics(Series s) {
        drawn();
        return trend::statisticsOf(trend().model().reduction.series(s));
    }
    /// Connects an encoder and opens the trend on it, the poll interval at 10 ms.
    void openOn(sim::SimConfig cfg) {
        connectEncoder(cfg);
        form->openTrend();
        ASSERT_TRUE(trend().isVisible());
    }
};

TEST_F(TrendTest, TheButtonAndCtrlTOpenTheTrendBesideTheWindowNotModal) {
    EXPECT_EQ(c().trendButton->geometry(), QRect(390, 413, 65, 23));
    EXPECT_EQ(c().trendButton->text(), QStringLiteral("Trend\u2026"));
    EXPECT_FALSE(trend().isVisible());
    c().trendButton->click();
    EXPECT_TRUE(trend().isVisible());
    EXPECT_FALSE(trend().isModal());
    EXPECT_TRUE(form->isEnabled());
    trend().close();
    form->onKeyDown(Qt::Key_T, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(trend().isVisible());
    trend().close();
    form->onKeyDown(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(trend().isVisible()) << "Ctrl+Shift+T is not the shortcut";
}

TEST_F(TrendTest, TheSeriesFollowTheEncoderAndAStepAppearsAtItsTime) {
    openOn(stillEncoderAt300());
    tick(70, 10);  // ten poll cycles
    const std::uint32_t stepAt = clock.tickCount();
    model->setSignalLevel(500);
    model->setTemperature(50);
    tick(70, 10);
    // Every reply is in the trend, and nothing more went on the line for it.
    ASSERT_EQ(history().size(), line->commands.size());
    int before = 0, after = 0;
    for (std::size_t i = 0; i < history().size(); ++i) {
        const TrendSample& s = history().at(i);
        EXPECT_EQ(s.k, (i % 7) + 1);
        EXPECT_EQ(trend::valueOf(s, Series::Angle), 300.0f * 360 / (1 << 18));
        if (s.k == 7) {
            const bool stepped = tickOf(s) >= stepAt;
            (stepped ? after : before) += 1;
            EXPECT_EQ(trend::valueOf(s, Series::SignalLevel), stepped ? 500.0f : 2000.0f);
        }
        if (s.k == 6) {
            EXPECT_EQ(trend::valueOf(s, Series::Temperature), tickOf(s) >= stepAt ? 50 : 35);
        }
    }
    EXPECT_EQ(before, 10);
    EXPECT_EQ(after, 10);
    // The plot shows both levels, and the cursor reads each on its side of the step.
    const trend::SeriesStatistics signal = statistics(Series::SignalLevel);
    EXPECT_EQ(signal.min, 500.0f);
    EXPECT_EQ(signal.max, 2000.0f);
    const std::int64_t stepTime = stepAt - (trend().model().epochMsAtZero - kEpochAtTickZero);
    TrendPlot* plot = trend().plot();
    const int stepX = plot->xAtTime(stepTime);
    const QString left = plot->cursorText(stepX - 3);
    const QString right = plot->cursorText(stepX + 3);
    EXPECT_TRUE(left.contains(QStringLiteral("Signal level: 2"))) << left.toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("Temperature: 35"))) << left.toStdString();
    EXPECT_TRUE(right.contains(QStringLiteral("Signal level: 500"))) << right.toStdString();
    EXPECT_TRUE(right.contains(QStringLiteral("Temperature: 50"))) << right.toStdString();
}

TEST_F(TrendTest, StatisticsOfTheVisibleSpanForAKnownSeries) {
    openOn(stillEncoderAt300());
    for (int level : {1000, 1200, 1400, 1600, 1800}) {
        model->setSignalLevel(static_cast<std::uint16_t>(level));
        tick(7, 10);
    }
    const trend::SeriesStatistics s = statistics(Series::SignalLevel);
    EXPECT_EQ(s.count, 5u);
    EXPECT_EQ(s.min, 1000.0f);
    EXPECT_EQ(s.max, 1800.0f);
    EXPECT_DOUBLE_EQ(s.mean, 1400.0);
    EXPECT_EQ(s.peakToPeak(), 800.0f);
    const QLocale l = QLocale::system();
    EXPECT_EQ(trend().plot()->statisticsText(Series::SignalLevel),
              QStringLiteral("min %1   max %2   mean %3   p-p %4")
                  .arg(l.toString(1000.0, 'f', 0), l.toString(1800.0, 'f', 0),
                       l.toString(1400.0, 'f', 1), l.toString(800.0, 'f', 0)));
}

TEST_F(TrendTest, PauseHoldsTheViewWhileRepliesKeepComingAndResumeCatchesUp) {
    openOn(stillEncoderAt300());
    tick(21, 10);
    trend().pauseButton()->click();
    EXPECT_EQ(trend().pauseButton()->text(), QStringLiteral("Resume"));
    const trend::ColumnRange held = drawn();
    const std::size_t kept = history().size();
    const std::uint64_t drawings = trend().drawings();
    tick(21, 10);
    EXPECT_EQ(history().size(), kept + 21) << "the data keeps coming in";
    EXPECT_EQ(drawn(), held);
    EXPECT_EQ(trend().drawings(), drawings) << "a paused trend is not drawn for new replies";
    trend().pauseButton()->click();
    EXPECT_EQ(trend().pauseButton()->text(), QStringLiteral("Pause"));
    EXPECT_GT(drawn().last, held.last);
    EXPECT_EQ(trend::columnOf(history().newest().timeMs, drawn().columnMs), drawn().last);
}

TEST_F(TrendTest, TheWheelZoomsAndADragPansIntoThePast) {
    openOn(stillEncoderAt300());
    tick(700, 20);  // about fifteen seconds
    TrendPlot* plot = trend().plot();
    const QPointF at(plot->width() / 2.0, plot->height() / 2.0);
    QWheelEvent in(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &in);
    EXPECT_EQ(trend().model().view.spanMs(), 48'000);
    EXPECT_EQ(trend().spanBox()->currentIndex(), -1) << "no span of the list";
    EXPECT_TRUE(trend().model().view.live()) << "zooming a live trend keeps it live";
    trend().setSpan(10'000);
    EXPECT_EQ(trend().spanBox()->currentText(), QStringLiteral("10 s"));
    const std::int64_t end = trend().model().newestMs();
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(plot, QPoint(400, 100));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_FALSE(trend().model().view.live()) << "a pan pauses";
    EXPECT_EQ(trend().pauseButton()->text(), QStringLiteral("Resume"));
    const double columnMs = 10'000.0 / plot->plotWidth();
    EXPECT_EQ(trend().model().view.endMs(0), end - std::llround(100 * columnMs));
    // Zoomed in about the cursor while paused: the time under it stays under it.
    const int x = 200;
    const std::int64_t under = plot->timeAtX(x);
    QWheelEvent closer(QPointF(x, 100), plot->mapToGlobal(QPointF(x, 100)), QPoint(),
                       QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &closer);
    EXPECT_EQ(trend().model().view.spanMs(), 6'400);
    EXPECT_NEAR(static_cast<double>(plot->timeAtX(x)), static_cast<double>(under),
                2 * 6'400.0 / plot->plotWidth());
}

TEST_F(TrendTest, ExportWritesOneRowPerReplyOfTheVisibleSpan) {
    openOn(stillEncoderAt300());
    tick(35, 30);
    model->setTemperature(-7);
    tick(35, 30);
    trend().setSeriesShown(Series::Speed, false);  // what is shown does not change the rows
    ASSERT_TRUE(trend().exportVisibleSpan());
    EXPECT_EQ(dialogs, 1);
    QFile f(exportPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 70);
    EXPECT_EQ(lines[0], QStringLiteral("time,serial_number,command,angle_deg,speed,"
                                       "temperature_c,signal_level,air_gap_um"));
    ASSERT_EQ(line->commands.size(), 70u);
    for (int i = 0; i < 70; ++i) {
        const QStringList f = lines[i + 1].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 8) << lines[i + 1].toStdString();
        const TrendSample& s = history().at(static_cast<std::size_t>(i));
        // The reply's own time, on the wall clock, and the command the line carried.
        const std::int64_t wall = kEpochAtTickZero + tickOf(s);
        EXPECT_EQ(f[0].toStdString(),
                  trend::isoTime(wall, QDateTime::fromMSecsSinceEpoch(wall).offsetFromUtc() / 60));
        EXPECT_EQ(f[1], QStringLiteral("SIM001"));
        EXPECT_EQ(ByteString{static_cast<std::uint8_t>(f[2].at(0).toLatin1())},
                  line->commands[static_cast<std::size_t>(i)]);
        EXPECT_EQ(f[3].toFloat(), 300.0f * 360 / (1 << 18));
        if (s.k == 6) {
            EXPECT_EQ(f[5], i < 35 ? QStringLiteral("35") : QStringLiteral("-7"));
        } else {
            EXPECT_TRUE(f[5].isEmpty());
        }
        EXPECT_EQ(f[6], s.k == 7 ? QStringLiteral("2000") : QString());
    }
    EXPECT_TRUE(trend().statusLabel()->text().startsWith(QStringLiteral("70 replies exported")));

    // A zoomed-in span exports only what it shows.
    trend().model().view.pause(trend().model().newestMs());
    trend().model().view.zoom(0.001, trend().model().newestMs(), trend().model().newestMs(),
                              trend().model().oldestMs());
    const trend::ColumnRange narrow = drawn();
    f.close();  // Windows replaces no file that is open
    ASSERT_TRUE(trend().exportVisibleSpan());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto rows = QString::fromUtf8(f.readAll()).count(QStringLiteral("\r\n")) - 1;
    EXPECT_EQ(static_cast<std::size_t>(rows), trend::repliesIn(history(), narrow));
    EXPECT_LT(rows, 70);
    EXPECT_GT(rows, 0);
}

TEST_F(TrendTest, ACancelledOrFailedExportWritesNothingAndSaysWhy) {
    openOn(stillEncoderAt300());
    tick(7, 10);
    exportPath.clear();  // the user cancels the dialog
    EXPECT_FALSE(trend().exportVisibleSpan());
    EXPECT_TRUE(prompter.boxes.empty());
    exportPath = QString::fromStdString(::testing::TempDir()) + QStringLiteral("no/such/dir/t.csv");
    EXPECT_FALSE(trend().exportVisibleSpan());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_NE(prompter.boxes[0].text.find("could not be written"), std::string::npos);
}

TEST_F(TrendTest, ALostConnectionIsAGapAndAnotherUnitStartsANewTrend) {
    openOn(stillEncoderAt300());
    tick(21, 10);
    sim::SimFault silent;
    silent.mode = sim::FaultMode::Silent;
    model->setFault(silent, clock.tickCount());
    tick(1, 10);  // no answer: the port closes
    ASSERT_FALSE(form->status().portOpen);
    session().searchTimer().setEnabled(false);  // the test searches by itself
    // The same unit comes back on another port.
    clock.advance(2000);
    catalog.list.clear();
    addEncoder("ttyUSB1", stillEncoderAt300());
    session().searchPorts();
    ASSERT_TRUE(c().readEncoderCheck->isChecked());
    tick(21, 10);
    ASSERT_EQ(history().size(), 42u);
    for (std::size_t i = 0; i < history().size(); ++i) {
        EXPECT_EQ((history().at(i).flags & TrendSample::kGapBefore) != 0, i == 21) << i;
    }
    // Each series' line breaks there: two runs of columns.
    drawn();
    for (Series s : trend::kAllSeries) {
        int starts = 0;
        for (const trend::Column& col : trend().model().reduction.series(s).columns()) {
            starts += col.joinsPrevious ? 0 : 1;
        }
        EXPECT_EQ(starts, 2) << trend::seriesName(s);
    }
    // Polling switched off and on: another gap.
    c().readEncoderCheck->setChecked(false);
    c().readEncoderCheck->setChecked(true);
    tick(7, 10);
    EXPECT_NE(history().at(42).flags & TrendSample::kGapBefore, 0);

    // Another unit: the trend starts anew, named after it.
    session().closePort();
    catalog.list.clear();
    sim::SimConfig other = stillEncoderAt300();
    other.serialNumber = "SIM002";
    addEncoder("ttyUSB2", other);
    session().searchPorts();
    tick(7, 10);
    EXPECT_EQ(history().size(), 7u);
    EXPECT_EQ(history().at(0).flags & TrendSample::kGapBefore, 0);
    EXPECT_EQ(trend().model().serialNumber, "SIM002");
    EXPECT_TRUE(trend().windowTitle().endsWith(QStringLiteral("SIM002")));
}

TEST_F(TrendTest, FollowingTheNewestRepliesPaintsOnlyWhatChangedAndShowsWhatAWholePaintingShows) {
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.speedRpm = 20;  // the angle wraps every three seconds
    openOn(cfg);
    trend().setSpan(10'000);  // a column is about 13 ms: the lanes move at almost every step
    TrendPlot* plot = trend().plot();
    auto shownNow = [&] {
        trend().flushDrawing();
        QApplication::processEvents();
        const QPoint at = plot->mapTo(&trend(), QPoint(0, 0));
        return trend()
            .screen()
            ->grabWindow(trend().winId(), at.x(), at.y(), plot->width(), plot->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    auto paintedWhole = [&] {
        return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto level = [](int i) { return static_cast<std::uint16_t>(1000 + (i % 10) * 90); };
    // Every level once, so that the scales stay put from here on.
    for (int i = 0; i < 10; ++i) {
        model->setSignalLevel(level(i));
        tick(7, 10);
    }
    shownNow();
    const std::uint64_t whole = plot->wholePaintings();
    for (int i = 0; i < 60; ++i) {
        model->setSignalLevel(level(i));
        tick(i % 3 + 1, 10 + 7 * (i % 4));
        const QImage shown = shownNow();
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown, paintedWhole()) << "after step " << i;
    }
    EXPECT_EQ(plot->wholePaintings(), whole)
        << "the lanes moved, and only their new parts were painted";
}

TEST_F(TrendTest, TheAngleLanesStatisticsAreThoseOfAnAngle) {
    // The shaft turns slowly from 350° across 0° to 10°.
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.startPosition = (1 << 18) - 7282;      // 350°
    cfg.speedRpm = 20.0 / 360.0 / 2.0 * 60.0;  // 20° in two seconds
    openOn(cfg);
    tick(196, 10);
    drawn();
    const QString text = trend().plot()->statisticsText(Series::Angle);
    bool ok = false;
    const double peakToPeak =
        QLocale::system().toDouble(text.section(QStringLiteral("p-p "), 1).trimmed(), &ok);
    ASSERT_TRUE(ok) << text.toStdString();
    EXPECT_GT(peakToPeak, 15.0) << text.toStdString();
    EXPECT_LT(peakToPeak, 25.0) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("from 350"))) << text.toStdString();
    // Turning on through whole turns: no arc holds the values, and no mean is shown.
    model->setSpeedRpm(60, clock.tickCount());
    tick(210, 10);
    drawn();
    EXPECT_EQ(trend().plot()->statisticsText(Series::Angle),
              QStringLiteral("all round the turn: no arc, no mean"));
}

TEST_F(TrendTest, DrawsWhenWhatItShowsChangesAndNotForEveryReply) {
    openOn(stillEncoderAt300());  // a span of a minute: a column is some 80 ms
    tick(14, 10);
    QApplication::processEvents();  // the whole plot painted
    trend().flushDrawing();
    const double columnMs = 60'000.0 / trend().plot()->plotWidth();
    auto column = [&] { return trend::columnOf(history().newest().timeMs, columnMs); };
    auto reply = [&] { tick(1, 1); };
    // Into the next column, and a whole poll cycle in it: every series' line reaches it.
    const std::int64_t start = column();
    while (column() == start) reply();
    const std::int64_t current = column();
    for (int i = 0; i < 7; ++i) reply();
    ASSERT_EQ(column(), current);
    trend().flushDrawing();
    QApplication::processEvents();
    // More replies in that column change no pixel: no drawing, even when asked for one.
    const std::uint64_t drawings = trend().drawings();
    int replies = 0;
    while (true) {
        reply();
        if (column() != current) break;
        ++replies;
        trend().flushDrawing();
        ASSERT_EQ(trend().drawings(), drawings) << replies << " replies in one pixel column";
    }
    ASSERT_GT(replies, 5);
    // The next column moves the lanes: a drawing, due within a column of the time line.
    ASSERT_TRUE(trend().drawingPending() || trend().drawings() > drawings);
    if (trend().drawings() == drawings) {
        EXPECT_LE(trend().drawingDueInMs(), static_cast<int>(columnMs));
        trend().flushDrawing();
    }
    EXPECT_EQ(trend().drawings(), drawings + 1);
    // A value that moves the line: a drawing within a column of the time line too.
    model->setSignalLevel(900);
    while (history().newest().k != 6) reply();
    trend().flushDrawing();
    const std::uint64_t before = trend().drawings();
    step(1, 1);  // the reply to "a": the signal level
    ASSERT_TRUE(trend().drawingPending() || trend().drawings() > before);
    if (trend().drawings() == before) {
        EXPECT_LE(trend().drawingDueInMs(), static_cast<int>(columnMs));
        trend().flushDrawing();
    }
    EXPECT_EQ(trend().drawings(), before + 1);
}

}  // namespace
}  // namespace ts::test
