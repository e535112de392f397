#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/encoder_session.h"
#include "sim/device_model.h"
#include "support/fakes.h"
#include "support/sim_responder.h"

namespace ts::test {

/// The encoder session on its own, inline, with a fake clock and simulated encoders behind
/// fake lines.
struct SessionFixture : ::testing::Test {
    FakeClock clock{100000};
    FakeCatalog catalog;
    std::string folder = ::testing::TempDir();
    std::unique_ptr<EncoderSession> session;
    std::vector<std::unique_ptr<sim::DeviceModel>> models;
    std::vector<std::shared_ptr<FakeLine>> lines;

    void SetUp() override {
        session = std::make_unique<EncoderSession>(SessionPlatform{clock, catalog, folder});
    }
    /// A port with a simulated encoder behind it.
    FakeLine& addEncoder(const std::string& name, sim::SimConfig cfg) {
        auto line = std::make_shared<FakeLine>(clock);
        catalog.list.push_back(name + "  fake");
        catalog.lines[name] = [line] { return std::make_unique<SharedLine>(line); };
        models.push_back(std::make_unique<sim::DeviceModel>(cfg, clock.tickCount()));
        attachModel(*line, *models.back(), clock);
        lines.push_back(line);
        return *line;
    }
    static sim::SimConfig still(std::uint32_t baud = 115200) {
        sim::SimConfig cfg;
        cfg.speedRpm = 0;
        cfg.baudRate = baud;
        return cfg;
    }
};

}  // namespace ts::test
