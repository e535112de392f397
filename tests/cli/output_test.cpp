// Printing results: escaping of the encoder's texts, numbers without the locale, layouts.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

#include "cli/output.h"

namespace ts::cli {
namespace {

/// Parses `json` as the one element of an array; null when it is no valid JSON value.
QJsonValue parseJsonValue(const std::string& json) {
    // QJsonDocument holds only an array or an object at its top level, so the text is wrapped as a
    // one-element array; this lets a bare string, number or literal be parsed too.
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
    // Undefined makes the callers' isString() check fail on text that does not parse, instead of
    // yielding an empty string.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return QJsonValue::Undefined;
    return doc.array().at(0);
}

// Each text is widened from Latin-1 to UTF-8 before jsonString, so bytes 0x80 to 0xFF arrive as
// two-byte UTF-8 characters, and the result must still come back equal after a real JSON parser
// reads it.
TEST(JsonString, EveryByteTheEncoderMaySendComesBackAsSent) {
    // Each byte alone and all 256 together, read as Latin-1 as the window reads them.
    std::string all;
    // push_back keeps the NUL byte, which a C string literal would end on.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // The whole range in one text, a sample holding a quote and a backslash, and the empty text.
    std::vector<std::string> texts{all, "KR106BAA19M\"0\\0", ""};
    // The (count, char) constructor gives each byte as a text of length one, including NUL.
    for (int b = 0; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
    for (const std::string& bytes : texts) {
        const std::string json = jsonString(latin1ToUtf8(bytes));
        // Plain ASCII with no control character: safe in any terminal, file or pipe.
        for (char c : json) {
            ASSERT_GE(static_cast<unsigned char>(c), 0x20) << json;
            ASSERT_LT(static_cast<unsigned char>(c), 0x7F) << json;
        }
        const QJsonValue v = parseJsonValue(json);
        ASSERT_TRUE(v.isString()) << json;
        // Expected value is the bytes read as Latin-1, so a mangled or dropped character anywhere
        // in the 256 shows up as a mismatch.
        EXPECT_EQ(v.toString(), QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size())));
    }
}

TEST(JsonString, EscapesAndBrokenText) {
    struct Case {
        std::string utf8;
        std::string json;
    };
    const Case cases[] = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\r\n\t", R"("\r\n\t")"},
        {std::string("\x01\x1F\x7F", 3), R"("\u0001\u001F\u007F")"},
        {"\xC2\xB5m", R"("\u00B5m")"},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},  // beyond the 16-bit plane: a pair
        {"\xE9t\xC3", R"("\uFFFDt\uFFFD")"},        // a lone Latin-1 byte, a cut sequence
        {"\xED\xA0\x80", R"("\uFFFD")"},            // an encoded surrogate is no character
    };
    for (const Case& k : cases) EXPECT_EQ(jsonString(k.utf8), k.json) << k.utf8;
}

// A field is quoted only when it holds a comma, a quote or a line end, or has a space at its end;
// inner quotes are doubled, so say "hi" becomes "say ""hi""". A pipe is no separator here and
// passes bare, and the empty text stays empty.
TEST(CsvField, QuotedWhenAReaderWouldSplitOrTrimIt) {
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"KR106BAA19M00000", "KR106BAA19M00000"},
        {"Sensor Init|Warning", "Sensor Init|Warning"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"SIM01 ", "\"SIM01 \""},
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(csvField(k.text), k.field) << k.text;
}

// Control bytes and DEL come out as \x with two upper-case hex digits, while valid UTF-8 such as
// the micro sign passes unchanged.
TEST(Printable, ControlCharactersAreShownNotSent) {
    // The explicit length 7 keeps the embedded NUL, which the literal alone would end on.
    EXPECT_EQ(printable(std::string("S\x1B[2J\x00x", 7)), "S\\x1B[2J\\x00x");
    EXPECT_EQ(printable("\xC2\xB5m \x7F"), "\xC2\xB5m \\x7F");
}

// Zero or more decimals round to that many places, -1 asks for the shortest text that reads back
// as the same float, and the separator is the given string. For example 0.0389f with 3 places
// rounds to 0.039 and prints 0,039; 57.3f with -1 prints 57.3, not the float's longer exact
// expansion; -0.00001 rounds to zero and is printed without its sign.
TEST(FormatDecimal, FixedDecimalsShortestFloatsAndTheSeparator) {
    struct Case {
        Decimal d;
        const char* point;
        std::string text;
    };
    const Case cases[] = {
        {{0.686645507, 4}, ".", "0.6866"},
        {{359.9993134, 4}, ".", "359.9993"},
        {{203.64, 1}, ",", "203,6"},
        {{-0.00001, 4}, ".", "0.0000"},  // no "-0.0000"
        {{-8.0, 0}, ".", "-8"},
        {{57.3f, -1}, ".", "57.3"},
        {{109.096f, -1}, ".", "109.096"},
        {{1e9f, -1}, ".", "1000000000"},
        {{0.0389f, 3}, ",", "0,039"},
        {{std::nan(""), 2}, ".", "nan"},
    };
    for (const Case& k : cases) EXPECT_EQ(formatDecimal(k.d, k.point), k.text) << k.text;
}

// The fourth field is the column's least width; time_ms asks for 7, the same as its key's length.
std::vector<Column> columns() {
    return {
        {"time_ms", "Time", "ms", 7}, {"name", "Name"}, {"angle", "Angle", "\u00B0"}, {"ok", "OK"}};
}

// The separator defaults to a comma so that each layout test shows whether it is used; every write
// must report success.
std::string written(Format format, TextLayout layout, const std::vector<std::vector<Value>>& rows,
                    const char* point = ",") {
    std::ostringstream out;
    ResultWriter writer(out, format, columns(), layout, point);
    for (const auto& row : rows) EXPECT_TRUE(writer.write(row));
    return out.str();
}

// First row: a name holding a comma and quotes, a two-place decimal and true; second row: an empty
// name, no angle at all (monostate) and false.
const std::vector<std::vector<Value>> kRows{
    {std::int64_t{5}, std::string("a,\"b\""), Decimal{1.25, 2}, true},
    {std::int64_t{12345678}, std::string(), std::monostate{}, false},
};

// The header uses the keys, not the labels, and 1.25 keeps its dot even though the writer was
// given a comma; an empty text and a missing value both give an empty field.
TEST(ResultWriter, CsvHasOneHeaderAndDotDecimalsWhateverTheTextSeparator) {
    EXPECT_EQ(written(Format::Csv, TextLayout::Table, kRows),
              "time_ms,name,angle,ok\n"
              "5,\"a,\"\"b\"\"\",1.25,true\n"
              "12345678,,,false\n");
}

// Each row must be a complete JSON object on its own line; a missing value becomes null.
TEST(ResultWriter, JsonIsOneObjectPerLineWithTheKeysInOrder) {
    const std::string out = written(Format::Json, TextLayout::Lines, kRows);
    std::istringstream lines(out);
    std::string line;
    std::vector<QJsonObject> objects;
    while (std::getline(lines, line)) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        ASSERT_TRUE(doc.isObject()) << line;
        objects.push_back(doc.object());
    }
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].value("name").toString(), QStringLiteral("a,\"b\""));
    EXPECT_EQ(objects[0].value("angle").toDouble(), 1.25);
    EXPECT_TRUE(objects[0].value("ok").toBool());
    EXPECT_TRUE(objects[1].value("angle").isNull());
    EXPECT_EQ(objects[1].value("time_ms").toInteger(), 12345678);
    // The text before the first colon proves time_ms is written first, i.e. keys follow the column
    // order rather than any sorting.
    EXPECT_EQ(out.substr(0, out.find(':')), "{\"time_ms\"");
}

// In the table, empty and missing values show as "-", booleans as yes/no, and decimals use the
// comma given. 12345678 is eight digits against a width of 7, so it pushes the rest of its row one
// place, and a row with two values ends after its second. Lines pads each label to the longest,
// "Angle:", and appends units; a blank line separates records. Plain prints values alone, with no
// header.
TEST(ResultWriter, TextTableKeepsItsColumnsAndLinesShowLabelsAndUnits) {
    // Columns as wide as their key or their least width: values that fit keep them aligned,
    // numbers to the right; a wider value pushes the rest of its line only.
    const std::vector<std::vector<Value>> fitting{
        {std::int64_t{5}, std::string("ab"), Decimal{1.25, 2}, true},
        {std::int64_t{1234567}, std::string(), std::monostate{}, false}};
    EXPECT_EQ(written(Format::Text, TextLayout::Table, fitting),
              "time_ms  name  angle  ok\n"
              "      5  ab     1,25  yes\n"
              "1234567  -     -      no\n");
    EXPECT_EQ(
        written(Format::Text, TextLayout::Table, {{std::int64_t{12345678}, std::string("a,b,c")}}),
        "time_ms  name  angle  ok\n"
        "12345678  a,b,c\n");
    EXPECT_EQ(written(Format::Text, TextLayout::Lines, kRows),
              "Time:  5 ms\nName:  a,\"b\"\nAngle: 1,25 \u00B0\nOK:    yes\n"
              "\n"
              "Time:  12345678 ms\nName:  -\nAngle: -\nOK:    no\n");
    EXPECT_EQ(written(Format::Text, TextLayout::Plain,
                      {{std::string("/dev/ttyUSB0"), std::string("ftdi_sio")}}),
              "/dev/ttyUSB0  ftdi_sio\n");
}

// badbit is set before any write, so the writer must report failure rather than drop the row
// silently.
TEST(ResultWriter, AClosedOutputIsReported) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    ResultWriter writer(out, Format::Csv, columns(), TextLayout::Table);
    EXPECT_FALSE(writer.write(kRows[0]));
}

}  // namespace
}  // namespace ts::cli
