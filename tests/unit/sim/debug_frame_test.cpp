/*
 * Tests the simulated encoder's debug frame. The frame is answered only after the unlock frame and
 * then a 'G', unless the configuration opens it, and a power cycle locks it again. It carries the
 * configured fields at fixed positions and a reset counter that power cycles and factory resets
 * change. Its samples hold a sinusoid whose strongest harmonic follows the code length, with noise
 * that repeats for a given configuration and saturates instead of wrapping. Helpers read
 * big-endian words and signed samples, and measure a harmonic by a discrete Fourier sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model_support.h"
#include "sim/debug_signal.h"

namespace ts::sim {
namespace {

using test::ask;
using test::partNumber;
using test::standing;

// Joins the bytes at `pos` and `pos + 1` high byte first, so 0x12 then 0x34 give 0x1234; positions
// are those of `byteAt`, and a 129-byte frame is read at 129, so they count from 1.
std::uint16_t word(const ByteString& f, std::size_t pos) {
    return static_cast<std::uint16_t>(byteAt(f, pos) << 8 | byteAt(f, pos + 1));
}

// Sample `k` is the signed word at positions 2k and 2k+1, so sample 1 directly follows the 'D' at
// position 1, and a word of 0xFFFF reads as -1.
std::int16_t sample(const ByteString& f, std::size_t k) {
    return static_cast<std::int16_t>(word(f, 2 * k));
}

/// Magnitude of harmonic `order` over the samples 2..n+1 of a frame, phase index from 0.
double harmonic(const ByteString& f, int order, int n) {
    // Correlates `n` samples with a sine and a cosine making `order` turns over those `n` samples;
    // taking the hypotenuse of both sums makes the magnitude the same whatever the sinusoid's
    // phase.
    double s = 0;
    double c = 0;
    for (int i = 0; i < n; ++i) {
        const double a = order * 2 * std::numbers::pi * i / n;
        const std::size_t k = static_cast<std::size_t>(i) + 2;
        // Samples past the end of the frame count as zero, so a period longer than the frame is
        // padded and does not read out of range.
        const double v = k <= kDebugSampleCount ? sample(f, k) : 0.0;
        s += std::sin(a) * v;
        c += std::cos(a) * v;
    }
    return std::hypot(s, c);
}

// The unlock frame must come first and the 'G' after it; the access test shows that either one
// alone leaves 'D' unanswered.
void unlock(DeviceModel& model, std::uint64_t t) {
    model.feed(protocol::debugUnlockFrame(), t);
    ask(model, 'G', t + 50);
}

TEST(SimDebugAccess, UnlockThenGOpensTheDebugFrame) {
    DeviceModel model(standing());
    EXPECT_TRUE(ask(model, 'D', 0).empty()) << "locked at start";
    EXPECT_EQ(ask(model, 'G', 10), ByteString{'G'}) << "G echoes even when locked";
    EXPECT_TRUE(ask(model, 'D', 20).empty()) << "G alone does not unlock";

    // The unlock frame gets a five-byte reply of its own, compared byte for byte.
    EXPECT_EQ(test::joined(model.feed(protocol::debugUnlockFrame(), 100)),
              (ByteString{0x71, 0x2E, 0xB4, 0x58, 0x96}));
    EXPECT_TRUE(ask(model, 'D', 110).empty()) << "unlock without G";
    EXPECT_EQ(ask(model, 'G', 150), ByteString{'G'});
    EXPECT_EQ(ask(model, 'D', 200).size(), static_cast<std::size_t>(protocol::kDebugFrameLength));
    // 'D' went out four times, at 0, 20, 110 and 200 ms, but only the last one, sent after both
    // unlock and 'G', was answered.
    EXPECT_EQ(model.stats().plainAnswered['D'], 1u);
    EXPECT_EQ(model.stats().plainReceived['D'], 4u);

    model.powerCycle(300);
    EXPECT_TRUE(ask(model, 'D', 400).empty()) << "a power cycle locks again";
}

TEST(SimDebugAccess, OpenDebugNeedsNoUnlock) {
    SimConfig c = standing();
    c.debugNeedsUnlock = false;
    DeviceModel model(c);
    EXPECT_EQ(ask(model, 'D', 0).size(), static_cast<std::size_t>(protocol::kDebugFrameLength));
}

TEST(SimDebugFrame, FieldsSitAtTheirPositions) {
    SimConfig c = standing();
    c.partNumber = partNumber(19, true);
    // The mask keeps the start position within 19 bits to match the part number's resolution;
    // 0x6ABCD is below 2^19, so it passes through unchanged.
    c.startPosition = 0x0006ABCD & ((1u << 19) - 1);
    c.decodSelect = 0xA5;
    c.codeA = 0x1234;
    c.codeB = 0x5678;
    c.mcuTemp = 0x9ABC;
    c.cycleTime = 0xDEF0;
    c.debugStatus = 0x1357;
    c.vdda = 0x2468;
    c.resetCount = 7;
    DeviceModel model(c);
    unlock(model, 0);
    const ByteString f = ask(model, 'D', 100);
    ASSERT_EQ(f.size(), 129u);
    EXPECT_EQ(byteAt(f, 1), 'D');
    // The absolute position is split across two words, the high half at 108 and the low half at
    // 110.
    const std::uint32_t absPos = static_cast<std::uint32_t>(word(f, 108)) << 16 | word(f, 110);
    EXPECT_EQ(absPos, c.startPosition);
    // With this configuration, the words at 112 and 119 stay zero between the set fields.
    EXPECT_EQ(word(f, 112), 0);
    EXPECT_EQ(byteAt(f, 114), 0xA5);
    EXPECT_EQ(word(f, 115), 0x1234);
    EXPECT_EQ(word(f, 117), 0x5678);
    EXPECT_EQ(word(f, 119), 0);
    EXPECT_EQ(word(f, 121), 0x9ABC);
    EXPECT_EQ(word(f, 123), 0xDEF0);
    EXPECT_EQ(word(f, 125), 0x1357);
    EXPECT_EQ(word(f, 127), 0x2468);
    EXPECT_EQ(byteAt(f, 129), 7);
}

TEST(SimDebugFrame, ResetCountCountsPowerCyclesAndFactoryResets) {
    SimConfig c = standing();
    c.debugNeedsUnlock = false;
    // The count starts at 254, becomes 255 after the power cycle and 0 after the factory reset,
    // and stays within the one byte at position 129.
    c.resetCount = 254;
    DeviceModel model(c);
    EXPECT_EQ(byteAt(ask(model, 'D', 0), 129), 254);
    model.powerCycle(10);
    EXPECT_EQ(byteAt(ask(model, 'D', 20), 129), 255);
    model.feed(protocol::factoryResetFrame(), 30);
    EXPECT_EQ(byteAt(ask(model, 'D', 40), 129), 0);
}

TEST(SimDebugFrame, SamplesCarryTheRingsCodeLength) {
    // Code length and the number of samples over which it repeats.
    const std::pair<const char*, int> rings[] = {
        {"KZ7", 5}, {"KR101", 6}, {"KR103", 7}, {"KR106", 8}, {"KR109", 9}};
    for (const auto& [ring, length] : rings) {
        SimConfig c;
        c.partNumber = partNumber(18, false, ring);
        c.debugNeedsUnlock = false;
        c.debugAmplitude = 8000;
        c.debugNoise = 300;
        DeviceModel model(c);
        const ByteString f = ask(model, 'D', 1234);
        // `n` is the number of samples over which a code of this length repeats, so the sinusoid
        // of order `length` stands out over exactly that stretch; its neighbours at length ± 1
        // must be at least eight times weaker.
        const int n = codePeriodSamples(length);
        const double centre = harmonic(f, length, n);
        SCOPED_TRACE(ring);
        EXPECT_GT(centre, 8.0 * harmonic(f, length - 1, n));
        EXPECT_GT(centre, 8.0 * harmonic(f, length + 1, n));
        int peak = 0;
        for (std::size_t k = 1; k <= kDebugSampleCount; ++k) {
            peak = std::max(peak, std::abs(static_cast<int>(sample(f, k))));
        }
        // Amplitude 8000 plus noise of at most 300 gives the upper bound of 8300.
        EXPECT_LE(peak, 8300);
        EXPECT_GE(peak, 6500);  // |sin| reaches at least cos(30°) at 6 samples a period
    }
}

TEST(SimDebugFrame, CodeLengthOverrideMovesTheSinusoid) {
    SimConfig c = standing();
    c.debugNeedsUnlock = false;
    c.codeLength = 12;
    DeviceModel model(c);
    const ByteString f = ask(model, 'D', 0);
    // With the code length forced to 12, order 12 over 49 samples must beat order 8 by the same
    // factor of eight.
    EXPECT_GT(harmonic(f, 12, 49), 8.0 * harmonic(f, 8, 49));
}

TEST(SimDebugFrame, NoiseIsDeterministicAndBounded) {
    SimConfig c = standing();
    c.debugNeedsUnlock = false;
    c.debugNoise = 0;
    DeviceModel clean(c);
    c.debugNoise = 200;
    DeviceModel noisy(c);
    DeviceModel twin(c);

    const ByteString pure = ask(clean, 'D', 0);
    const ByteString first = ask(noisy, 'D', 0);
    const ByteString second = ask(noisy, 'D', 0);
    // A second model built from the same configuration reproduces the first frame exactly, so the
    // noise depends only on the configuration and on how many frames were asked for.
    EXPECT_EQ(ask(twin, 'D', 0), first) << "same configuration, same frames";
    EXPECT_NE(first, second) << "the noise changes from frame to frame";
    EXPECT_EQ(ask(clean, 'D', 0), pure) << "without noise a standing shaft repeats";
    int differing = 0;
    for (std::size_t k = 1; k <= kDebugSampleCount; ++k) {
        const int d = sample(first, k) - sample(pure, k);
        // Each noisy sample stays within the configured 200 of the clean one, and more than 40
        // samples must differ, so the noise is not confined to a few samples.
        EXPECT_LE(std::abs(d), 200) << "sample " << k;
        differing += d != 0;
    }
    EXPECT_GT(differing, 40);
}

TEST(SimDebugFrame, SamplesSaturateInsteadOfWrapping) {
    // The two calls differ only in the third argument, 0 against 32767; the second argument of
    // 32767 is the same in both.
    const auto pure = debugSamples(8, 32767, 0, 0.3, 1);
    const auto noisy = debugSamples(8, 32767, 32767, 0.3, 1);
    int nearTop = 0;
    for (std::size_t i = 0; i < pure.size(); ++i) {
        if (pure[i] < 30000) continue;
        ++nearTop;
        // Noise of at most 32767 on top of 30000 or more: never below -2767.
        EXPECT_GE(noisy[i], -2767) << "sample " << i + 1;
    }
    // At least four samples must reach 30000, so the saturation check above actually ran.
    EXPECT_GT(nearTop, 3);
}

}  // namespace
}  // namespace ts::sim
