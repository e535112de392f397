#pragma once

#include <array>
#include <cstdint>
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

/// Extends the wrapping 32-bit tick count to a 64-bit time line that starts at 0 with the
/// first tick taken and never wraps.
class TrendClock {
  public:
    std::int64_t at(std::uint32_t tick);
    /// The next tick taken starts the time line anew.
    void reset() { started_ = false; }

  private:
    bool started_ = false;
    std::uint32_t lastTick_ = 0;
    std::int64_t lastMs_ = 0;
};

}  // namespace ts::trend
