#include "cli/commands.h"

#include "cli/exit_codes.h"

namespace ts::cli {

int runCommand(const CliRequest& request, CliPlatform& platform) {
    switch (request.command) {
        case Command::Ports:
            return runPorts(request, platform);
        case Command::Identify:
            return runIdentify(request, platform);
        case Command::Read:
            return runRead(request, platform);
        case Command::Zero:
        case Command::ZeroMultiturn:
        case Command::ResetFactory:
        case Command::ResetStatus:
            return runMaintenance(request, platform);
        case Command::SelfCal:
            return runSelfCal(request, platform);
        case Command::Record:
            return runRecord(request, platform);
        case Command::History:
            return runHistory(request, platform);
        case Command::Report:
            return runReport(request, platform);
        case Command::MountCheck:
            return runMountCheck(request, platform);
        case Command::Commission:
            return runCommission(request, platform);
    }
    return kExitUsage;
}

}  // namespace ts::cli
