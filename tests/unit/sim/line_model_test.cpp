// The line between the simulated encoder and the host: byte times on the wire and a USB
// adapter's latency timer, in time given by the test.
#include "sim/line_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace ts::sim {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

ByteString bytes(std::size_t n, std::uint8_t first = 0) {
    ByteString out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

/// Every delivery of the line until it is idle: the moment (ns) and the bytes, woken only at
/// the moments the line names, as the host is.
std::vector<std::pair<std::uint64_t, ByteString>> deliveries(LineModel& line) {
    std::vector<std::pair<std::uint64_t, ByteString>> out;
    for (int guard = 0; guard < 10000; ++guard) {
        const std::optional<std::uint64_t> next = line.nextEventNs();
        if (!next) return out;
        ByteString got = line.take(*next);
        if (!got.empty()) out.emplace_back(*next, std::move(got));
    }
    ADD_FAILURE() << "the line never went idle";
    return out;
}

TEST(LineModel, ByteTimesAreTenBitsAtTheRate) {
    EXPECT_EQ(byteTimeNs(115200), 86806u);
    EXPECT_EQ(byteTimeNs(1000000), 10000u);
    EXPECT_EQ(byteTimeNs(9600), 1041667u);
    EXPECT_EQ(byteTimeNs(0), 0u);
}

TEST(LineModel, WithoutWireOrAdapterAReplyArrivesWholeWhenDue) {
    LineModel line;
    line.send(bytes(129), 5 * kMs);
    EXPECT_TRUE(line.take(5 * kMs - 1).empty());
    EXPECT_EQ(line.nextEventNs(), 5 * kMs);
    EXPECT_EQ(line.take(5 * kMs), bytes(129));
    EXPECT_FALSE(line.nextEventNs());
    EXPECT_EQ(line.hostByteArrives(7 * kMs), 7 * kMs);
}

TEST(LineModel, OnTheWireBytesArriveOneByteTimeApart) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t byteNs;
    };
    for (const Case k : {Case{115200, 86806}, Case{1000000, 10000}}) {
        SCOPED_TRACE(k.rate);
        LineModel line(LineShape{true, std::nullopt});
        line.setRate(k.rate);
        line.send(bytes(7), 2 * kMs);
        const auto got = deliveries(line);
        ASSERT_EQ(got.size(), 7u);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, 2 * kMs + (i + 1) * k.byteNs);
            EXPECT_EQ(got[i].second, ByteString{static_cast<std::uint8_t>(i)});
        }
    }
}

TEST(LineModel, TheTransmitterSendsOneReplyAfterTheOtherInTheOrderTheyFallDue) {
    LineModel line(LineShape{true, std::nullopt});
    line.setRate(1000000);                // 10 us a byte
    line.send(bytes(3, 0x10), 50 * kMs);  // a late reply
    line.send(bytes(3, 0x20), 0);         // due now
    line.send(bytes(2, 0x30), 10'000);    // due while the one before is still going out
    ByteString order;
    std::vector<std::uint64_t> times;
    for (const auto& [at, got] : deliveries(line)) {
        order.insert(order.end(), got.begin(), got.end());
        for (std::size_t i = 0; i < got.size(); ++i) times.push_back(at);
    }
    EXPECT_EQ(order, (ByteString{0x20, 0x21, 0x22, 0x30, 0x31, 0x10, 0x11, 0x12}));
    EXPECT_EQ(times,
              (std::vector<std::uint64_t>{10'000, 20'000, 30'000, 40'000, 50'000, 50 * kMs + 10'000,
                                          50 * kMs + 20'000, 50 * kMs + 30'000}));
}

TEST(LineModel, AHostByteReachesTheDeviceOneByteTimeAfterTheOneBeforeIt) {
    LineModel line(LineShape{true, std::nullopt});
    line.setRate(1000000);
    EXPECT_EQ(line.hostByteArrives(1000), 11'000u);
    EXPECT_EQ(line.hostByteArrives(1000), 21'000u);  // written together: one after the other
    EXPECT_EQ(line.hostByteArrives(5 * kMs), 5 * kMs + 10'000);
}

TEST(LineModel, TheAdapterHoldsBytesUntilItsTimerRunsOutOrAPacketIsFull) {
    const std::uint64_t byte = 86806;  // 115200 bit/s
    struct Case {
        const char* name;
        LineShape shape;
        std::size_t length;
        /// (moment, byte count) of each delivery
        std::vector<std::pair<std::uint64_t, std::size_t>> expected;
    };
    const Case cases[] = {
        {"a poll reply, 16 ms adapter, no wire", {false, 16}, 7, {{16 * kMs, 7}}},
        {"a poll reply on the wire, 16 ms adapter", {true, 16}, 7, {{byte + 16 * kMs, 7}}},
        {"a poll reply on the wire, 1 ms adapter", {true, 1}, 7, {{byte + 1 * kMs, 7}}},
        // 62 bytes make a packet at once; the timer restarts with the 63rd byte.
        {"a debug frame on the wire, 16 ms adapter",
         {true, 16},
         129,
         {{62 * byte, 62}, {124 * byte, 62}, {125 * byte + 16 * kMs, 5}}},
        {"a debug frame, 16 ms adapter, no wire", {false, 16}, 129, {{0, 124}, {16 * kMs, 5}}},
        // With a short timer the frame leaves in timer-sized pieces as it comes in.
        {"a debug frame on the wire, 1 ms adapter",
         {true, 1},
         129,
         {{byte + kMs, 12},
          {13 * byte + kMs, 12},
          {25 * byte + kMs, 12},
          {37 * byte + kMs, 12},
          {49 * byte + kMs, 12},
          {61 * byte + kMs, 12},
          {73 * byte + kMs, 12},
          {85 * byte + kMs, 12},
          {97 * byte + kMs, 12},
          {109 * byte + kMs, 12},
          {121 * byte + kMs, 9}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LineModel line(k.shape);
        line.setRate(115200);
        line.send(bytes(k.length), 0);
        std::vector<std::pair<std::uint64_t, std::size_t>> got;
        ByteString all;
        for (const auto& [at, piece] : deliveries(line)) {
            got.emplace_back(at, piece.size());
            all.insert(all.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(got, k.expected);
        EXPECT_EQ(all, bytes(k.length));
    }
}

TEST(LineModel, ABytePastTheTimerStartsAPacketOfItsOwn) {
    LineModel line(LineShape{false, 16});
    line.send(bytes(2, 0x40), 0);
    line.send(bytes(1, 0x50), 10 * kMs);  // joins the held packet
    line.send(bytes(1, 0x60), 20 * kMs);  // the timer ran out at 16 ms
    const auto got = deliveries(line);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<std::uint64_t, ByteString>{16 * kMs, {0x40, 0x41, 0x50}}));
    EXPECT_EQ(got[1], (std::pair<std::uint64_t, ByteString>{36 * kMs, {0x60}}));
}

TEST(LineModel, APulledCableLosesWhatWasOnItsWay) {
    LineModel line(LineShape{true, 16});
    line.send(bytes(10), 0);
    line.send(bytes(5), 40 * kMs);
    EXPECT_TRUE(line.take(kMs).empty());
    line.clear();
    EXPECT_FALSE(line.nextEventNs());
    EXPECT_TRUE(line.take(100 * kMs).empty());
}

}  // namespace
}  // namespace ts::sim
