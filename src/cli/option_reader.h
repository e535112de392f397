#pragma once

#include <QCommandLineParser>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/profile.h"

namespace ts::cli {

/// The options of one parsed command line as the readers take them. Each read returns why
/// the option cannot be used, as the one line the program prints before exit code 2, or ""
/// when it can be used or was not given (and then `into` keeps its default).
class OptionReader {
  public:
    explicit OptionReader(const QCommandLineParser& parser) : parser_(parser) {}

    const QCommandLineParser& parser() const { return parser_; }
    bool isSet(std::string_view name) const;
    /// Its value as given; "" when it was not.
    std::string value(std::string_view name) const;
    /// The names of the options given, in the order given.
    std::vector<std::string> given() const;

    /// A setting a profile takes too, under the option the setting names and in its range.
    std::string setting(const commission::Setting& s, int& into) const;
    std::string setting(const commission::Setting& s, double& into) const;
    std::string setting(const commission::Setting& s, std::optional<int>& into) const;
    std::string setting(const commission::Setting& s, std::optional<double>& into) const;
    /// A value that must not be empty: "--out needs a file name" (`needs`: "a file name").
    std::string nonEmpty(std::string_view name, std::string_view needs, std::string& into) const;

  private:
    std::string settingValue(const commission::Setting& s, std::optional<double>& n) const;

    const QCommandLineParser& parser_;
};

/// "--name expects <expects>, not '<value>'".
std::string rejected(std::string_view name, std::string_view expects, std::string_view value);

/// A whole number from `min` to `max`, nothing before or after it.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t min, std::int64_t max);

/// A number of seconds from `min` to `max`, both included.
std::optional<double> secondsFrom(std::string_view text, double min, double max);

/// "a, b, c or d".
std::string wordList(const std::vector<std::string>& words);

}  // namespace ts::cli
