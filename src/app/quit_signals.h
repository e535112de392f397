#pragma once

namespace ts {

/// Makes SIGINT, SIGTERM and SIGHUP close the program the normal way (through the event
/// loop), so that it cleans up behind itself: the port is closed, a recording ends with
/// its duration, the simulated encoder's link is removed. Does nothing on Windows.
void quitOnTerminationSignals();

}  // namespace ts
