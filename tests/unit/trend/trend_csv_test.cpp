/*
 * Checks the CSV export of a trend: ISO time text with an offset, quoting of encoder text, the
 * rows written for a span of the history, and that angles read back exactly.
 */
#include "trend/trend_csv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ts::trend {
namespace {

TEST(TrendCsv, IsoTimesWithMillisecondsAndTheOffset) {
    const struct {
        std::int64_t epochMs;
        int offset;
        const char* text;
    } cases[] = {
        {0, 0, "1970-01-01T00:00:00.000Z"},
        {1'797'170'706'123, 60, "2026-12-13T15:05:06.123+01:00"},
        {1'797'170'706'123, 0, "2026-12-13T14:05:06.123Z"},
        {1'797'170'706'123, -330, "2026-12-13T08:35:06.123-05:30"},
        {951'782'400'000, 0, "2000-02-29T00:00:00.000Z"},  // a leap day
        {-1, 0, "1969-12-31T23:59:59.999Z"},
    };
    // The offset is in minutes and shifts the printed clock time: 14:05:06 UTC at -330 prints as
    // 08:35:06-05:30. An epoch of -1 ms rounds down to the last millisecond of 1969, not toward
    // zero.
    for (const auto& c : cases) EXPECT_EQ(isoTime(c.epochMs, c.offset), c.text) << c.epochMs;
}

TEST(TrendCsv, TextFromTheEncoderCannotBreakTheLineOrRunAsAFormula) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SIM001", "SIM001"},
        {"A,B", "\"A,B\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"=1+2", "'=1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"", ""},
    };
    // A field with a comma, a quote or a line break is quoted with inner quotes doubled, and a
    // leading = or @ gets an apostrophe so a spreadsheet reads it as text.
    for (const auto& c : cases) EXPECT_EQ(csvField(c.in), c.out) << c.in;
}

TrendSample sample(std::int64_t t, std::uint8_t k, float angle, float value = 0, float gap = 0) {
    TrendSample s;
    s.timeMs = t;
    s.k = k;
    s.angle = angle;
    s.value = value;
    s.airGap = gap;
    return s;
}

TEST(TrendCsv, ARowPerReplyInTheSpanWithWhatEachReplyCarried) {
    TrendHistory h(16);
    h.push(sample(900, 1, 1.0f));                      // left of the span
    h.push(sample(1000, 5, 12.5f, -200.0f));           // speed
    h.push(sample(1010, 6, 12.75f, -10.0f));           // temperature
    h.push(sample(1020, 7, 13.0f, 2000.0f, 204.25f));  // signal level and air gap
    TrendSample error = sample(1030, 5, 0.0f);
    error.flags = TrendSample::kNoAngle | TrendSample::kNoValue;
    h.push(error);
    h.push(sample(2000, 1, 3.0f));           // right of the span
    // In 10 ms columns, columns 100..199 cover 1000..1999 ms, so the replies at 900 and 2000 are
    // left out and four remain.
    const ColumnRange span{10.0, 100, 199};  // 1000 .. 1999 ms
    CsvContext context;
    context.serialNumber = "SIM001";
    // A row's time is epochMsAtZero plus the reply's timeMs: 1000 ms after zero prints as
    // 15:05:06.000 at the +60 minute offset.
    context.epochMsAtZero = 1'797'170'705'000;
    context.offsetMinutesAt = [](std::int64_t) { return 60; };
    EXPECT_EQ(repliesIn(h, span), 4u);
    // Each row fills the angle and only the columns of its index's quantity: 5 is speed, 6
    // temperature, 7 signal level and air gap. The error row, flagged without angle or value,
    // leaves every data field empty.
    EXPECT_EQ(trendCsv(h, span, context),
              "time,serial_number,command,angle_deg,speed,temperature_c,signal_level,air_gap_um\r\n"
              "2026-12-13T15:05:06.000+01:00,SIM001,s,12.5,-200,,,\r\n"
              "2026-12-13T15:05:06.010+01:00,SIM001,t,12.75,,-10,,\r\n"
              "2026-12-13T15:05:06.020+01:00,SIM001,a,13,,,2000,204.2\r\n"
              "2026-12-13T15:05:06.030+01:00,SIM001,s,,,,,\r\n");
}

TEST(TrendCsv, AnAngleIsWrittenSoThatItReadsBackExactly) {
    for (float angle : {0.1f, 359.99863f, 123.456789f, 1e-6f}) {
        TrendSample s = sample(0, 1, angle);
        const std::string row = csvRow(s, CsvContext{});
        std::istringstream in(row);
        std::string field;
        // The angle is the fourth field, after time, serial number and command.
        for (int i = 0; i < 4; ++i) std::getline(in, field, ',');
        EXPECT_EQ(std::stof(field), angle) << row;
    }
}

}  // namespace
}  // namespace ts::trend
