/*
 * Keeps every command's spec in one table, in help order, and finds a spec by its word or by its
 * Command; runCommand hands the parsed request to that spec's run function.
 */
#include "cli/commands.h"

#include <array>
#include <stdexcept>

#include "cli/exit_codes.h"

namespace ts::cli {

namespace {

// The size must equal the number of entries, because extra slots would be null and every loop
// below dereferences them.
constexpr std::array<const CommandSpec*, 13> kCommands{
    &kPortsCommand,         &kIdentifyCommand,     &kReadCommand,        &kZeroCommand,
    &kZeroMultiturnCommand, &kResetFactoryCommand, &kResetStatusCommand, &kSelfCalCommand,
    &kRecordCommand,        &kHistoryCommand,      &kReportCommand,      &kMountCheckCommand,
    &kCommissionCommand,
};

}  // namespace

std::span<const CommandSpec* const> commandSpecs() {
    return kCommands;
}

const CommandSpec* commandNamed(std::string_view word) {
    for (const CommandSpec* c : kCommands) {
        if (c->word == word) return c;
    }
    return nullptr;
}

const CommandSpec& commandSpec(Command command) {
    for (const CommandSpec* c : kCommands) {
        if (c->command == command) return *c;
    }
    throw std::out_of_range("turnscope-cli has no such command");
}

int runCommand(const CliRequest& request, CliPlatform& platform) {
    const CommandSpec& command = commandSpec(request.command);
    // A spec without run gives kExitUsage.
    return command.run != nullptr ? command.run(request, platform) : kExitUsage;
}

}  // namespace ts::cli
