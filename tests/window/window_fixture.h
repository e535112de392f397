#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "sim/device_model.h"
#include "support/fakes.h"
#include "support/sim_responder.h"

namespace ts::test {

/// The window with fake platform pieces and its session inline, so that every handler has
/// done its work and the window shows it when the handler returns. The connection timer is
/// stopped after creation so that no search starts behind a test's back; tests that want one
/// call searchPorts().
struct WindowFixture : ::testing::Test {
    FakeClock clock{100000};
    FakePrompter prompter;
    FakeCatalog catalog;
    std::unique_ptr<MainWindow> form;

    void SetUp() override {
        form = std::make_unique<MainWindow>(
            Platform{clock, prompter, catalog, ::testing::TempDir(), "3.1.0.12"});
        session().searchTimer().setEnabled(false);
    }
    void TearDown() override { form.reset(); }
    const Controls& c() const { return form->controls(); }
    EncoderSession& session() { return form->session(); }
    EncoderState& s() { return session().state(); }

    /// Adds a port whose line is `line`, shared with the test.
    std::shared_ptr<FakeLine> addPort(const std::string& name) {
        auto line = std::make_shared<FakeLine>(clock);
        catalog.list.push_back(name + "  fake");
        catalog.lines[name] = [line] { return std::make_unique<SharedLine>(line); };
        return line;
    }

    std::vector<std::unique_ptr<sim::DeviceModel>> models;
    sim::DeviceModel* model = nullptr;  ///< the encoder added last
    std::shared_ptr<FakeLine> line;     ///< its line

    /// Adds a port with a simulated encoder behind it.
    std::shared_ptr<FakeLine> addEncoder(const std::string& name, sim::SimConfig config) {
        line = addPort(name);
        models.push_back(std::make_unique<sim::DeviceModel>(config, clock.tickCount()));
        model = models.back().get();
        attachModel(*line, *model, clock);
        return line;
    }
    /// One poll step per tick, `gapMs` apart; the window then draws what they reported, as a
    /// person sees it a moment later.
    void tick(int n = 1, std::uint32_t gapMs = 50) {
        step(n, gapMs);
        form->settle();
    }
    /// The same steps, with what they reported left to the window's own drawing pace.
    void step(int n, std::uint32_t gapMs) {
        for (int i = 0; i < n; ++i) {
            emit session().pollTimer().tick();
            clock.advance(gapMs);
        }
    }
    /// Runs `during` once, when the encoder's line first receives `frame` (before it answers).
    void whenSent(const ByteString& frame, std::function<void()> during) {
        auto device = line->responder;
        auto done = std::make_shared<bool>(false);
        line->responder = [=](const ByteString& cmd) {
            if (!*done && cmd == frame) {
                *done = true;
                during();
            }
            return device(cmd);
        };
    }
    /// Puts an encoder on ttyUSB0, lets the search find it, runs `pollTicks` poll steps,
    /// then forgets what the line saw so far.
    void connectEncoder(sim::SimConfig cfg, int pollTicks = 0) {
        addEncoder("ttyUSB0", cfg);
        session().searchPorts();
        ASSERT_TRUE(c().readEncoderCheck->isChecked());
        tick(pollTicks, 30);
        line->commands.clear();
        line->log.clear();
    }
};

}  // namespace ts::test
