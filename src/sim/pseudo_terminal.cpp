/*
 * Opens and closes a pseudo-terminal pair and keeps a symbolic link pointing at its slave. open
 * first closes any earlier pair. It then creates the master, unlocks it, opens the slave by name,
 * sets the slave raw at rate B0 and makes the master non-blocking. On each failure it closes what
 * it had opened and leaves the reason in `error`. The move operations hand the descriptors over
 * and leave -1 behind, so the moved-from object's close does nothing.
 */
#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ts::sim {

namespace {

// Must run straight after the failing call, before anything else can change errno.
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      path_(std::move(other.path_)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    if (this != &other) {
        close();
        master_ = std::exchange(other.master_, -1);
        slave_ = std::exchange(other.slave_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool PseudoTerminal::open(std::string& error) {
    close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = systemError("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        error = systemError("pseudo-terminal set-up");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = systemError("open pseudo-terminal slave");
        ::close(master);
        return false;
    }
    termios tio{};
    // When the attributes cannot be read, the slave keeps the system's settings and open still
    // succeeds.
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        // At no rate: a rate found on the line is one a host set (see PtyHost::receive).
        cfsetispeed(&tio, B0);
        cfsetospeed(&tio, B0);
        tcsetattr(slave, TCSANOW, &tio);
    }
    // Non-blocking, so a read or write on the master returns at once instead of waiting.
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    master_ = master;
    slave_ = slave;
    path_ = name;
    return true;
}

void PseudoTerminal::close() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = -1;
    slave_ = -1;
    path_.clear();
}

bool pointLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    // A missing link, where lstat fails, and an existing symbolic link both go on to be replaced;
    // only another kind of file stops here.
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    // A new link beside the old one, renamed over it: the name never dangles half-made.
    const std::string temporary = link + ".tmp" + std::to_string(getpid());
    ::unlink(temporary.c_str());
    // The process id in the temporary name keeps two processes that share a link path from using
    // the same temporary.
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        error = systemError(("symlink " + link).c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), link.c_str()) != 0) {
        error = systemError(("rename to " + link).c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void removeLink(const std::string& link) {
    struct stat st {};
    // An empty path is skipped, and a regular file or directory at the path is never unlinked.
    if (!link.empty() && lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ::unlink(link.c_str());
    }
}

}  // namespace ts::sim
