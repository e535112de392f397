#include "sim/pty_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "sim/line_rate.h"
#include "util/precise_sleeps.h"

namespace ts::sim {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
/// Longest wait with nothing scheduled; only bounds the wait, nothing depends on it.
constexpr std::uint64_t kIdleWaitNs = 1000 * kNsPerMs;
/// Wait before trying again when a new pseudo-terminal could not be opened.
constexpr std::uint64_t kRetryNs = 100 * kNsPerMs;
/// How long unplug() and replug() wait for the thread.
constexpr auto kRequestWait = std::chrono::seconds(5);

timespec asTimespec(std::uint64_t ns) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return t;
}

}  // namespace

std::uint64_t PtyHost::nowNs() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - origin_)
                                          .count());
}

bool PtyHost::openFrameLog(const std::string& path, std::string& problem) {
    if (path.empty()) return true;
    frameLog_ = std::fopen(path.c_str(), "w");
    if (frameLog_ == nullptr) {
        problem = "cannot create the frame log " + path + ": " + std::strerror(errno);
        return false;
    }
    // Every frame is in the file when it has come, also when the simulator is killed.
    model_->setFrameListener([this](const ByteString& frame, std::uint64_t atMs) {
        std::fprintf(frameLog_, "%llu\t%s\n", static_cast<unsigned long long>(atMs),
                     toHex(frame, " ").c_str());
        std::fflush(frameLog_);
    });
    return true;
}

void PtyHost::closeFrameLog() {
    if (model_) model_->setFrameListener(nullptr);
    if (frameLog_ != nullptr) std::fclose(frameLog_);
    frameLog_ = nullptr;
}

void PtyHost::wake() const {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    // An eventfd write only fails when the counter is full, and then the thread is awake.
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

bool PtyHost::start(const SimConfig& config, std::string* error) {
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        if (running_ || thread_.joinable()) {
            problem = "the simulator is running already";
        } else {
            origin_ = std::chrono::steady_clock::now();
            model_ = std::make_unique<DeviceModel>(config, 0);
            link_ = config.link;
            stats_ = SimStats{};
            line_ = LineModel(config.line);
            line_.setRate(config.baudRate);
            unpluggedByHand_ = false;
            requested_ = applied_ = 0;
            if (openFrameLog(config.frameLog, problem) && pty_.open(problem) &&
                (link_.empty() || pointLink(link_, pty_.path(), problem))) {
                wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                if (wakeFd_ < 0) problem = "eventfd failed";
            } else if (problem.empty()) {
                problem = "cannot open a pseudo-terminal";
            }
            if (!problem.empty()) {
                pty_.close();
                closeFrameLog();
                model_.reset();
            } else {
                running_ = true;
                stopRequested_ = false;
            }
        }
    }
    if (!problem.empty()) {
        if (error) *error = problem;
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtyHost::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopRequested_ = true;
        wake();
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    ::close(wakeFd_);
    wakeFd_ = -1;
    closeFrameLog();
    running_ = false;
    changed_.notify_all();
}

bool PtyHost::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::string PtyHost::devicePath() const {
    std::lock_guard lock(mutex_);
    return pty_.path();
}

bool PtyHost::plugged() const {
    std::lock_guard lock(mutex_);
    return pty_.isOpen();
}

void PtyHost::unplug() {
    std::unique_lock lock(mutex_);
    if (!running_) return;
    unpluggedByHand_ = true;
    const std::uint64_t request = ++requested_;
    wake();
    changed_.wait_for(lock, kRequestWait, [&] { return applied_ >= request || !running_; });
}

void PtyHost::replug() {
    std::unique_lock lock(mutex_);
    if (!running_) return;
    unpluggedByHand_ = false;
    const std::uint64_t request = ++requested_;
    wake();
    changed_.wait_for(lock, kRequestWait, [&] { return applied_ >= request || !running_; });
}

SimStats PtyHost::stats() const {
    std::lock_guard lock(mutex_);
    SimStats s = stats_;
    if (model_) s.model = model_->stats();
    return s;
}

bool PtyHost::waitForStats(const std::function<bool(const SimStats&)>& done,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        SimStats s = stats_;
        if (model_) s.model = model_->stats();
        return done(s);
    });
}

void PtyHost::withModel(const std::function<void(DeviceModel&, std::uint64_t)>& fn) {
    std::lock_guard lock(mutex_);
    if (!model_) return;
    fn(*model_, nowMs());
    wake();  // a changed fault window may change when the thread must look again
}

void PtyHost::pullOut() {
    pty_.close();
    removeLink(link_);
    line_.clear();
    ++stats_.unplugs;
}

void PtyHost::plugIn(std::uint64_t nowNs) {
    std::string problem;
    if (!pty_.open(problem)) return;  // tried again after kRetryNs
    if (!link_.empty()) pointLink(link_, pty_.path(), problem);
    // Back from a pulled cable the device has lost power; back from an Unplugged fault
    // the model has seen to that itself.
    if (lastUnplugByHand_) model_->powerCycle(nowNs / kNsPerMs);
    ++stats_.replugs;
}

void PtyHost::reconcile(std::uint64_t nowNs) {
    const bool wanted = !unpluggedByHand_ && model_->present(nowNs / kNsPerMs);
    if (!wanted && pty_.isOpen()) {
        lastUnplugByHand_ = unpluggedByHand_;
        pullOut();
    } else if (wanted && !pty_.isOpen()) {
        plugIn(nowNs);
    }
    if (applied_ != requested_) {
        applied_ = requested_;
        changed_.notify_all();
    }
}

void PtyHost::flushDue(std::uint64_t nowNs) {
    const ByteString bytes = line_.take(nowNs);
    if (bytes.empty()) return;
    std::size_t sent = 0;
    if (pty_.isOpen()) {
        const ssize_t n = ::write(pty_.master(), bytes.data(), bytes.size());
        if (n > 0) sent = static_cast<std::size_t>(n);
    }
    // Like a serial line with nobody listening, what finds no room is lost.
    stats_.bytesSent += sent;
    stats_.bytesDropped += bytes.size() - sent;
}

void PtyHost::receive(std::uint64_t nowNs) {
    std::array<std::uint8_t, 4096> buffer{};
    const ssize_t n = ::read(pty_.master(), buffer.data(), buffer.size());
    if (n <= 0) return;
    stats_.bytesReceived += static_cast<std::uint64_t>(n);
    // The rate the bytes came at is the one the host has set on the line when they are read
    // here. A line at no rate is one that no host has set, or one that a host gave back on
    // closing: QSerialPort restores the settings it found when it opened the port at once,
    // while the last bytes it wrote may still wait here unread. Those went out at the rate
    // the host had set, the one read last.
    if (const auto rate = readLineRate(pty_.slave()); rate && *rate != 0) {
        model_->setLineRate(*rate);
        line_.setRate(*rate);
        stats_.lineRate = *rate;
    } else if (stats_.lineRate == 0) {
        model_->setLineRate(0);  // never set: no rate the device answers at
    }
    for (ssize_t i = 0; i < n; ++i) {
        // The device hears a byte once it is in, and answers from then on.
        const std::uint64_t in = line_.hostByteArrives(nowNs);
        for (const Emission& e : model_->feed(buffer[static_cast<std::size_t>(i)], in / kNsPerMs))
            line_.send(e.bytes, in + std::uint64_t{e.delayMs} * kNsPerMs);
    }
    flushDue(nowNs);
    changed_.notify_all();
}

std::uint64_t PtyHost::waitNs(std::uint64_t nowNs) const {
    std::uint64_t wait = kIdleWaitNs;
    auto until = [&](std::uint64_t at) { wait = std::min(wait, at - std::min(nowNs, at)); };
    if (const auto due = line_.nextEventNs()) until(*due);
    if (const auto change = model_->nextPresenceChange(nowNs / kNsPerMs)) {
        until(*change * kNsPerMs);
    }
    if (!pty_.isOpen() && !unpluggedByHand_ && model_->present(nowNs / kNsPerMs))
        wait = std::min(wait, kRetryNs);
    return wait;
}

void PtyHost::run() {
    // A byte due on the line goes out at its time, not up to the kernel's timer slack later.
    const PreciseSleeps onTime;
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        const std::uint64_t now = nowNs();
        reconcile(now);
        flushDue(now);
        std::array<pollfd, 2> fds{pollfd{wakeFd_, POLLIN, 0}, pollfd{pty_.master(), POLLIN, 0}};
        const nfds_t count = pty_.isOpen() ? 2 : 1;
        const timespec timeout = asTimespec(waitNs(now));
        lock.unlock();
        const int ready = ::ppoll(fds.data(), count, &timeout, nullptr);
        lock.lock();
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] const auto r = ::read(wakeFd_, &value, sizeof value);
        }
        // Only this thread closes the pseudo-terminal, so fds[1] is still the master.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            receive(nowNs());
        } else if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // Not expected while the slave is held open; wait rather than spin on it.
            lock.unlock();
            const timespec retry = asTimespec(kRetryNs);
            ::ppoll(fds.data(), 1, &retry, nullptr);
            lock.lock();
        }
    }
    // What the host wrote before the stop reached the device: a program that writes its last
    // frame and ends at once (its own simulated encoder stopping with it) has it heard.
    // (Bounded: a master that keeps reporting input it does not give is not waited on.)
    for (int chunk = 0; pty_.isOpen() && chunk < 64; ++chunk) {
        pollfd pending{pty_.master(), POLLIN, 0};
        if (::poll(&pending, 1, 0) <= 0 || !(pending.revents & POLLIN)) break;
        receive(nowNs());
    }
    if (pty_.isOpen()) pty_.close();
    removeLink(link_);
    line_.clear();
}

}  // namespace ts::sim
