#pragma once

#include <string>
#include <string_view>

namespace ts::servicelog {

/// Appends `lines` (whole lines, each ending in "\n") to the file at `path` (UTF-8), creating
/// the file but not its folder, and pushes them to the disk before returning.
///
/// The bytes go out under an exclusive lock on the file (flock on POSIX, LockFileEx on
/// Windows) in append mode, so that writers in other processes, and other objects of this
/// one, never interleave with them. When the file does not end with a line end (a line torn
/// by a crash or a power cut), a line end goes first, so the new lines stand on their own.
/// When the write or the sync fails, the file is cut back to its size before the call under
/// the same lock, so it holds no part of `lines`.
///
/// Returns the system's reason for a failure, one line; empty on success. Never throws.
std::string appendWholeLines(const std::string& path, std::string_view lines);

}  // namespace ts::servicelog
