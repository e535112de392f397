#pragma once

#include "cli/cli_options.h"
#include "cli/cli_platform.h"

namespace ts::cli {

/// Runs the command `request` names; returns the program's exit code (exit_codes.h).
int runCommand(const CliRequest& request, CliPlatform& platform);

// The commands, one file each.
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

}  // namespace ts::cli
