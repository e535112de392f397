/*
 * Describes the five trend series and maps decoded replies to TrendSamples. sampleOf() records the
 * angle and at most one value per reply, each flagged when missing, and carries(), hasValue() and
 * valueOf() read a series back from the reply's command index. TrendClock turns tick counts,
 * optionally checked against wall-clock time, into a trend time line that starts at 0.
 */
#include "trend/trend_sample.h"

#include "protocol/frames.h"

namespace ts::trend {

std::string_view seriesName(Series s) {
    switch (s) {
        case Series::Speed:
            return "Speed";
        case Series::Temperature:
            return "Temperature";
        case Series::SignalLevel:
            return "Signal level";
        case Series::AirGap:
            return "Air gap";
        case Series::Angle:
            return "Angle";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string_view seriesUnit(Series s) {
    switch (s) {
        case Series::Speed:
            return "";  // the encoder's own number, no scaling
        case Series::Temperature:
            return "\u00B0C";
        case Series::SignalLevel:
            return "";
        case Series::AirGap:
            return "\u00B5m";
        case Series::Angle:
            return "\u00B0";
    }
    return "";
}

TrendSample sampleOf(std::int64_t timeMs, int k, const protocol::DecodedReply& d,
                     bool encoderError) {
    TrendSample s;
    s.timeMs = timeMs;
    s.k = static_cast<std::uint8_t>(k);
    // Any reply can carry the angle; a failed decode or an encoder error marks it missing instead.
    if (d.positionDecoded && !encoderError) {
        s.angle = d.angleDegrees;
    } else {
        s.flags |= TrendSample::kNoAngle;
    }
    if (k == protocol::kSpeedIndex) {
        if (d.speed) {
            s.value = static_cast<float>(*d.speed);
        } else {
            s.flags |= TrendSample::kNoValue;
        }
    } else if (k == protocol::kTemperatureIndex && d.temperature) {
        s.value = static_cast<float>(*d.temperature);
    } else if (k == protocol::kSignalIndex && d.receivedSignalLevel && d.airGap) {
        s.value = static_cast<float>(*d.receivedSignalLevel);
        s.airGap = static_cast<float>(*d.airGap);
    } else if (k == protocol::kTemperatureIndex || k == protocol::kSignalIndex) {
        s.flags |= TrendSample::kNoValue;
    }
    return s;
}

bool carries(const TrendSample& s, Series series) {
    switch (series) {
        case Series::Speed:
            return s.k == protocol::kSpeedIndex;
        case Series::Temperature:
            return s.k == protocol::kTemperatureIndex;
        case Series::SignalLevel:
        case Series::AirGap:
            return s.k == protocol::kSignalIndex;
        case Series::Angle:
            return s.k >= protocol::kFirstPollIndex && s.k <= protocol::kLastCycleIndex;
    }
    return false;
}

bool hasValue(const TrendSample& s, Series series) {
    if (!carries(s, series)) return false;
    const std::uint8_t missing =
        series == Series::Angle ? TrendSample::kNoAngle : TrendSample::kNoValue;
    return (s.flags & missing) == 0;
}

float valueOf(const TrendSample& s, Series series) {
    switch (series) {
        case Series::Angle:
            return s.angle;
        case Series::AirGap:
            return s.airGap;
        default:
            return s.value;
    }
}

std::int64_t TrendClock::at(std::uint32_t tick, std::optional<std::int64_t> wallMs) {
    if (!started_) {
        started_ = true;
        lastTick_ = tick;
        lastWallMs_ = wallMs;
        lastMs_ = 0;
        // The first reading fixes time 0 and the tick and wall-clock references.
        return 0;
    }
    // Modular difference: a wrap of the tick count between two readings is a small step.
    // Ticks come in order; one that reads earlier (a report stamped on another thread) is
    // taken as no step, so the time line never runs back.
    const auto signedStep = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick - lastTick_));
    // For example, a last tick of 0xFFFFFFF0 and a tick of 0x10 differ by 32, a step of 32. A tick
    // that reads earlier gives a negative difference, so step stays 0 and lastTick_ is kept.
    std::int64_t step = 0;
    if (signedStep > 0) {
        step = signedStep;
        lastTick_ = tick;
    }
    if (wallMs && lastWallMs_) {
        const std::int64_t wallStep = *wallMs - *lastWallMs_;
        // The wall clock overrides the ticks only when it ran ahead of them by more than
        // kWallLeadMs.
        if (wallStep > step + kWallLeadMs) {
            step = wallStep;
            lastTick_ = tick;  // the ticks go on from here, whatever they did meanwhile
        }
    }
    // A missing wall reading keeps the last one, so the next comparison spans the gap.
    if (wallMs) lastWallMs_ = wallMs;
    lastMs_ += step;
    return lastMs_;
}

}  // namespace ts::trend
