#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ts::servicelog {

/// What appendWholeLines() says when another program held the lock for longer than it waited.
inline constexpr std::string_view kLockedReason = "locked by another program";

/// Makes the folders of `path` (UTF-8) that do not exist yet, private to the user on POSIX
/// (mode 0700, narrowed by the umask); folders that exist are left as they are. Returns the
/// system's reason for a failure, one line; empty on success. Never throws.
std::string makeFolderOf(const std::string& path);

/// Appends `lines` (whole lines, each ending in "\n") to the file at `path` (UTF-8), creating
/// the file but not its folder, and pushes them to the disk before returning. A file it
/// creates is private to the user on POSIX (mode 0600, narrowed by the umask); an existing
/// file keeps its mode, so a log shared on purpose stays shared.
///
/// The bytes go out under an exclusive lock on the file (flock on POSIX, LockFileEx on
/// Windows) in append mode, so that writers in other processes, and other objects of this
/// one, never interleave with them. The lock is asked for without blocking, again every few
/// milliseconds, until `lockWait` has passed: a program that holds it longer makes this call
/// fail with kLockedReason, writing nothing. When the file does not end with a
/// line end (a line torn by a crash or a power cut), a line end goes first, so the new lines
/// stand on their own. When the write or the sync fails, the file is cut back to its size
/// before the call under the same lock, so it holds no part of `lines`. With no `lines` the
/// file is only opened (created) and closed, without the lock: whether it can be written.
///
/// Returns the system's reason for a failure, one line; empty on success. Never throws.
std::string appendWholeLines(const std::string& path, std::string_view lines,
                             std::chrono::milliseconds lockWait = std::chrono::seconds(1));

}  // namespace ts::servicelog
