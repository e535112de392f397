#pragma once

namespace ts {

/// The application's "terminating" flag: set once the main window is closing or the
/// application is quitting. Long sequences and the port search look at it between
/// steps so that shutting down never waits for them.
bool isTerminating();
void setTerminating(bool on);

}  // namespace ts
