#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/decode.h"

namespace ts::trend {

/// The quantities the trend follows over time.
enum class Series : std::uint8_t { Speed, Temperature, SignalLevel, AirGap, Angle };
inline constexpr int kSeriesCount = 5;
inline constexpr std::array<Series, kSeriesCount> kAllSeries = {
    Series::Speed, Series::Temperature, Series::SignalLevel, Series::AirGap, Series::Angle};

/// Name and unit as the trend window and the CSV header show them.
std::string_view seriesName(Series s);
std::string_view seriesUnit(Series s);

/// One poll reply as the trend keeps it: 24 bytes, so that an hour of replies at the
/// fastest poll rate fits in a few megabytes. A reply carries the angle (every index of the
/// cycle) and at most one more quantity by its index: the speed (5), the temperature (6),
/// or the signal level with the air gap (7).
struct TrendSample {
    std::int64_t timeMs = 0;  ///< on the trend's own time line (TrendClock)
    float angle = 0.0f;       ///< degrees
    float value = 0.0f;       ///< speed, temperature or signal level, by `k`
    float airGap = 0.0f;      ///< micrometres, with index 7
    std::uint8_t k = 0;       ///< poll index of the reply
    std::uint8_t flags = 0;   ///< kGapBefore, kNoAngle, kNoValue

    static constexpr std::uint8_t kGapBefore = 1;  ///< the data broke off before this reply
    static constexpr std::uint8_t kNoAngle = 2;    ///< the encoder reported an error
    static constexpr std::uint8_t kNoValue = 4;    ///< a speed reply during an encoder error
};

/// The sample for a decoded poll reply received at `timeMs`. `encoderError` is the error
/// state after the reply.
TrendSample sampleOf(std::int64_t timeMs, int k, const protocol::DecodedReply& reply,
                     bool encoderError);

/// The reply answers for the series (it is of the index that carries it).
bool carries(const TrendSample& s, Series series);
/// The reply answers for the series with a value; false also where it carries the series
/// without one (an encoder error), which breaks the series' line.
bool hasValue(const TrendSample& s, Series series);
/// The series' value in the sample; meaningful only where hasValue().
float valueOf(const TrendSample& s, Series series);

/// The trend's own time line in milliseconds: it starts at 0 with the first reading, never
/// wraps and never runs back. Between two readings it moves on by what the wrapping 32-bit tick
/// count of the steady clock moved on. Given the wall clock at each reading too, it keeps up
/// with time the tick count did not see: a steady clock may stop while the computer sleeps (a
/// suspend) where the wall clock goes on, so where the wall clock moved on by more than
/// kWallLeadMs beyond the ticks, the time line takes the wall clock's step. Times shown on the
/// calendar (the time line plus the wall-clock time of its start) then stay right after a
/// suspend. A wall clock set back, or one that moved on less than the ticks, changes nothing:
/// the ticks are the better measure of the time that passed.
class TrendClock {
  public:
    /// How far the wall clock may run ahead of the ticks between two readings before the
    /// time line follows it: well above a wall clock's own jitter and its adjustments.
    static constexpr std::int64_t kWallLeadMs = 1000;

    std::int64_t at(std::uint32_t tick, std::optional<std::int64_t> wallMs = std::nullopt);
    /// The next tick taken starts the time line anew.
    void reset() { started_ = false; }

  private:
    bool started_ = false;
    std::uint32_t lastTick_ = 0;
    std::optional<std::int64_t> lastWallMs_;
    std::int64_t lastMs_ = 0;
};

}  // namespace ts::trend
