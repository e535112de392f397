#pragma once

#include <vector>

namespace ts {

/// The termination signals a program acts on (POSIX): SIGTERM always; SIGINT and SIGHUP
/// unless they were ignored when the program started. Whoever starts a program may ask for
/// those two to be kept away from it: nohup ignores SIGHUP, so that a logout does not end the
/// command, and a shell without job control ignores SIGINT for the commands it runs in the
/// background, so that Ctrl+C meant for the foreground does not reach them. Such a signal stays
/// ignored. Ask before installing a handler for them or blocking them (a blocked signal is
/// kept for sigwait even when ignored). Empty on Windows.
std::vector<int> terminationSignals();

}  // namespace ts
