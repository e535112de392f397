// The report's reader of the service log on a log of a busy production line: many encoders,
// thousands of changes, a mounting check of each; the time to find one encoder's lines.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>

#include "report/log_scan.h"
#include "support/mount_check_line.h"

namespace {

/// `changes` zeroes (an intent and its outcome each) spread over 100 encoders, and a
/// mounting check of every encoder.
QByteArray busyLog(int changes) {
    QByteArray log;
    for (int i = 0; i < changes; ++i) {
        const QByteArray serial = "SN" + QByteArray::number(i % 100).rightJustified(4, '0');
        const QByteArray id = "1-abcdef01-" + QByteArray::number(i);
        log +=
            "{\"time\":\"2026-12-13T09:46:27.123Z\",\"id\":\"" + id +
            "\",\"kind\":\"intent\",\"front_end\":\"cli\",\"host\":\"line3\",\"user\":\"ana\","
            "\"action\":\"zero\",\"port\":\"/dev/ttyUSB0\",\"baud\":115200,\"encoder\":{"
            "\"firmware\":\"2.9.1.300\",\"part_number\":\"KR106BAA19M00000\",\"serial_number\":\"" +
            serial +
            "\"},\"inputs\":{},\"state\":null}\n"
            "{\"time\":\"2026-12-13T09:46:28.000Z\",\"id\":\"" +
            id + "\",\"kind\":\"outcome\",\"action\":\"zero\",\"result\":\"done\",\"after\":{}}\n";
    }
    for (int i = 0; i < 100; ++i) {
        ts::test::LoggedCheck logged;
        logged.serialNumber = QStringLiteral("SN%1").arg(i, 4, 10, QLatin1Char('0'));
        log += ts::test::mountCheckLine(logged);
    }
    return log;
}

void ScanOneEncoderOfABusyLog(benchmark::State& state) {
    QByteArray log = busyLog(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer(&log);
        buffer.open(QIODevice::ReadOnly);
        const ts::report::LogScan scan = ts::report::scanLog(buffer, QStringLiteral("SN0042"));
        benchmark::DoNotOptimize(scan.changes.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * log.size());
}
BENCHMARK(ScanOneEncoderOfABusyLog)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
