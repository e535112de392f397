// Poll ticks and recordings under real timing: when a tick's exchanges take longer than the
// poll interval, the next tick follows at once, the ticks that could not come are counted as
// dropped, and the recording gets exactly one row per debug frame read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "link/system_port_catalog.h"
#include "session/encoder_session.h"
#include "sim/pty_host.h"
#include "support/fakes.h"

namespace ts::test {
namespace {

using Time = std::chrono::steady_clock::time_point;
using Ms = std::chrono::duration<double, std::milli>;

/// The real line, noting when each exchange starts (its purge of unsent output).
class TimedLine final : public ForwardingLine {
  public:
    TimedLine(std::unique_ptr<SerialLine> line, std::vector<Time>& starts)
        : ForwardingLine(*line), line_(std::move(line)), starts_(starts) {}
    void purgeOutput() override {
        starts_.push_back(std::chrono::steady_clock::now());
        ForwardingLine::purgeOutput();
    }

  private:
    std::unique_ptr<SerialLine> line_;
    std::vector<Time>& starts_;
};

class TimedCatalog final : public PortCatalog {
  public:
    TimedCatalog(std::string path, std::vector<Time>& starts)
        : system_({std::move(path)}, false), starts_(starts) {}
    std::vector<PortEntry> entries() override { return system_.entries(); }
    std::unique_ptr<SerialLine> open(const std::string& path) override {
        auto line = system_.open(path);
        if (!line) return nullptr;
        return std::make_unique<TimedLine>(std::move(line), starts_);
    }

  private:
    SystemPortCatalog system_;
    std::vector<Time>& starts_;
};

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(LineTiming, SlowTicksFollowAtOnceAreCountedAndEveryFrameReadGetsItsRow) {
    struct Case {
        const char* name;
        sim::LineShape line;
        bool recording;
        double tickAtLeastMs;  ///< what the line alone makes a tick take, over the 10 ms interval
    };
    const Case cases[] = {
        {"a 16 ms adapter makes every poll step slow", {true, 16}, false, 16.1},
        {"a debug frame takes 11 ms on the wire", {true, std::nullopt}, true, 12.2},
        {"both", {true, 16}, true, 43.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        sim::SimConfig cfg;
        cfg.line = k.line;
        cfg.link = QDir(dir.path()).filePath(QStringLiteral("encoder")).toStdString();
        sim::PtyHost host;
        std::string error;
        ASSERT_TRUE(host.start(cfg, &error)) << error;
        std::vector<Time> exchanges;
        TimedCatalog catalog(cfg.link, exchanges);
        SteadyClock clock;
        EncoderSession session(SessionPlatform{clock, catalog, dir.path().toStdString()});
        ASSERT_TRUE(session.setSearchRate(115200));
        session.searchPorts();
        ASSERT_NE(session.serialLine(), nullptr);
        const QString csv = QDir(dir.path()).filePath(QStringLiteral("rows.csv"));
        long long framesRead = 0;
        QObject::connect(&session, &EncoderSession::debugRead, [&] { ++framesRead; });
        if (k.recording) {
            session.setRecordingFileName(csv.toStdString());
            session.setRecording(true);
            ASSERT_TRUE(session.recording());
        }
        // A new interval starts the schedule afresh: the first tick is due 10 ms from now.
        const Time restarted = std::chrono::steady_clock::now();
        session.setPollInterval(10);
        IntervalTimer& timer = session.pollTimer();
        std::vector<Time> tickEnds;  // this slot runs after the session's own
        QObject::connect(&timer, &IntervalTimer::tick,
                         [&] { tickEnds.push_back(std::chrono::steady_clock::now()); });
        const std::uint64_t ticks0 = timer.ticks();
        const std::uint64_t dropped0 = timer.droppedTicks();
        const std::size_t exchanges0 = exchanges.size();
        runEventLoopFor(1500);
        const std::uint64_t ticks = timer.ticks() - ticks0;
        const std::uint64_t dropped = timer.droppedTicks() - dropped0;
        if (k.recording) {
            session.setRecording(false);
        }
        session.shutdown();
        host.stop();

        // From the end of each tick to the first exchange of the next: the gap a tick waited.
        ASSERT_GE(tickEnds.size(), 10u);
        std::vector<double> gaps;
        double busy = 0;
        std::size_t e = exchanges0;
        Time previousEnd{};
        for (const Time end : tickEnds) {
            while (e < exchanges.size() && exchanges[e] <= previousEnd) ++e;
            if (previousEnd != Time{} && e < exchanges.size() && exchanges[e] < end) {
                gaps.push_back(Ms(exchanges[e] - previousEnd).count());
                busy += Ms(end - exchanges[e]).count();
            }
            previousEnd = end;
        }
        ASSERT_GE(gaps.size(), 8u);
        std::sort(gaps.begin(), gaps.end());
        // The next step follows at once, not at the next point of the 10 ms schedule (which
        // would be 4 to 8 ms away here). A busy machine delays a few; the median holds.
        EXPECT_LT(gaps[gaps.size() / 2], 2.0) << "the median gap, ms";
        EXPECT_GE(busy / static_cast<double>(gaps.size()), k.tickAtLeastMs);
        // Every point of the schedule, from the first to the end of the last tick, is either
        // a tick or a dropped one.
        const double span = Ms(tickEnds.back() - restarted).count() - 10.0;
        EXPECT_GT(dropped, 0u);
        EXPECT_NEAR(static_cast<double>(ticks + dropped), std::floor(span / 10.0) + 1.0, 1.5)
            << ticks << " ticks, " << dropped << " dropped in " << span << " ms";
        if (k.recording) {
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const long long rows = f.readAll().count('\n') - 1;
            EXPECT_GT(framesRead, 10);
            EXPECT_EQ(rows, framesRead);
            EXPECT_EQ(static_cast<long long>(host.stats().answered('D')), framesRead);
        }
    }
}

}  // namespace
}  // namespace ts::test
