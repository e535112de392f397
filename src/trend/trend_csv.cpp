/*
 * Turns a trend history into comma-separated text: a header, then one CRLF-ended line for each
 * reply whose time falls in a range's columns. Each row maps trend time to wall-clock time through
 * CsvContext and prints it as local ISO 8601. It then writes the serial number, the poll command's
 * character and five series values. trendCsv() and repliesIn() share indexesIn(), so the count
 * matches the lines written.
 */
#include "trend/trend_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "protocol/frames.h"

namespace ts::trend {

namespace {

/// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Months are counted from March here, so January and February take the following year's
    // number.
    if (m <= 2) ++y;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // Integer division truncates toward zero, so this steps the quotient down when the signs
    // differ. For example, -1 / 86,400,000 gives -1, so 1 ms before midnight belongs to the day
    // before, with 86,399,999 ms of day.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string number(float v) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
}

std::string fixed1(float v) {
    std::array<char, 48> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 1);
    return std::string(buf.data(), r.ptr);
}

std::string integer(float v) {
    // Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return std::to_string(static_cast<long long>(std::llround(v)));
}

}  // namespace

std::string isoTime(std::int64_t epochMs, int offsetMinutes) {
    const std::int64_t localMs = epochMs + std::int64_t{offsetMinutes} * 60'000;
    const std::int64_t days = floorDiv(localMs, 86'400'000);
    const std::int64_t msOfDay = localMs - days * 86'400'000;
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(days, y, m, d);
    const auto h = static_cast<int>(msOfDay / 3'600'000);
    const auto min = static_cast<int>(msOfDay / 60'000 % 60);
    const auto s = static_cast<int>(msOfDay / 1000 % 60);
    const auto ms = static_cast<int>(msOfDay % 1000);
    std::array<char, 64> buf{};
    int n = std::snprintf(buf.data(), buf.size(), "%04lld-%02u-%02uT%02d:%02d:%02d.%03d",
                          static_cast<long long>(y), m, d, h, min, s, ms);
    std::string out(buf.data(), static_cast<std::size_t>(n));
    // A negative offset prints its magnitude after '-', so -90 minutes becomes -01:30.
    if (offsetMinutes == 0) return out + "Z";
    const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    n = std::snprintf(buf.data(), buf.size(), "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', a / 60,
                      a % 60);
    return out + std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string csvField(std::string_view text) {
    // A cell that starts like a formula is shown as text by a spreadsheet, not run.
    const bool formula =
        !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    // The apostrophe goes in before the quoting check, so it ends up inside the quotes too: =a,b
    // becomes "'=a,b".
    std::string t = formula ? "'" : "";
    t += text;
    if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
    std::string quoted = "\"";
    for (char c : t) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csvHeader() {
    return "time,serial_number,command,angle_deg,speed,temperature_c,signal_level,air_gap_um\r\n";
}

std::string csvRow(const TrendSample& sample, const CsvContext& context) {
    const std::int64_t epochMs = context.epochMsAtZero + sample.timeMs;
    // The offset is looked up at each row's own instant, so a change of local offset within the
    // span shows row by row.
    std::string row = isoTime(epochMs, context.offsetMinutesAt(epochMs));
    row += ',';
    row += csvField(context.serialNumber);
    row += ',';
    // Index 0 and any index past the table leave the command field empty.
    if (sample.k >= 1 && sample.k < protocol::kPollCommands.size()) {
        row += static_cast<char>(protocol::kPollCommands[sample.k]);
    }
    // The comma is written even when the value is missing, so every row keeps the header's eight
    // columns.
    auto field = [&](Series s, std::string (*format)(float)) {
        row += ',';
        if (hasValue(sample, s)) row += format(valueOf(sample, s));
    };
    field(Series::Angle, number);
    field(Series::Speed, integer);
    field(Series::Temperature, integer);
    field(Series::SignalLevel, integer);
    field(Series::AirGap, fixed1);
    row += "\r\n";
    return row;
}

namespace {

/// Index range [begin, end) of the replies in the columns of `range`.
std::pair<std::size_t, std::size_t> indexesIn(const TrendHistory& h, const ColumnRange& range) {
    // Starts 1 ms left of the first column's start, in case rounding puts replies of that column
    // earlier. The loop then skips any reply whose column is still left of the range.
    const auto start = static_cast<std::int64_t>(std::floor(range.first * range.columnMs)) - 1;
    std::size_t i = h.lowerBound(start);
    while (i < h.size() && columnOf(h.at(i).timeMs, range.columnMs) < range.first) ++i;
    std::size_t end = i;
    while (end < h.size() && columnOf(h.at(end).timeMs, range.columnMs) <= range.last) ++end;
    return {i, end};
}

}  // namespace

std::string trendCsv(const TrendHistory& history, const ColumnRange& range,
                     const CsvContext& context) {
    const auto [begin, end] = indexesIn(history, range);
    std::string out = csvHeader();
    out.reserve(out.size() + (end - begin) * 96);
    for (std::size_t i = begin; i < end; ++i) out += csvRow(history.at(i), context);
    return out;
}

std::size_t repliesIn(const TrendHistory& history, const ColumnRange& range) {
    const auto [begin, end] = indexesIn(history, range);
    return end - begin;
}

}  // namespace ts::trend
