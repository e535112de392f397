#pragma once

#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/output.h"
#include "cli/service_history.h"
#include "cmdline/encoder_options.h"
#include "mounting/check_result.h"

namespace ts::cli {

enum class Command {
    Ports,
    Identify,
    Read,
    Zero,
    ZeroMultiturn,
    ResetFactory,
    ResetStatus,
    SelfCal,
    Record,
    History,
    Report,
    MountCheck,
    Commission,
};

/// What the commands that write a document (report, commission) take alike.
struct DocumentRequest {
    /// --output; empty: the default name in the current folder; "-" (report, JSON only)
    /// standard output.
    std::string output;
    bool json = false;       ///< --format json (else PDF)
    std::string note;        ///< --note
    bool letter = false;     ///< --page letter
    bool pageGiven = false;  ///< --page was given (else the locale's)
};

/// What `report` makes, and for which encoder.
struct ReportRequest : DocumentRequest {
    std::string serial;  ///< --serial; empty: the encoder the search finds
    std::string part;    ///< --part; empty: any (the one connected, when it is that one)
    /// --check: "latest", "latest-complete" (the default: the latest when none is complete)
    /// or a check's id.
    std::string check = "latest-complete";
};

/// What `commission` runs, and for whom its certificate is.
struct CommissionRequest : DocumentRequest {
    std::string profilePath;  ///< --profile; empty: the defaults
    /// Profile keys the command line sets ("limits/gap_min_um" = "150"), checked, in order:
    /// they override the profile's.
    std::vector<std::pair<std::string, std::string>> overrides;
    std::string customer;
    std::string machine;
    std::string axis;
    std::string operatorName;
};

/// A command line, read and checked.
struct CliRequest {
    Command command = Command::Identify;
    Format format = Format::Text;
    /// --port, --simulate and the simulated encoder's options (--baud among them).
    EncoderOptions encoder;
    /// --baud: the one rate the search tries; 0 tries all seven.
    std::uint32_t baud = 0;
    // read and record
    std::optional<std::int64_t> count;
    std::optional<double> seconds;
    int intervalMs = 50;
    /// --reconnect-wait: how long a lost encoder is searched for again before the command
    /// ends; 0 ends it at the first search that does not find it.
    int reconnectWaitMs = 0;
    // selfcal
    int arcDegrees = 360;
    int timeoutSeconds = 10;
    // record
    std::string out;
    // mount-check: revolutions, time-out and limits; --output, the file the result goes to
    // (report's and commission's is their document's)
    mounting::CheckSettings check;
    std::string output;
    // every command but ports and history: the encoder must be this unit (empty: any)
    std::string expectSerial;
    std::string expectPart;
    // zero: how far from zero, in counts either way, the position may read afterwards
    int toleranceCounts = 5;
    // the commands that change the encoder: nothing is sent unless the service log takes it
    bool requireLog = false;
    /// --log: the service log to write and, for history, to read; empty: the user's own.
    std::string logPath;
    // history
    HistoryFilter history;
    // report
    ReportRequest report;
    // commission
    CommissionRequest commission;
};

/// The outcome of reading a command line.
struct ParsedCommandLine {
    CliRequest request;
    bool help = false;
    bool version = false;
    /// Why the command line cannot be used (one line, for exit code 2); empty when it can.
    std::string error;
};

/// Reads `arguments` (the program's name first, as QCoreApplication::arguments() gives them).
ParsedCommandLine parseCommandLine(const QStringList& arguments);

/// The text --help prints: the commands, every option and the exit codes.
std::string helpText();

}  // namespace ts::cli
