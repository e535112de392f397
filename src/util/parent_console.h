#pragma once

namespace ts {

/// A Windows GUI program has no console of its own. When it was started from one (a
/// command prompt), this attaches to it and points standard output and error there, so
/// that --help, --version and start-up errors are seen; streams already redirected to a
/// file or pipe stay as they are. Does nothing elsewhere.
void attachParentConsole();

/// Lets go of the console taken by attachParentConsole(), so that closing the console
/// window no longer ends the program. Call it before the window opens.
void detachParentConsole();

}  // namespace ts
