#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

/// The operating system's file calls behind the recording, on POSIX and on Windows. Paths
/// travel through the program as UTF-8 text; these turn them into the system's own form
/// (bytes on POSIX, UTF-16 on Windows, never the ANSI code page). Calls report failure as
/// an errno value (0 for success) and never throw.
namespace ts::diagnostics::native {

/// `utf8` as a path. On Windows a byte that is not part of valid UTF-8 becomes U+FFFD, so
/// odd text from the encoder still makes a usable name; on POSIX the bytes stay as they are.
std::filesystem::path pathFromUtf8(std::string_view utf8);

/// The path as UTF-8 text (on POSIX its bytes as they are).
std::string utf8FromPath(const std::filesystem::path& path);

enum class Create {
    Replace,  ///< create the file, or empty an existing one
    New,      ///< create the file; fail with EEXIST when it exists
};

struct Opened {
    int fd = -1;    ///< the open file, write only, or -1
    int error = 0;  ///< errno value when fd is -1
};

/// Opens `path` for writing bytes as they are (no line-end translation), not inherited by
/// child processes.
Opened createFile(const std::filesystem::path& path, Create mode);

/// Writes all of `bytes` at the file position. On failure part of them may be in the file.
int writeAll(int fd, std::string_view bytes);

/// Pushes what the system holds of the file to the disk. A file that cannot be synced (a
/// device) counts as synced.
int syncFile(int fd);

/// Cuts the file back to `size` bytes; the file position stays where it was.
int truncateFile(int fd, std::uint64_t size);

/// Closes the file; `fd` is released also when this reports an error.
int closeFile(int fd);

}  // namespace ts::diagnostics::native
