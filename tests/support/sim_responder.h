#pragma once

#include "sim/device_model.h"
#include "support/fakes.h"

namespace ts::test {

/// Makes the simulated encoder answer on a fake line: every command byte reaches the model
/// at the time it was written, at the rate last set on the line, and the model's replies
/// arrive at the times it says.
inline void attachModel(FakeLine& line, sim::DeviceModel& model, FakeClock& clock) {
    line.responder = [&line, &model, &clock](const ByteString& command) {
        std::vector<Piece> pieces;
        if (!line.rates.empty()) model.setLineRate(line.rates.back());
        const std::uint32_t end = clock.tickCount();
        const std::size_t first = line.log.size() - command.size();
        for (std::size_t i = 0; i < command.size(); ++i) {
            const std::uint32_t at = line.log[first + i].at;
            for (const sim::Emission& e : model.feed(command[i], at)) {
                const auto after = static_cast<std::int64_t>(at) + e.delayMs - end;
                pieces.push_back({e.bytes, static_cast<std::uint32_t>(after > 0 ? after : 0)});
            }
        }
        return pieces;
    };
}

}  // namespace ts::test
