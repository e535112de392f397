#pragma once

#include <functional>

namespace ts {

/// Qt's X11 platform ends the program with exit(1) from inside the event loop when the
/// connection to the display breaks (the X server ended, the network under a remote display
/// went): main() never returns and nothing of it is taken down, while the encoder session's
/// thread goes on polling and queueing reports as the process takes down Qt's own objects
/// ("Trying to construct an instance of an invalid type"), and a recording is left without
/// its end. While an object of this class lives, such an exit runs `stop` first (it stops the
/// session's thread, which ends the recording and closes the port, and the simulated
/// encoder), then ends the process at once with status 1, as Qt asked, taking nothing else
/// down. Make it right before the event loop runs and let it go right after: the program's
/// own exit after that is left alone. One at a time.
class ExitInEventLoop {
  public:
    explicit ExitInEventLoop(std::function<void()> stop);
    ~ExitInEventLoop();
    ExitInEventLoop(const ExitInEventLoop&) = delete;
    ExitInEventLoop& operator=(const ExitInEventLoop&) = delete;
};

}  // namespace ts
