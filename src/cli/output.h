#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ts::cli {

/// How results are printed: for people, or for programs (CSV, one JSON object a line).
enum class Format { Text, Csv, Json };

/// A number with a fixed count of decimals; a negative count prints the shortest form that
/// reads back as the same single-precision number (a ring diameter of 57.3, not 57.299999).
struct Decimal {
    double value = 0.0;
    int decimals = 0;
};

/// One printed value. Text is UTF-8; text from the encoder goes through latin1ToUtf8()
/// first. An empty value (std::monostate) stands for "not reported": text output shows it,
/// and an empty text, as "-"; CSV leaves the field empty; JSON writes null.
using Value = std::variant<std::monostate, bool, std::int64_t, Decimal, std::string>;

/// A printed column: the key machine formats use, the label and unit text shows.
struct Column {
    std::string key;
    std::string label;
    std::string unit = {};
    int width = 0;  ///< least width in a text table
};

/// How text output lays results out.
enum class TextLayout {
    Table,  ///< a header line of keys, then one aligned line per result
    Lines,  ///< "label: value unit", one line per column; a blank line between results
    Plain,  ///< the values of a result on one line, two spaces apart, no header
};

/// Bytes as the encoder sends its texts, read as Latin-1, in UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

/// `text` (UTF-8) as a JSON string, quotes included: quote, backslash and every control
/// character escaped, everything outside printable ASCII as \uXXXX, so that the output is
/// plain ASCII and valid whatever bytes the encoder sent.
std::string jsonString(std::string_view text);

/// A CSV field: quoted (quotes doubled) when it holds a comma, quote, CR or LF, or starts or
/// ends with a space.
std::string csvField(std::string_view text);

/// `text` (UTF-8) safe on a terminal: control characters become \xNN.
std::string printable(std::string_view text);

/// The number with `decimalPoint` as separator, never the locale's grouping; the same on
/// every system whatever its locale. Non-finite values print as "nan", "inf", "-inf".
std::string formatDecimal(const Decimal& d, std::string_view decimalPoint = ".");

/// Prints results of one kind, each the values of `columns` in their order.
class ResultWriter {
  public:
    /// `decimalPoint` is used by text output only; CSV and JSON always use ".".
    ResultWriter(std::ostream& out, Format format, std::vector<Column> columns, TextLayout layout,
                 std::string decimalPoint = ".");
    /// Prints one result and flushes it, so that a reader at the other end of a pipe sees
    /// it at once. Returns false when the output could not take it (a closed pipe).
    bool write(const std::vector<Value>& values);
    /// Ends the output: CSV without a single result still gets its header row, so that a
    /// reader sees the columns of an empty list.
    bool finish();

  private:
    std::string text(const Value& v) const;
    std::string machine(const Value& v) const;
    std::string csvHeader() const;

    std::ostream& out_;
    Format format_;
    std::vector<Column> columns_;
    TextLayout layout_;
    std::string decimalPoint_;
    int written_ = 0;
};

}  // namespace ts::cli
