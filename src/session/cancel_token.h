#pragma once

#include <atomic>

namespace ts {

/// A command's own "never mind", handed to the session with the command: the window cancels
/// it from its thread (the recording box unticked while the recording's start unlocks the
/// encoder), the session looks at it on its own before each step that matters. Thread-safe.
class CancelToken {
  public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

  private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace ts
