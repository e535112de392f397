/*
 * Reads the options of a parsed QCommandLineParser and turns each into either a usable value or
 * the one refusal line to print. Names go to Qt as UTF-8 QStrings, and values come back as
 * std::string. settingValue asks the profile Setting to read the text and, on failure, to phrase
 * the refusal; the four setting overloads then narrow the resulting double to the caller's
 * variable and leave it alone when the option is absent or refused. The free functions parse whole
 * numbers and seconds strictly and build message text.
 */
#include "cli/option_reader.h"

#include <charconv>
#include <cmath>

namespace ts::cli {

namespace {

// The length is passed explicitly, so the view need not end in a null character.
QString qName(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

bool OptionReader::isSet(std::string_view name) const {
    return parser_.isSet(qName(name));
}

std::string OptionReader::value(std::string_view name) const {
    return parser_.value(qName(name)).toStdString();
}

std::vector<std::string> OptionReader::given() const {
    std::vector<std::string> out;
    for (const QString& name : parser_.optionNames()) out.push_back(name.toStdString());
    return out;
}

std::string OptionReader::settingValue(const commission::Setting& s,
                                       std::optional<double>& n) const {
    // Cleared first, so a caller never sees a number left over from an earlier read when the
    // option was not given.
    n.reset();
    if (!isSet(s.option)) return {};
    const std::string v = value(s.option);
    n = s.read(v);
    // The refusal is prefixed with "--" and the option's name, so the printed line names the
    // option the user typed, followed by what the setting says is wrong with the text.
    if (!n) return "--" + std::string(s.option) + " " + s.refusal(v);
    return {};
}

std::string OptionReader::setting(const commission::Setting& s, int& into) const {
    std::optional<double> n;
    std::string why = settingValue(s, n);
    // The double is truncated toward zero, so a read value of 2.9 stores 2.
    if (n) into = static_cast<int>(*n);
    return why;
}

std::string OptionReader::setting(const commission::Setting& s, double& into) const {
    std::optional<double> n;
    std::string why = settingValue(s, n);
    if (n) into = *n;
    return why;
}

std::string OptionReader::setting(const commission::Setting& s, std::optional<int>& into) const {
    std::optional<double> n;
    std::string why = settingValue(s, n);
    if (n) into = static_cast<int>(*n);
    return why;
}

std::string OptionReader::setting(const commission::Setting& s, std::optional<double>& into) const {
    std::optional<double> n;
    std::string why = settingValue(s, n);
    if (n) into = *n;
    return why;
}

std::string OptionReader::nonEmpty(std::string_view name, std::string_view needs,
                                   std::string& into) const {
    if (!isSet(name)) return {};
    into = value(name);
    // An option given with an empty value still overwrites `into` with "" before the refusal is
    // returned.
    if (into.empty()) return "--" + std::string(name) + " needs " + std::string(needs);
    return {};
}

std::string rejected(std::string_view name, std::string_view expects, std::string_view value) {
    return "--" + std::string(name) + " expects " + std::string(expects) + ", not '" +
           std::string(value) + "'";
}

std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Requiring `end` to reach the end of the text refuses trailing characters: "12s" parses 12
    // but leaves "s", so it gives nullopt. std::from_chars takes a leading '-' but not '+' or
    // spaces, and a number beyond std::int64_t gives result_out_of_range, which is refused too.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (v < min || v > max) return std::nullopt;
    return v;
}

std::optional<double> secondsFrom(std::string_view text, double min, double max) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // std::from_chars also parses "inf" and "nan", so the finiteness check refuses them even when
    // `max` is infinite. "1e3" passes as 1000 when the range allows it.
    if (!std::isfinite(v) || v < min || v > max) return std::nullopt;
    return v;
}

std::string wordList(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // " or " goes before the last word only: {"a","b","c"} gives "a, b or c", one word gives
        // just that word, and an empty list gives "".
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

}  // namespace ts::cli
