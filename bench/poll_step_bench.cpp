// One poll step against the simulated encoder over a real pseudo-terminal. Compare the
// time per step with the floor the line sets (1 ms pause plus the bytes' transmission
// time at the rate in use); CPU time per step shows that the wait does not spin.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "link/qserial_line.h"
#include "link/system_port_catalog.h"
#include "link/transaction.h"
#include "protocol/decode.h"
#include "protocol/frames.h"
#include "session/encoder_session.h"
#include "sim/pty_host.h"

namespace {

ts::sim::SimConfig encoder(std::uint32_t rate) {
    ts::sim::SimConfig cfg;
    cfg.baudRate = rate;
    cfg.partNumber = "KR106BAA19M00000";
    return cfg;
}

/// Line floor of one step: 1 ms settle plus 10 bits per byte for the command and reply.
double floorMs(std::uint32_t rate, int commandBytes, int replyBytes) {
    return 1.0 + 10.0 * (commandBytes + replyBytes) * 1000.0 / rate;
}

void BM_TransactionAndDecode(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    ts::sim::PtyHost host;
    std::string error;
    if (!host.start(encoder(rate), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto line = ts::QSerialLine::open(QString::fromStdString(host.devicePath()));
    if (!line) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    line->setRate(rate);
    ts::SteadyClock clock;
    ts::protocol::ModelParams params;
    params.resolutionBits = 19;
    params.countsPerRevolution = 1 << 19;
    params.multiturn = 1;
    params.singleTurnMask = (1u << 19) - 1;
    ts::ByteString reply;
    int k = 1;
    for (auto _ : state) {
        const auto frame = ts::protocol::pollFrame(k, 1);
        const auto out =
            ts::runTransaction(line.get(), clock, frame->frame, frame->replyLength, reply);
        if (out.result != ts::kTxOk) {
            state.SkipWithError("no reply");
            break;
        }
        benchmark::DoNotOptimize(ts::protocol::decodeReply(k, reply, params, true));
        k = k % 7 + 1;
    }
    state.counters["floor_ms"] = floorMs(rate, 1, 7);
}
BENCHMARK(BM_TransactionAndDecode)
    ->Arg(115200)
    ->Arg(921600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SessionPollStep(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string link = QDir(dir.path()).filePath(QStringLiteral("enc")).toStdString();
    ts::sim::SimConfig cfg = encoder(115200);
    cfg.link = link;
    ts::sim::PtyHost host;
    std::string error;
    if (!host.start(cfg, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ts::SystemPortCatalog catalog({link}, false);
    ts::SteadyClock clock;
    ts::EncoderSession session(ts::SessionPlatform{clock, catalog, dir.path().toStdString()});
    session.searchPorts();
    session.pollTimer().setEnabled(false);  // steps are driven here, not by the timer
    if (session.serialLine() == nullptr) {
        state.SkipWithError("the session did not find the simulated encoder");
        return;
    }
    for (auto _ : state) {
        session.pollStep();
        if (session.serialLine() == nullptr) {
            state.SkipWithError("lost the encoder");
            break;
        }
    }
    state.counters["floor_ms"] = floorMs(115200, 1, 7);
}
BENCHMARK(BM_SessionPollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
