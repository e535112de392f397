/*
 * Relays bytes on one poll thread between a pseudo-terminal the program keeps open and whichever
 * simulated unit is plugged in now. start() must run first: it opens the front terminal and points
 * the link at it, opens each unit device raw and non-blocking, makes the wake pipe, and only then
 * starts run(). plug() and stop() write a byte to the wake pipe so a waiting poll returns at once.
 * plugged_, stopping_ and lost_ are atomics shared with the thread. rates_ and gone_ are touched
 * by the thread alone until stop() has joined it.
 */
#include "e2e/converter_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/line_rate.h"

namespace ts::sim::test {
// Returns whether the unit's device took the rate; the relay records the rate only then.
bool setRateTermios2(int fd, std::uint32_t bitsPerSecond);
}

namespace ts::test {

namespace {

/// Writes all of `bytes` to a non-blocking descriptor, waiting while it is full.
void writeAll(int fd, const char* bytes, std::size_t size) {
    // A short write advances the pointer and writes the rest. EAGAIN or EINTR waits up to 10 ms
    // for room and retries.
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 10);
        } else {
            return;  // the other side is gone: the bytes are lost, as on a real line
        }
    }
}

}  // namespace

// On a failure partway, what was opened stays recorded, and stop(), also run by the destructor,
// closes it.
bool ConverterRelay::start(const std::string& link, const std::vector<std::string>& units,
                           std::string& error) {
    if (!front_.open(error)) return false;
    if (!sim::pointLink(link, front_.path(), error)) return false;
    link_ = link;
    for (const std::string& path : units) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        // Raw mode keeps the line discipline from echoing or translating bytes. If tcgetattr
        // fails, the device is used as it is.
        termios tio{};
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tcsetattr(fd, TCSANOW, &tio);
        }
        units_.push_back(fd);
        // A rate of 0 never matches a real rate, so the first bytes forwarded to this unit set its
        // rate.
        rates_.push_back(0);
        gone_.push_back(false);
    }
    // Non-blocking, so run() can drain the pipe to empty without stalling.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

// stopping_ is set before the wake byte so the woken loop sees it and exits. The join comes before
// any descriptor is closed. Cleared fields make a second call harmless.
void ConverterRelay::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    for (const int fd : units_) ::close(fd);
    units_.clear();
    rates_.clear();
    gone_.clear();
    if (!link_.empty()) sim::removeLink(link_);
    link_.clear();
    front_.close();
}

// The index is not checked here; run() counts bytes for an index outside the units as lost.
void ConverterRelay::plug(int index) {
    plugged_ = index;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
}

void ConverterRelay::run() {
    char buffer[4096];
    while (!stopping_) {
        // Rebuilt each pass because gone_ changes. Slot 0 is the pipe, slot 1 the front, and unit
        // i is at i+2. A negative descriptor makes poll skip that slot.
        std::vector<pollfd> fds;
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({front_.master(), POLLIN, 0});
        for (std::size_t i = 0; i < units_.size(); ++i) {
            // A unit whose device went away is no longer listened to (it would wake us for ever).
            fds.push_back({gone_[i] ? -1 : units_[i], POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            while (::read(wake_[0], buffer, sizeof buffer) > 0) {
            }
        }
        // Read once per pass, so forwarding to a unit and accepting its replies agree on the same
        // unit even if plug() runs meanwhile.
        const int now = plugged_.load();
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(front_.master(), buffer, sizeof buffer);
            if (n > 0) {
                if (now < 0 || now >= static_cast<int>(units_.size())) {
                    lost_ += static_cast<std::uint64_t>(n);
                } else {
                    // The unit hears the line at the rate the program set on its side.
                    const auto i = static_cast<std::size_t>(now);
                    // The rate the program set is read from its side on every chunk. A failed
                    // setting leaves rates_ unchanged, so it is tried again with the next chunk.
                    if (const auto rate = sim::readLineRate(front_.slave());
                        rate && *rate != rates_[i]) {
                        if (sim::test::setRateTermios2(units_[i], *rate)) rates_[i] = *rate;
                    }
                    writeAll(units_[i], buffer, static_cast<std::size_t>(n));
                }
            }
        }
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const short events = fds[i + 2].revents;
            if ((events & POLLIN) == 0) {
                if (events & (POLLHUP | POLLERR | POLLNVAL)) gone_[i] = true;
                continue;
            }
            // Units not plugged in are still read, so their replies are drained and dropped rather
            // than kept for later.
            const ssize_t n = ::read(units_[i], buffer, sizeof buffer);
            // Only the unit plugged in reaches the program.
            if (n > 0 && static_cast<int>(i) == now) {
                writeAll(front_.master(), buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

}  // namespace ts::test
