#include "util/delay.h"

#include <QCoreApplication>

#include "util/clock.h"
#include "util/termination.h"
#include "util/ticks.h"

namespace ts {

void Delay(Clock& clock, std::int32_t ms) {
    const std::uint32_t start = clock.tickCount();
    const std::uint32_t wanted = ms > 0 ? static_cast<std::uint32_t>(ms) : 0u;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (isTerminating()) return;
        const std::uint32_t elapsed = ticksSince(start, clock.tickCount());
        if (elapsed >= wanted) return;
        clock.waitEvents(wanted - elapsed);
    }
}

}  // namespace ts
