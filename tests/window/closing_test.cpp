// Closing the window always ends, and never waits for a person: a sequence that has begun
// ends with its pauses, boxes asked for meanwhile go to standard error, and a session whose
// serial driver hangs is left behind after a bounded wait.
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "protocol/frames.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

using namespace ts::protocol;

/// A serial line whose driver hangs in the first write until released.
class HangingLine final : public SerialLine {
  public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        std::atomic<bool> hanging{false};
        void release() {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            wake.notify_all();
        }
    };
    explicit HangingLine(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    void purgeOutput() override {}
    void purgeInput() override {}
    bool writeByte(std::uint8_t) override {
        gate_->hanging = true;
        std::unique_lock<std::mutex> lock(gate_->mutex);
        gate_->wake.wait(lock, [this] { return gate_->released; });
        return false;
    }
    int bytesWaiting() override { return 0; }
    ByteString read(int) override { return {}; }
    bool waitForBytes(std::uint32_t) override { return false; }
    bool setRate(std::uint32_t) override { return true; }
    void close() override {}

  private:
    std::shared_ptr<Gate> gate_;
};

using ClosingTest = WindowFixture;

TEST_F(ClosingTest, ClosingDuringSetZeroHereLetsTheWholeSequenceOut) {
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.startPosition = 302;
    connectEncoder(cfg, 3);
    whenSent(zeroOffsetFrame(2), [&] { form->close(); });
    c().zeroHereButton->click();
    EXPECT_EQ(line->commands, setZeroHereCommandsAt302());  // the save included
    std::size_t i = 0;
    for (std::size_t k = 0; k + 1 < line->commands.size(); ++k) {
        i += line->commands[k].size();
        EXPECT_GE(line->log[i].at - line->log[i - 1].at, 101u);  // with its pauses
    }
    EXPECT_TRUE(line->closed);
}

TEST_F(ClosingTest, ClosingEndsASelfCalibrationAtOnce) {
    sim::SimConfig cfg = stillEncoderAt300();
    cfg.selfCalMs.reset();
    connectEncoder(cfg, 3);
    // Closed while the arc frame goes out: no further frame, the start above all.
    whenSent(partialArcFrame(360), [&] { form->close(); });
    c().startSelfCalButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{partialArcFrame(360)});
}

TEST_F(ClosingTest, BoxesAskedForWhileClosingGoToStandardError) {
    connectEncoder(stillEncoderAt300(), 3);
    whenSent(factoryResetFrame(), [&] { form->close(); });
    ::testing::internal::CaptureStderr();
    c().resetFactoryButton->click();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_NE(err.find("Reset finished. It is recommended to power-cycle the encoder."),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(line->commands.begin(), line->commands.end(), factoryResetFrame()), 1);
}

TEST_F(ClosingTest, AWindowWhoseSerialDriverHangsClosesWithinItsBound) {
    // The session on its own thread, as in the program; the driver hangs in the first write
    // of the search.
    form.reset();
    auto gate = std::make_shared<HangingLine::Gate>();
    catalog = FakeCatalog{};
    catalog.list = {"ttyUSB0  hangs"};
    catalog.lines["ttyUSB0"] = [gate] { return std::make_unique<HangingLine>(gate); };
    SteadyClock realTime;
    form = std::make_unique<MainWindow>(Platform{realTime, prompter, catalog, ::testing::TempDir(),
                                                 "3.1.0.12", "", SessionRunner::Mode::Thread});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->hanging.load(); }, 10000));

    QElapsedTimer closing;
    closing.start();
    form->close();
    const qint64 took = closing.elapsed();
    // The line hangs for good: the window closed after the limit, not the driver.
    EXPECT_GE(took, MainWindow::kCloseLimitMs - 50);
    EXPECT_TRUE(form->runner().abandoned());
    EXPECT_TRUE(prompter.boxes.empty());

    // The driver comes back: the session left behind ends on its own.
    gate->release();
    EXPECT_TRUE(SessionRunner::waitForAbandoned(10000));
    form.reset();
}

}  // namespace
}  // namespace ts::test
