#include "session/service_log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>

#include "diagnostics/native_file.h"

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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ts::servicelog {

namespace native = diagnostics::native;

namespace {

/// A system message as one line: without the line end and full stop Windows adds.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text.empty() ? std::string("unknown error") : text;
}

std::string reasonOf(int error) {
    return oneLine(std::error_code(error, std::generic_category()).message());
}

/// The file as this call holds it: open, and locked once lock() succeeded.
struct OpenLog {
    int fd = -1;
    bool readable = false;  ///< opened for reading too: the last byte can be checked
    bool locked = false;
};

#ifdef _WIN32

/// The byte the writers lock: far beyond any real end of the file, so the lock (which
/// Windows enforces on reads and writes of the bytes it covers) never holds up a reader.
constexpr std::uint64_t kLockOffset = 0x7FFF'FFFF'0000'0000ull;

OVERLAPPED lockPlace() {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(kLockOffset & 0xFFFF'FFFFu);
    place.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    return place;
}

std::string openLog(const std::filesystem::path& file, OpenLog& log) {
    const int common = _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT;
    log.fd = _wopen(file.c_str(), _O_RDWR | common, _S_IREAD | _S_IWRITE);
    log.readable = log.fd >= 0;
    if (log.fd < 0) log.fd = _wopen(file.c_str(), _O_WRONLY | common, _S_IREAD | _S_IWRITE);
    return log.fd >= 0 ? std::string() : reasonOf(errno != 0 ? errno : EIO);
}

/// Tries once for the lock; true when it is taken. Any failure but another holder goes to
/// `reason`.
bool tryLock(OpenLog& log, std::string& reason) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(log.fd));
    OVERLAPPED place = lockPlace();
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        log.locked = true;
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        reason = oneLine(std::system_category().message(static_cast<int>(error)));
    }
    return false;
}

void unlock(OpenLog& log) {
    if (!log.locked) return;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(log.fd));
    OVERLAPPED place = lockPlace();
    UnlockFileEx(handle, 0, 1, 0, &place);
    log.locked = false;
}

/// The size of a regular file; false for a device or a pipe.
bool regularSize(const OpenLog& log, std::uint64_t& size) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(log.fd));
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    const long long length = _filelengthi64(log.fd);
    if (length < 0) return false;
    size = static_cast<std::uint64_t>(length);
    return true;
}

bool lastByte(const OpenLog& log, std::uint64_t size, char& byte) {
    if (_lseeki64(log.fd, static_cast<long long>(size - 1), SEEK_SET) < 0) return false;
    return _read(log.fd, &byte, 1) == 1;
}

void syncFolderOf(const std::filesystem::path&) {
    // Windows records a new file's name with the file itself.
}

#else

std::string openLog(const std::filesystem::path& file, OpenLog& log) {
    const int common = O_APPEND | O_CREAT | O_CLOEXEC;
    for (const int access : {O_RDWR, O_WRONLY}) {
        for (;;) {
            log.fd = ::open(file.c_str(), access | common, 0600);
            if (log.fd >= 0 || errno != EINTR) break;
        }
        if (log.fd >= 0) {
            log.readable = access == O_RDWR;
            return {};
        }
        if (errno != EACCES) break;  // only a file we may not read is worth a second try
    }
    return reasonOf(errno);
}

/// Tries once for the lock; true when it is taken, or when the file system keeps no locks
/// (appends of one write each still do not interleave there). Any failure but another holder
/// goes to `reason`.
bool tryLock(OpenLog& log, std::string& reason) {
    for (;;) {
        if (::flock(log.fd, LOCK_EX | LOCK_NB) == 0) {
            log.locked = true;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
            return true;
        }
        reason = reasonOf(errno);
        return false;
    }
}

void unlock(OpenLog& log) {
    if (!log.locked) return;
    ::flock(log.fd, LOCK_UN);
    log.locked = false;
}

bool regularSize(const OpenLog& log, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(log.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool lastByte(const OpenLog& log, std::uint64_t size, char& byte) {
    for (;;) {
        const ssize_t n = ::pread(log.fd, &byte, 1, static_cast<off_t>(size - 1));
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

/// Makes a new file's name durable as well as its bytes.
void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    native::syncFile(fd);
    native::closeFile(fd);
}

#endif

/// Asks for the lock without blocking, again every few milliseconds, until `wait` has passed.
std::string lock(OpenLog& log, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kRetry = std::chrono::milliseconds(10);
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
        std::string reason;
        if (tryLock(log, reason)) return {};
        if (!reason.empty()) return reason;
        const Clock::time_point now = Clock::now();
        if (now >= until) return std::string(kLockedReason);
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetry, until - now));
    }
}

}  // namespace

std::string makeFolderOf(const std::string& path) {
    try {
        const std::filesystem::path folder = native::pathFromUtf8(path).parent_path();
        if (folder.empty()) return {};
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) return {};
#ifdef _WIN32
        std::filesystem::create_directories(folder, error);
        return error ? oneLine(error.message()) : std::string();
#else
        // Each missing folder from the outermost in, private to the user.
        std::filesystem::path made;
        for (const std::filesystem::path& part : folder) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return reasonOf(errno);
        }
        if (!std::filesystem::is_directory(folder, error)) return reasonOf(ENOTDIR);
        return {};
#endif
    } catch (const std::exception& e) {
        return oneLine(e.what());
    }
}

std::string appendWholeLines(const std::string& path, std::string_view lines,
                             std::chrono::milliseconds lockWait) {
    try {
        const std::filesystem::path file = native::pathFromUtf8(path);
        if (file.empty()) return "no file name";
        OpenLog log;
        std::string reason = openLog(file, log);
        if (!reason.empty()) return reason;
        if (lines.empty()) {
            // Whether it can be written: opened (made), nothing more.
            native::closeFile(log.fd);
            return {};
        }
        reason = lock(log, lockWait);

        std::uint64_t size = 0;
        const bool regular = reason.empty() && regularSize(log, size);
        std::string bytes;
        if (reason.empty()) {
            char last = '\n';
            const bool torn =
                regular && size > 0 && log.readable && lastByte(log, size, last) && last != '\n';
            bytes.reserve(lines.size() + 1);
            if (torn) bytes += '\n';
            bytes += lines;
            int error = native::writeAll(log.fd, bytes);
            if (error == 0) error = native::syncFile(log.fd);
            if (error != 0) {
                reason = reasonOf(error);
                // No part of the lines stays behind: the next writer starts on a whole line.
                if (regular) {
                    native::truncateFile(log.fd, size);
                    native::syncFile(log.fd);
                }
            }
        }
        unlock(log);
        // The lines are on the disk once synced: what closing says changes nothing of that.
        native::closeFile(log.fd);
        if (reason.empty() && regular && size == 0) syncFolderOf(file);
        return reason;
    } catch (const std::exception& e) {
        return oneLine(e.what());
    }
}

}  // namespace ts::servicelog
