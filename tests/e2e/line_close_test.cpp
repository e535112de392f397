// The last frame a program writes before it closes the port reaches the simulated encoder
// at the rate it went out at, however late the simulator comes to read it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "link/qserial_line.h"
#include "link/transaction.h"
#include "protocol/frames.h"
#include "sim/pty_host.h"
#include "util/clock.h"

namespace ts::test {
namespace {

TEST(LineClose, AFrameWrittenJustBeforeTheCloseIsHeardAtTheRateItWentOutAt) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        bool heard;
    };
    const ByteString frame = protocol::multiturnZeroFrame();
    for (const Case& k :
         {Case{"at the device's rate", 115200, true}, Case{"at another rate", 9600, false}}) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        sim::SimConfig cfg;
        cfg.frameLog = dir.filePath(QStringLiteral("frames")).toStdString();
        sim::PtyHost host;
        std::string error;
        ASSERT_TRUE(host.start(cfg, &error)) << error;
        auto line = QSerialLine::open(QString::fromStdString(host.devicePath()));
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->setRate(k.rate));
        SteadyClock clock;
        ByteString reply;
        // The program asks "v" first, as every one does, and gets the device's reply (or, at
        // another rate, its garbage).
        EXPECT_EQ(runTransaction(line.get(), clock, bytesOf("v"), 42, reply).result, kTxOk);
        // Then the simulator reads nothing more until the port has closed, as on a machine too
        // busy to run its thread in time: its thread waits for the lock held here.
        host.withModel([&](sim::DeviceModel&, std::uint64_t) {
            EXPECT_EQ(runTransaction(line.get(), clock, frame, 0, reply).result, kTxOk);
            line->close();
        });
        host.stop();

        const sim::SimStats stats = host.stats();
        EXPECT_EQ(stats.bytesReceived, 1 + frame.size());
        EXPECT_EQ(stats.received('v'), k.heard ? 1u : 0u);
        EXPECT_EQ(stats.programmed(frame[4]), k.heard ? 1u : 0u);
        EXPECT_EQ(stats.model.wrongRateBytes, k.heard ? 0u : 1 + frame.size());
        QFile log(QString::fromStdString(cfg.frameLog));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        EXPECT_EQ(logged.contains(QByteArray::fromStdString("\t" + toHex(frame, " ") + "\n")),
                  k.heard)
            << logged.toStdString();
    }
}

}  // namespace
}  // namespace ts::test
