/*
 * Gives the program its file calls on Windows (CRT calls on wide paths) and on POSIX, chosen at
 * compile time by _WIN32, with one set of signatures. createFile yields a descriptor. writeAll,
 * syncFile and truncateFile then work on it, and closeFile releases it. On POSIX every call that
 * can be interrupted is retried on EINTR. On Windows EIO stands in whenever a failure leaves errno
 * at 0, so a failure never reads as 0.
 */
#include "diagnostics/native_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ts::diagnostics::native {

namespace {

/// The most one call writes: both systems take the count as a signed quantity.
constexpr std::size_t kMaxChunk = INT_MAX;

}  // namespace

#ifdef _WIN32

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    // An int length cannot carry more than INT_MAX bytes, so such text yields an empty path.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int inLength = static_cast<int>(utf8.size());
    // Without MB_ERR_INVALID_CHARS an invalid sequence becomes U+FFFD instead of an error.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, wide.data(), length);
    return std::filesystem::path(wide);
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int inLength = static_cast<int>(wide.size());
    // The same two-pass conversion as pathFromUtf8: count first, then fill a string of exactly
    // that size.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

Opened createFile(const std::filesystem::path& path, Create mode) {
    // _O_BINARY stops CRT line-end translation and _O_NOINHERIT keeps the descriptor from child
    // processes. New adds _O_EXCL, so an existing file fails with EEXIST; Replace adds _O_TRUNC.
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT |
                      (mode == Create::New ? _O_EXCL : _O_TRUNC);
    // _S_IREAD | _S_IWRITE keeps a newly created file from being marked read-only.
    const int fd = _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return {-1, errno != 0 ? errno : EIO};
    return {fd, 0};
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // _write returns an int, so one call takes at most INT_MAX bytes; a larger buffer goes out
        // over several passes of the loop.
        const auto chunk = static_cast<unsigned>(std::min(bytes.size(), kMaxChunk));
        const int n = _write(fd, bytes.data(), chunk);
        if (n < 0) return errno != 0 ? errno : EIO;
        // A call that writes nothing would otherwise repeat forever with the same bytes.
        if (n == 0) return ENOSPC;  // nothing more fits
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int syncFile(int fd) {
    return _commit(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

int truncateFile(int fd, std::uint64_t size) {
    // _chsize_s takes a signed long long and returns an errno value itself, which is passed on
    // unchanged.
    if (size > static_cast<std::uint64_t>(LLONG_MAX)) return EINVAL;
    return _chsize_s(fd, static_cast<long long>(size));
}

int closeFile(int fd) {
    return _close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

#else

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(utf8);
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.native();
}

Opened createFile(const std::filesystem::path& path, Create mode) {
    // O_CLOEXEC keeps the descriptor from programs started by exec. Mode 0666 is narrowed by the
    // process umask.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Create::New ? O_EXCL : O_TRUNC);
    for (;;) {
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd >= 0) return {fd, 0};
        if (errno != EINTR) return {-1, errno};
    }
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write only drops the bytes written, and the loop sends the rest.
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxChunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;  // nothing more fits
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int syncFile(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return 0;
        if (errno == EINTR) continue;
        // A device or a pipe cannot be synced: nothing is held back for it.
        if (errno == EINVAL || errno == ENOTSUP) return 0;
        return errno;
    }
}

int truncateFile(int fd, std::uint64_t size) {
    // off_t may be narrower than 64 bits. The round trip rejects a size that does not fit: with a
    // 32-bit off_t, 2^31 turns negative and gives EINVAL.
    const auto length = static_cast<off_t>(size);
    if (length < 0 || static_cast<std::uint64_t>(length) != size) return EINVAL;
    for (;;) {
        if (::ftruncate(fd, length) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int closeFile(int fd) {
    // On EINTR the descriptor is gone all the same (Linux); retrying could close another.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

#endif

}  // namespace ts::diagnostics::native
