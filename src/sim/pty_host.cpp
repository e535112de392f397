#include "sim/pty_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "sim/line_rate.h"

namespace ts::sim {

namespace {

/// Longest wait with nothing scheduled; only bounds the wait, nothing depends on it.
constexpr std::uint64_t kIdleWaitMs = 1000;
/// Wait before trying again when a new pseudo-terminal could not be opened.
constexpr std::uint64_t kRetryMs = 100;
/// How long unplug() and replug() wait for the thread.
constexpr auto kRequestWait = std::chrono::seconds(5);

}  // namespace

std::uint64_t PtyHost::nowMs() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - origin_)
                                          .count());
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
            pending_ = {};
            unpluggedByHand_ = false;
            requested_ = applied_ = 0;
            if (pty_.open(problem) && (link_.empty() || pointLink(link_, pty_.path(), problem))) {
                wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                if (wakeFd_ < 0) problem = "eventfd failed";
            } else if (problem.empty()) {
                problem = "cannot open a pseudo-terminal";
            }
            if (!problem.empty()) {
                pty_.close();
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
    pending_ = {};
    ++stats_.unplugs;
}

void PtyHost::plugIn(std::uint64_t now) {
    std::string problem;
    if (!pty_.open(problem)) return;  // tried again after kRetryMs
    if (!link_.empty()) pointLink(link_, pty_.path(), problem);
    // Back from a pulled cable the device has lost power; back from an Unplugged fault
    // the model has seen to that itself.
    if (lastUnplugByHand_) model_->powerCycle(now);
    ++stats_.replugs;
}

void PtyHost::reconcile(std::uint64_t now) {
    const bool wanted = !unpluggedByHand_ && model_->present(now);
    if (!wanted && pty_.isOpen()) {
        lastUnplugByHand_ = unpluggedByHand_;
        pullOut();
    } else if (wanted && !pty_.isOpen()) {
        plugIn(now);
    }
    if (applied_ != requested_) {
        applied_ = requested_;
        changed_.notify_all();
    }
}

void PtyHost::schedule(const Emissions& emissions, std::uint64_t now) {
    for (const Emission& e : emissions) {
        pending_.push(Scheduled{now + e.delayMs, scheduledCount_++, e.bytes});
    }
}

void PtyHost::flushDue(std::uint64_t now) {
    while (!pending_.empty() && pending_.top().dueMs <= now) {
        const ByteString& bytes = pending_.top().bytes;
        std::size_t sent = 0;
        if (pty_.isOpen() && !bytes.empty()) {
            const ssize_t n = ::write(pty_.master(), bytes.data(), bytes.size());
            if (n > 0) sent = static_cast<std::size_t>(n);
        }
        // Like a serial line with nobody listening, what finds no room is lost.
        stats_.bytesSent += sent;
        stats_.bytesDropped += bytes.size() - sent;
        pending_.pop();
    }
}

void PtyHost::receive(std::uint64_t now) {
    std::array<std::uint8_t, 4096> buffer{};
    const ssize_t n = ::read(pty_.master(), buffer.data(), buffer.size());
    if (n <= 0) return;
    stats_.bytesReceived += static_cast<std::uint64_t>(n);
    if (const auto rate = readLineRate(pty_.slave())) {
        model_->setLineRate(*rate);
        stats_.lineRate = *rate;
    }
    for (ssize_t i = 0; i < n; ++i)
        schedule(model_->feed(buffer[static_cast<std::size_t>(i)], now), now);
    flushDue(now);
    changed_.notify_all();
}

int PtyHost::pollTimeoutMs(std::uint64_t now) const {
    std::uint64_t wait = kIdleWaitMs;
    if (!pending_.empty())
        wait = std::min(wait, pending_.top().dueMs - std::min(now, pending_.top().dueMs));
    if (const auto change = model_->nextPresenceChange(now)) {
        wait = std::min(wait, *change - std::min(now, *change));
    }
    if (!pty_.isOpen() && !unpluggedByHand_ && model_->present(now))
        wait = std::min(wait, kRetryMs);
    return static_cast<int>(wait);
}

void PtyHost::run() {
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        const std::uint64_t now = nowMs();
        reconcile(now);
        flushDue(now);
        std::array<pollfd, 2> fds{pollfd{wakeFd_, POLLIN, 0}, pollfd{pty_.master(), POLLIN, 0}};
        const nfds_t count = pty_.isOpen() ? 2 : 1;
        const int timeout = pollTimeoutMs(now);
        lock.unlock();
        const int ready = ::poll(fds.data(), count, timeout);
        lock.lock();
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] const auto r = ::read(wakeFd_, &value, sizeof value);
        }
        // Only this thread closes the pseudo-terminal, so fds[1] is still the master.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            receive(nowMs());
        } else if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // Not expected while the slave is held open; wait rather than spin on it.
            lock.unlock();
            ::poll(fds.data(), 1, static_cast<int>(kRetryMs));
            lock.lock();
        }
    }
    if (pty_.isOpen()) pty_.close();
    removeLink(link_);
    pending_ = {};
}

}  // namespace ts::sim
