#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "trend/column_reduction.h"
#include "trend/trend_history.h"

namespace ts::trend {

/// An ISO 8601 local time with milliseconds and the offset from UTC:
/// "2026-12-13T14:05:06.123+01:00" (or "...Z" for an offset of 0).
std::string isoTime(std::int64_t epochMs, int offsetMinutes);

/// A field of a comma-separated line: quoted when it holds a comma, a quote or a line
/// break (quotes doubled), and with a leading apostrophe where a spreadsheet would take it
/// for a formula. Text from the encoder goes through here.
std::string csvField(std::string_view text);

/// Where the trend's time line stands on the calendar, and the encoder it shows.
struct CsvContext {
    std::string serialNumber;
    /// The wall-clock time (milliseconds since 1970, UTC) of time 0 of the trend.
    std::int64_t epochMsAtZero = 0;
    /// The local offset from UTC, in minutes, at a wall-clock time.
    std::function<int(std::int64_t epochMs)> offsetMinutesAt = [](std::int64_t) { return 0; };
};

/// The first line of an export.
std::string csvHeader();

/// One line for one reply (with its line break): its time, the serial number, the command
/// it answered, then angle, speed, temperature, signal level and air gap, each empty where
/// the reply carried no value of it.
std::string csvRow(const TrendSample& sample, const CsvContext& context);

/// The header and a line for every reply in the columns of `range`, oldest first.
std::string trendCsv(const TrendHistory& history, const ColumnRange& range,
                     const CsvContext& context);

/// Replies of the history in the columns of `range`: the lines trendCsv() writes.
std::size_t repliesIn(const TrendHistory& history, const ColumnRange& range);

}  // namespace ts::trend
