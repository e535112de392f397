#pragma once

namespace ts::cli {

/// What turnscope-cli returns to the shell. Scripts rely on these numbers: never renumber.
inline constexpr int kExitOk = 0;        ///< done
inline constexpr int kExitFailed = 1;    ///< the encoder answered, the operation did not succeed
inline constexpr int kExitUsage = 2;     ///< unknown command or option, value out of range
inline constexpr int kExitNotFound = 3;  ///< no encoder found
inline constexpr int kExitLost = 4;      ///< the connection was lost during the operation
inline constexpr int kExitOtherEncoder = 5;   ///< not the encoder --expect-serial/-part names
inline constexpr int kExitIncomplete = 6;     ///< mount-check: not every bin read, no limit broken
inline constexpr int kExitNothingLogged = 7;  ///< report: the log holds nothing for that unit

}  // namespace ts::cli
