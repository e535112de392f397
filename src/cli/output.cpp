/*
 * Renders result rows for a terminal, as CSV or as one JSON object a line. ResultWriter keeps the
 * columns, format and layout, and write() builds each row as a whole string with text() or
 * machine() before sending and flushing it. The written_ count decides what goes before a row: the
 * CSV header and the table header come before the first row only, and the Lines layout puts a
 * blank line before every later one. finish() prints the CSV header when no row was written. The
 * free helpers escape JSON through a UTF-8 decoder that gives U+FFFD for bad bytes, quote CSV
 * fields, hex-escape control bytes and format numbers without the locale.
 */
#include "cli/output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ts::cli {

namespace {

/// Characters a terminal shows for `text` (UTF-8): continuation bytes take no room.
std::size_t displayWidth(std::string_view text) {
    // Every byte that is not a 10xxxxxx continuation byte counts as one column, so "°C" (three
    // bytes) has width 2. Each code point counts one, however wide the terminal draws it.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string padded(const std::string& text, std::size_t width, bool right) {
    const std::size_t w = displayWidth(text);
    // Text at or beyond the width comes back unchanged; it is never cut.
    if (w >= width) return text;
    const std::string fill(width - w, ' ');
    // With `right` the fill goes in front, which right-aligns numbers in a table.
    return right ? fill + text : text + fill;
}

/// Decodes one UTF-8 sequence at `i`; a byte that starts no valid sequence gives U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last continuation byte would sit at i + extra, which must be inside the text. A lone
    // "\xC3" at index 0 of a one-byte text gives 0 + 1 >= 1, so it becomes U+FFFD.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {  // cut short by the end
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is used up, so the byte that broke the sequence is decoded again
            // on the next call.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    i += static_cast<std::size_t>(extra) + 1;
    // `i` has already moved past the whole sequence. kLeast refuses overlong forms: "\xC0\x80"
    // decodes to 0, which is below 0x80, so it gives U+FFFD. Surrogates and anything above
    // U+10FFFF are refused in the same way.
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

void appendEscape(std::string& out, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", value);
    out += buf;
}

}  // namespace

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Each Latin-1 byte is the code point of the same number, written as two UTF-8 bytes.
            // For example, 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        switch (cp) {
            case U'"':
                out += "\\\"";
                // `continue` here moves on to the next code point of the loop, skipping the
                // generic handling below.
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x10000) {
            appendEscape(out, static_cast<unsigned>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            appendEscape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            appendEscape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
    return out;
}

std::string csvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // An embedded quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Only bytes below 0x20 and DEL are escaped, tab and newline included (\x09, \x0A). Bytes
        // of 0x80 and above pass through, so multi-byte UTF-8 stays intact.
        if (b < 0x20 || b == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string formatDecimal(const Decimal& d, std::string_view decimalPoint) {
    if (std::isnan(d.value)) return "nan";
    if (std::isinf(d.value)) return d.value < 0 ? "-inf" : "inf";
    char buf[400];
    std::to_chars_result r{};
    if (d.decimals < 0) {
        // Fixed format without a precision gives the shortest text that reads back as the same
        // float, so 57.3 stored in a double prints "57.3".
        r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d.value),
                          std::chars_format::fixed);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, d.value, std::chars_format::fixed,
                          std::min(d.decimals, 60));
    }
    // If std::to_chars fails, the result is an empty string.
    std::string out(buf, r.ec == std::errc{} ? r.ptr : buf);
    // A value that rounds to zero prints without a sign.
    if (out.size() > 1 && out.front() == '-' &&
        out.find_first_not_of("0.", 1) == std::string::npos) {
        out.erase(0, 1);
    }
    if (decimalPoint != ".") {
        const std::size_t dot = out.find('.');
        // Fixed format has at most one point, so replacing the first one is enough.
        if (dot != std::string::npos) out.replace(dot, 1, decimalPoint);
    }
    return out;
}

ResultWriter::ResultWriter(std::ostream& out, Format format, std::vector<Column> columns,
                           TextLayout layout, std::string decimalPoint)
    : out_(out),
      format_(format),
      columns_(std::move(columns)),
      layout_(layout),
      decimalPoint_(std::move(decimalPoint)) {}

std::string ResultWriter::text(const Value& v) const {
    if (std::holds_alternative<std::monostate>(v)) return "-";
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "yes" : "no";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<Decimal>(&v)) return formatDecimal(*d, decimalPoint_);
    const std::string& s = std::get<std::string>(v);
    // An empty string is shown as "-", like a value that was not reported.
    return s.empty() ? "-" : printable(s);
}

std::string ResultWriter::machine(const Value& v) const {
    const bool json = format_ == Format::Json;
    // A value that was not reported becomes an empty CSV field.
    if (std::holds_alternative<std::monostate>(v)) return json ? "null" : "";
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<Decimal>(&v)) {
        // JSON has no literal for NaN or infinity, so these become null; CSV keeps "nan" and
        // "inf".
        if (json && !std::isfinite(d->value)) return "null";
        // Machine formats always get the default ".".
        return formatDecimal(*d);
    }
    const std::string& s = std::get<std::string>(v);
    return json ? jsonString(s) : csvField(s);
}

std::string ResultWriter::csvHeader() const {
    std::string out;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) out += ',';
        out += csvField(columns_[i].key);
    }
    return out + '\n';
}

bool ResultWriter::finish() {
    if (format_ == Format::Csv && written_ == 0) {
        out_ << csvHeader();
        // Counting the header as written keeps a second finish() from printing it again.
        ++written_;
    }
    out_.flush();
    return static_cast<bool>(out_);
}

bool ResultWriter::write(const std::vector<Value>& values) {
    // Values beyond the columns are dropped, and a shorter row simply ends early, with no
    // placeholders.
    const std::size_t n = std::min(values.size(), columns_.size());
    std::string out;
    if (format_ == Format::Json) {
        out += '{';
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) out += ',';
            out += jsonString(columns_[i].key) + ':' + machine(values[i]);
        }
        out += "}\n";
    } else if (format_ == Format::Csv) {
        // The header goes into the same string as the first row, so both are sent in one write.
        if (written_ == 0) out += csvHeader();
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) out += ',';
            out += machine(values[i]);
        }
        out += '\n';
    } else if (layout_ == TextLayout::Lines) {
        std::size_t labelWidth = 0;
        // The width is taken over all columns, not only those written, so labels line up from one
        // result to the next. If "Temperature" is the longest label, every label plus ":" is
        // padded to 13.
        for (const Column& c : columns_) labelWidth = std::max(labelWidth, displayWidth(c.label));
        if (written_ > 0) out += '\n';
        for (std::size_t i = 0; i < n; ++i) {
            out += padded(columns_[i].label + ":", labelWidth + 2, false) + text(values[i]);
            const bool reported = !std::holds_alternative<std::monostate>(values[i]);
            // A unit follows only a reported value; a lone "-" gets no unit.
            if (reported && !columns_[i].unit.empty()) out += ' ' + columns_[i].unit;
            out += '\n';
        }
    } else {
        const bool table = layout_ == TextLayout::Table;
        auto width = [&](std::size_t i) {
            // The width is the key's length in bytes or the column's least width, whichever is
            // larger. Plain uses 0, so nothing is padded there.
            return table ? std::max<std::size_t>(columns_[i].key.size(),
                                                 static_cast<std::size_t>(columns_[i].width))
                         : 0;
        };
        auto numeric = [&](const Value& v) {
            return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<Decimal>(v);
        };
        if (table && written_ == 0) {
            std::string header;
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (i > 0) header += "  ";
                header += padded(columns_[i].key, width(i), false);
            }
            // Trailing spaces left by padding the last column are trimmed from the line.
            out += header.substr(0, header.find_last_not_of(' ') + 1) + '\n';
        }
        std::string line;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) line += "  ";
            line += padded(text(values[i]), width(i), numeric(values[i]));
        }
        out += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
    }
    // The row is counted before the stream is checked, so a row that failed to print still stops a
    // second header.
    ++written_;
    out_ << out;
    out_.flush();
    // The stream's failure state stays set once it happens, so every later call also returns
    // false.
    return static_cast<bool>(out_);
}

}  // namespace ts::cli
