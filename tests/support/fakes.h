#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/prompter.h"
#include "link/port_catalog.h"
#include "link/serial_line.h"
#include "util/bytes.h"
#include "util/clock.h"
#include "util/stop_signal.h"

namespace ts::test {

/// Time that moves only when slept or paused on; a pause that a stop ends takes no time.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::uint32_t start = 1000) : now_(start) {}
    std::uint32_t tickCount() override { return now_; }
    void sleep(std::uint32_t ms) override { now_ += ms; }
    bool pause(std::uint32_t ms, StopSignal& stop) override {
        if (stop.raised()) return false;
        now_ += ms;
        return true;
    }
    void advance(std::uint32_t ms) { now_ += ms; }
    void set(std::uint32_t t) { now_ = t; }

  private:
    std::uint32_t now_;
};

/// A reply piece: bytes that arrive `afterMs` after the command's last byte was written.
struct Piece {
    ByteString bytes;
    std::uint32_t afterMs = 0;
};

/// One byte written, with the time it was written.
struct Written {
    std::uint8_t byte;
    std::uint32_t at;
};

/// A scripted serial line. The bytes written since the last purge form a command; when
/// the transaction first looks for a reply, the responder is asked for the pieces.
class FakeLine final : public SerialLine {
  public:
    using Responder = std::function<std::vector<Piece>(const ByteString& command)>;

    explicit FakeLine(FakeClock& clock) : clock_(clock) {}

    Responder responder;
    /// Decides whether the n-th write (from 0, over the line's life) succeeds.
    std::function<bool(std::size_t index, std::uint8_t byte)> writeOk;

    std::vector<Written> log;          ///< every byte written
    std::vector<ByteString> commands;  ///< every command, split at the purges
    std::vector<std::uint32_t> rates;  ///< every rate set
    bool closed = false;
    int purges = 0;
    int outputPurges = 0;  ///< of them, the ones that dropped unsent output

    void purgeOutput() override {
        ++purges;
        ++outputPurges;
    }
    void purgeInput() override {
        ++purges;
        finishCommand();
        queue_.clear();
        pending_.clear();
    }
    bool writeByte(std::uint8_t byte) override {
        const bool ok = writeOk ? writeOk(log.size(), byte) : !closed;
        log.push_back({byte, clock_.tickCount()});
        current_.push_back(byte);
        return ok;
    }
    int bytesWaiting() override {
        finishCommand();
        deliver();
        return static_cast<int>(queue_.size());
    }
    ByteString read(int count) override {
        ByteString out;
        while (count-- > 0 && !queue_.empty()) {
            out.push_back(queue_.front());
            queue_.pop_front();
        }
        return out;
    }
    bool waitForBytes(std::uint32_t ms) override {
        finishCommand();
        deliver();
        if (!queue_.empty()) return true;
        const std::uint32_t now = clock_.tickCount();
        const std::uint32_t limit = now + ms;
        if (!pending_.empty() && static_cast<std::int32_t>(pending_.front().first - limit) <= 0) {
            const std::uint32_t at = pending_.front().first;
            if (static_cast<std::int32_t>(at - now) > 0) clock_.advance(at - now);
            deliver();
            return true;
        }
        clock_.advance(ms);
        ++silentWaits;
        return false;
    }
    bool setRate(std::uint32_t baud) override {
        rates.push_back(baud);
        return true;
    }
    void close() override {
        finishCommand();
        closed = true;
    }

    /// Bytes written, in order.
    ByteString written() const {
        ByteString out;
        for (const auto& w : log) out.push_back(w.byte);
        return out;
    }
    int silentWaits = 0;

  private:
    void finishCommand() {
        if (current_.empty()) return;
        commands.push_back(current_);
        const std::uint32_t end = clock_.tickCount();
        if (responder) {
            for (Piece& p : responder(current_)) pending_.push_back({end + p.afterMs, p.bytes});
        }
        current_.clear();
    }
    void deliver() {
        const std::uint32_t now = clock_.tickCount();
        while (!pending_.empty() && static_cast<std::int32_t>(pending_.front().first - now) <= 0) {
            for (auto b : pending_.front().second) queue_.push_back(b);
            pending_.pop_front();
        }
    }

    FakeClock& clock_;
    ByteString current_;
    std::deque<std::pair<std::uint32_t, ByteString>> pending_;
    std::deque<std::uint8_t> queue_;
};

/// Records the boxes instead of showing them.
class FakePrompter final : public Prompter {
  public:
    struct Box {
        std::string kind;
        std::string text;
    };
    std::vector<Box> boxes;
    /// Runs while a box is "open" (to model events handled inside a modal box).
    std::function<void()> whileOpen;
    void warning(const std::string& t) override { add("warning", t); }
    void error(const std::string& t) override { add("error", t); }
    void information(const std::string& t) override { add("information", t); }
    /// Each question is answered by `answer` (No when it is not set).
    std::function<bool(const std::string&)> answer;
    bool question(const std::string& t) override {
        add("question", t);
        return answer ? answer(t) : false;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes) out.push_back(b.text);
        return out;
    }

  private:
    void add(const char* kind, const std::string& t) {
        boxes.push_back({kind, t});
        if (whileOpen) whileOpen();
    }
};

/// A fixed list of ports, each entry's text opening the port named by its text up to the
/// first space. Each port name maps to a factory for its line (null: cannot open).
class FakeCatalog final : public PortCatalog {
  public:
    std::vector<std::string> list;
    std::map<std::string, std::function<std::unique_ptr<SerialLine>()>> lines;
    std::vector<std::string> opened;
    std::vector<PortEntry> entries() override {
        std::vector<PortEntry> out;
        for (const auto& text : list) out.push_back({text, portTextOf(text)});
        return out;
    }
    /// Why a port without a line does not open; Unknown when not listed.
    std::map<std::string, OpenFailure> failures;
    std::unique_ptr<SerialLine> open(const std::string& portText) override {
        opened.push_back(portText);
        auto it = lines.find(portText);
        const auto why = failures.find(portText);
        lastFailure_ = why == failures.end() ? OpenFailure{} : why->second;
        if (it == lines.end() || !it->second) return nullptr;
        return it->second();
    }
    OpenFailure lastOpenFailure() const override { return lastFailure_; }

  private:
    OpenFailure lastFailure_;
};

/// A line that hands every call to another one; a test overrides what it watches.
class ForwardingLine : public SerialLine {
  public:
    explicit ForwardingLine(SerialLine& target) : target_(target) {}
    void purgeOutput() override { target_.purgeOutput(); }
    void purgeInput() override { target_.purgeInput(); }
    bool writeByte(std::uint8_t b) override { return target_.writeByte(b); }
    int bytesWaiting() override { return target_.bytesWaiting(); }
    ByteString read(int n) override { return target_.read(n); }
    bool waitForBytes(std::uint32_t ms) override { return target_.waitForBytes(ms); }
    bool setRate(std::uint32_t baud) override { return target_.setRate(baud); }
    void close() override { target_.close(); }

  private:
    SerialLine& target_;
};

/// A line owned by the window whose log outlives it: the window closes and deletes its
/// line, the test keeps reading the shared state.
class SharedLine final : public ForwardingLine {
  public:
    explicit SharedLine(std::shared_ptr<FakeLine> line)
        : ForwardingLine(*line), line_(std::move(line)) {}

  private:
    std::shared_ptr<FakeLine> line_;
};

}  // namespace ts::test
