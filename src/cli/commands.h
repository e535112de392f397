#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_platform.h"

namespace ts::cli {

class OptionReader;

/// What --output is to a command.
enum class OutputFile {
    None,                  ///< not its option
    File,                  ///< a file name
    FileOrStandardOutput,  ///< a file name, or - for standard output (JSON only)
};

/// A command as the command line knows it. Each command's file declares its own: its word,
/// which of the options every command shares it takes, the options that are its alone (read
/// by `read`, beside the command) and how it runs. The shared options are read for it by
/// parseCommandLine() before `read` runs.
struct CommandSpec {
    Command command;
    std::string_view word;
    /// --format text, csv or json, and the format without it; a document's command (below)
    /// takes pdf or json instead.
    Format format = Format::Text;
    /// Writes a document (report, certificate): --format pdf or json, --output, --note and
    /// --page go to the DocumentRequest this gives.
    DocumentRequest& (*document)(CliRequest&) = nullptr;
    OutputFile output = OutputFile::None;
    /// --port, --simulate, --baud and the simulated encoder's options: where to search.
    bool searches = true;
    /// --expect-serial, --expect-part.
    bool talksToEncoder = false;
    /// --interval.
    bool polls = false;
    /// --require-log: it changes or unlocks the encoder.
    bool changesEncoder = false;
    /// The options that are this command's (and maybe a few others'), by name; an option of
    /// the simulated encoder named here means something of its own without --simulate.
    std::span<const std::string_view> own = {};
    /// Reads the options in `own`; returns why they cannot be used, "" when they can.
    std::string (*read)(const OptionReader& options, CliRequest& request) = nullptr;
    int (*run)(const CliRequest& request, CliPlatform& platform) = nullptr;
};

// The commands, one file each (command_*.cpp).
extern const CommandSpec kPortsCommand;
extern const CommandSpec kIdentifyCommand;
extern const CommandSpec kReadCommand;
extern const CommandSpec kZeroCommand;
extern const CommandSpec kZeroMultiturnCommand;
extern const CommandSpec kResetFactoryCommand;
extern const CommandSpec kResetStatusCommand;
extern const CommandSpec kSelfCalCommand;
extern const CommandSpec kRecordCommand;
extern const CommandSpec kHistoryCommand;
extern const CommandSpec kReportCommand;
extern const CommandSpec kMountCheckCommand;
extern const CommandSpec kCommissionCommand;

/// Every command, in the order the help lists them.
std::span<const CommandSpec* const> commandSpecs();

/// The command named `word`; null when there is none.
const CommandSpec* commandNamed(std::string_view word);

/// The command `command` is.
const CommandSpec& commandSpec(Command command);

/// Runs the command `request` names; returns the program's exit code (exit_codes.h).
int runCommand(const CliRequest& request, CliPlatform& platform);

int runPorts(const CliRequest& request, CliPlatform& platform);
int runIdentify(const CliRequest& request, CliPlatform& platform);
int runRead(const CliRequest& request, CliPlatform& platform);
/// zero, zero-multiturn, reset-factory and reset-status.
int runMaintenance(const CliRequest& request, CliPlatform& platform);
int runSelfCal(const CliRequest& request, CliPlatform& platform);
int runRecord(const CliRequest& request, CliPlatform& platform);
/// The mounting check: its result on standard output (or --output), coverage on standard error.
int runMountCheck(const CliRequest& request, CliPlatform& platform);
/// Reads the service log; needs no encoder.
int runHistory(const CliRequest& request, CliPlatform& platform);
/// The commissioning report of one encoder, from the service log.
int runReport(const CliRequest& request, CliPlatform& platform);
/// The whole commissioning and its certificate.
int runCommission(const CliRequest& request, CliPlatform& platform);

/// read and record: --seconds and --reconnect-wait, which they take alike.
std::string readRunLength(const OptionReader& options, CliRequest& request);

}  // namespace ts::cli
