// Poll steps and full cycles per second over a line as hardware has it: the encoder session,
// polling on its own timer as in the window and turnscope-cli, against the simulated encoder
// with byte times on the wire and, in front of the program, no adapter or a USB adapter with
// a 16 ms or a 1 ms latency timer. Beside each figure, the floor the line sets, and the ratio
// of the two. Each row is the run with the median poll rate of a few. A second table has the
// mounting check's exchanges per second on the same lines, against their floor, and the
// highest turning speed each allows for bins of one degree. See docs/performance.md;
// scripts/line-figures runs it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/system_port_catalog.h"
#include "mounting/angle_bins.h"
#include "protocol/frames.h"
#include "session/encoder_session.h"
#include "sim/line_model.h"
#include "sim/pty_host.h"

namespace {

constexpr double kSettleMs = 1.0;  // the pause before a transaction's first look at the input

struct Setup {
    std::uint32_t rate;
    std::optional<std::uint32_t> adapterMs;
    int intervalMs;
    bool debug;  ///< a debug frame read (and recorded) after every poll step
};

struct Figures {
    double stepsPerSecond = 0;
    double cyclesPerSecond = 0;
    double floorSteps = 0;
    double floorCycles = 0;
    std::uint64_t ticks = 0;
    std::uint64_t dropped = 0;
    long long rows = -1;       ///< rows in the recording (debug runs)
    long long framesRead = 0;  ///< debug frames the session read while recording
    std::string problem;       ///< why the run could not be measured
};

/// Milliseconds from writing a one-byte command to the moment the transaction has its whole
/// reply of `replyBytes`: the settle pause, or the last byte's arrival through the line when
/// that is later. From the line model alone.
double exchangeMs(const Setup& s, int replyBytes) {
    ts::sim::LineModel line(ts::sim::LineShape{true, s.adapterMs});
    line.setRate(s.rate);
    line.send(ts::ByteString(static_cast<std::size_t>(replyBytes), 0), line.hostByteArrives(0));
    std::uint64_t last = 0;
    while (const auto next = line.nextEventNs()) {
        if (!line.take(*next).empty()) last = *next;
    }
    return std::max(kSettleMs, static_cast<double>(last) / 1e6);
}

/// The floor of a full cycle: seven ticks, each at least the interval and at least its
/// exchanges (the poll step, and the debug frame when read).
double floorCycleMs(const Setup& s) {
    namespace p = ts::protocol;
    double work = 0;
    for (int k = p::kFirstPollIndex; k <= p::kLastCycleIndex; ++k) {
        work += exchangeMs(s, p::kPollReplyLengths[1][k]);
        if (s.debug) work += exchangeMs(s, p::kDebugFrameLength);
    }
    return std::max(7.0 * s.intervalMs, work);
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// The simulated encoder on a pseudo-terminal with the setup's rate and adapter, and an
/// encoder session that has found it at that rate.
struct SimulatedLine {
    QTemporaryDir dir;
    ts::sim::PtyHost host;
    std::unique_ptr<ts::SystemPortCatalog> catalog;
    ts::SteadyClock clock;
    std::unique_ptr<ts::EncoderSession> session;
    std::string problem;

    SimulatedLine(ts::sim::SimConfig cfg, const Setup& s) {
        cfg.baudRate = s.rate;
        cfg.line = ts::sim::LineShape{true, s.adapterMs};
        cfg.link = QDir(dir.path()).filePath(QStringLiteral("encoder")).toStdString();
        if (!host.start(cfg, &problem)) return;
        catalog =
            std::make_unique<ts::SystemPortCatalog>(std::vector<std::string>{cfg.link}, false);
        session = std::make_unique<ts::EncoderSession>(
            ts::SessionPlatform{clock, *catalog, dir.path().toStdString()});
        session->setSearchRate(s.rate);
        session->searchPorts();
        if (session->serialLine() == nullptr) {
            problem = "the session did not find the simulated encoder";
        }
    }
    /// True once the session holds the line; else `why` says what failed.
    bool connected(std::string& why) const {
        why = problem;
        return problem.empty();
    }
};

Figures measure(const Setup& s, int seconds, const QString& recordFolder) {
    Figures f;
    const double cycleMs = floorCycleMs(s);
    f.floorCycles = 1000.0 / cycleMs;
    f.floorSteps = 7.0 * f.floorCycles;

    ts::sim::SimConfig cfg;  // a 19-bit multiturn encoder, firmware 2.9: all seven steps sent
    SimulatedLine line(cfg, s);
    if (!line.connected(f.problem)) return f;
    ts::EncoderSession& session = *line.session;
    ts::sim::PtyHost& host = line.host;
    session.setPollInterval(s.intervalMs);
    QTemporaryDir records(QDir(recordFolder).filePath(QStringLiteral("line-figures-XXXXXX")));
    const QString csv = QDir(records.path()).filePath(QStringLiteral("rows.csv"));
    bool measuring = false;
    QElapsedTimer clockOf;
    clockOf.start();
    std::vector<qint64> steps;   // when each poll reply was decoded, in ns
    std::vector<qint64> cycles;  // when each cycle's last reply was decoded
    QObject::connect(&session, &ts::EncoderSession::polled, [&](const ts::PollReport& r) {
        if (!measuring) return;
        steps.push_back(clockOf.nsecsElapsed());
        if (r.k == ts::protocol::kLastCycleIndex) cycles.push_back(clockOf.nsecsElapsed());
    });
    QObject::connect(&session, &ts::EncoderSession::debugRead, [&] {
        if (session.recording()) ++f.framesRead;
    });
    if (s.debug) {
        session.setRecordingFileName(csv.toStdString());
        session.setRecording(true);
        if (!session.recording()) {
            f.problem = "the recording did not start";
            return f;
        }
    }
    runFor(500);  // settled
    const ts::IntervalTimer& timer = session.pollTimer();
    const std::uint64_t ticks0 = timer.ticks();
    const std::uint64_t dropped0 = timer.droppedTicks();
    measuring = true;
    runFor(seconds * 1000);
    measuring = false;
    f.ticks = timer.ticks() - ticks0;
    f.dropped = timer.droppedTicks() - dropped0;
    if (s.debug) {
        session.setRecording(false);
        QFile file(csv);
        if (file.open(QIODevice::ReadOnly)) f.rows = file.readAll().count('\n') - 1;
    }
    session.shutdown();
    host.stop();

    auto perSecond = [](const std::vector<qint64>& at) {
        if (at.size() < 2) return 0.0;
        return static_cast<double>(at.size() - 1) * 1e9 /
               static_cast<double>(at.back() - at.front());
    };
    f.stepsPerSecond = perSecond(steps);
    f.cyclesPerSecond = perSecond(cycles);
    if (steps.size() < 2 || cycles.size() < 2) f.problem = "too few poll replies";
    return f;
}

/// The mounting check's exchanges per second on the line of `s`, against the floor: one
/// exchange after the other, each the settle pause or its reply's last byte, whichever is
/// later (an "a" and a "d" reply are the same length).
struct CheckFigures {
    double exchangesPerSecond = 0;
    double floor = 0;
    std::string problem;
};

CheckFigures measureCheck(const Setup& s, int seconds) {
    CheckFigures f;
    f.floor = 1000.0 / exchangeMs(s, ts::protocol::kPollReplyLengths[1][7]);
    ts::sim::SimConfig cfg;  // a 19-bit multiturn encoder, standing still: the check never ends
    cfg.speedRpm = 0;
    SimulatedLine line(cfg, s);
    if (!line.connected(f.problem)) return f;
    ts::EncoderSession& session = *line.session;
    ts::sim::PtyHost& host = line.host;
    bool measuring = false;
    QElapsedTimer clockOf;
    clockOf.start();
    std::vector<qint64> replies;
    QObject::connect(&session, &ts::EncoderSession::polled, [&](const ts::PollReport& r) {
        if (measuring && !r.inCycle) replies.push_back(clockOf.nsecsElapsed());
    });
    const ts::RequestOwner owner = ts::RequestOwner::make("the benchmark");
    session.startMountCheck(session.target(), {1, 3600.0, {}}, owner);
    runFor(500);  // settled
    measuring = true;
    runFor(seconds * 1000);
    measuring = false;
    session.stopMountCheck(owner);
    session.shutdown();
    host.stop();
    if (replies.size() < 2) {
        f.problem = "too few replies";
        return f;
    }
    f.exchangesPerSecond = static_cast<double>(replies.size() - 1) * 1e9 /
                           static_cast<double>(replies.back() - replies.front());
    return f;
}

std::string adapterName(const std::optional<std::uint32_t>& ms) {
    return ms ? std::to_string(*ms) + " ms" : "none";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 3;
    int runs = 3;
    bool pollTable = true;
    bool checkTable = true;
    // Each row of a recording is synced to the disk as it is written, which takes a few
    // milliseconds on a disk and is no part of the line: by default the recordings go to
    // memory.
    QString recordFolder =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--record-dir" && i + 1 < argc) {
            recordFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--only" && i + 1 < argc) {
            const std::string table = argv[++i];
            pollTable = table == "poll";
            checkTable = table == "check";
        } else {
            std::fprintf(stderr,
                         "usage: line_figures [--seconds S] [--runs N] [--record-dir DIR] "
                         "[--only poll|check]\n");
            return 2;
        }
    }
    std::fprintf(stderr, "line_figures: recordings in %s\n", qPrintable(recordFolder));
    const std::vector<std::uint32_t> kRates{115200u, 1000000u};
    if (pollTable) {
        std::printf(
            "| bit/s | adapter | interval | debug reads | poll steps/s | floor | ratio | full "
            "cycles/s | floor | ratio | ticks | dropped | rows = frames read |\n"
            "|---:|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    }
    std::fflush(stdout);
    double worst = 0;
    int failures = 0;
    for (const std::uint32_t rate : pollTable ? kRates : std::vector<std::uint32_t>{}) {
        for (const std::optional<std::uint32_t> adapter :
             {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{16},
              std::optional<std::uint32_t>{1}}) {
            for (const int interval : {10, 50}) {
                for (const bool debug : {false, true}) {
                    const Setup s{rate, adapter, interval, debug};
                    // The run with the median poll rate of several: a machine shared with
                    // other work stalls a run now and then.
                    std::vector<Figures> tries;
                    std::string problem;
                    for (int r = 0; r < runs && problem.empty(); ++r) {
                        tries.push_back(measure(s, seconds, recordFolder));
                        problem = tries.back().problem;
                    }
                    if (!problem.empty()) {
                        std::fprintf(stderr, "line_figures: %u bit/s, adapter %s: %s\n", rate,
                                     adapterName(adapter).c_str(), problem.c_str());
                        ++failures;
                        continue;
                    }
                    std::sort(tries.begin(), tries.end(), [](const Figures& a, const Figures& b) {
                        return a.stepsPerSecond < b.stepsPerSecond;
                    });
                    const Figures& f = tries[tries.size() / 2];
                    for (const Figures& t : tries) {
                        if (debug && t.rows != t.framesRead) ++failures;
                    }
                    const double stepRatio = f.floorSteps / f.stepsPerSecond;
                    const double cycleRatio = f.floorCycles / f.cyclesPerSecond;
                    worst = std::max({worst, stepRatio, cycleRatio});
                    std::string rows = "-";
                    if (debug) {
                        rows = std::to_string(f.rows) + (f.rows == f.framesRead ? " = " : " != ") +
                               std::to_string(f.framesRead);
                    }
                    std::printf(
                        "| %u | %s | %d ms | %s | %.1f | %.1f | %.2f | %.2f | %.2f | %.2f | %llu | "
                        "%llu | %s |\n",
                        rate, adapterName(adapter).c_str(), interval, debug ? "yes" : "no",
                        f.stepsPerSecond, f.floorSteps, stepRatio, f.cyclesPerSecond, f.floorCycles,
                        cycleRatio, static_cast<unsigned long long>(f.ticks),
                        static_cast<unsigned long long>(f.dropped), rows.c_str());
                    std::fflush(stdout);
                }
            }
        }
    }
    if (pollTable && checkTable) std::printf("\n");
    if (checkTable) {
        // The mounting check: "a" back to back, a "d" every fiftieth; a reading a degree
        // apart at most, so the turning speed is at most one degree an exchange.
        std::printf(
            "| bit/s | adapter | exchanges/s | floor | ratio | highest speed for 1\u00B0 bins | "
            "floor |\n"
            "|---:|---|---:|---:|---:|---:|---:|\n");
        std::fflush(stdout);
        for (const std::uint32_t rate : {115200u, 1000000u}) {
            for (const std::optional<std::uint32_t> adapter :
                 {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{16},
                  std::optional<std::uint32_t>{1}}) {
                const Setup s{rate, adapter, 0, false};
                std::vector<CheckFigures> tries;
                std::string problem;
                for (int r = 0; r < runs && problem.empty(); ++r) {
                    tries.push_back(measureCheck(s, seconds));
                    problem = tries.back().problem;
                }
                if (!problem.empty()) {
                    std::fprintf(stderr, "line_figures: check, %u bit/s, adapter %s: %s\n", rate,
                                 adapterName(adapter).c_str(), problem.c_str());
                    ++failures;
                    continue;
                }
                std::sort(tries.begin(), tries.end(),
                          [](const CheckFigures& a, const CheckFigures& b) {
                              return a.exchangesPerSecond < b.exchangesPerSecond;
                          });
                const CheckFigures& f = tries[tries.size() / 2];
                const double ratio = f.floor / f.exchangesPerSecond;
                worst = std::max(worst, ratio);
                std::printf("| %u | %s | %.1f | %.1f | %.2f | %.1f rpm | %.1f rpm |\n", rate,
                            adapterName(adapter).c_str(), f.exchangesPerSecond, f.floor, ratio,
                            ts::mounting::highestSpeedRpm(f.exchangesPerSecond),
                            ts::mounting::highestSpeedRpm(f.floor));
                std::fflush(stdout);
            }
        }
    }
    std::fprintf(stderr, "line_figures: largest ratio to the floor %.2f\n", worst);
    return failures == 0 ? 0 : 1;
}
