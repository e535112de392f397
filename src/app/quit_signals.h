#pragma once

namespace ts {

/// Makes SIGTERM, SIGINT and SIGHUP close the program the normal way (through the event
/// loop), so that it cleans up behind itself: the port is closed, a recording ends with
/// its duration, the simulated encoder's link is removed. SIGINT and SIGHUP that were ignored
/// when the program started (nohup, a background job) stay ignored. Does nothing on Windows.
void quitOnTerminationSignals();

}  // namespace ts
