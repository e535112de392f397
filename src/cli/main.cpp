// turnscope-cli: the encoder from a shell, a script or a production line.
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSerialPortInfo>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cmdline/simulation.h"
#include "link/system_port_catalog.h"
#include "session/service_log.h"
#include "util/clock.h"
#include "util/version.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

/// The device path of a port: a port named on the command line as given, a system port by
/// the path that opens it (/dev/ttyUSB0, COM3).
std::string devicePath(const ts::PortEntry& entry) {
    const QString path = QString::fromStdString(entry.path);
#ifdef _WIN32
    bool isNumber = false;
    path.toUInt(&isNumber);
    return isNumber ? "COM" + entry.path : entry.path;
#else
    if (path.startsWith(QLatin1Char('/'))) return entry.path;
    const QString location = QSerialPortInfo(path).systemLocation();
    return location.isEmpty() ? "/dev/" + entry.path : location.toStdString();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts (Qt's, the simulated encoder's): only the watcher below
    // receives the termination signals.
    ts::cli::blockTerminationSignals();
#ifdef _WIN32
    // Results and messages are UTF-8 (degrees, micrometres, file names): the console shows
    // them as such.
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("turnscope-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ts::kVersionText));

    const ts::cli::ParsedCommandLine parsed =
        ts::cli::parseCommandLine(QCoreApplication::arguments());
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "turnscope-cli: %s\n", parsed.error.c_str());
        return ts::cli::kExitUsage;
    }
    if (parsed.help) {
        std::printf("%s", ts::cli::helpText().c_str());
        return ts::cli::kExitOk;
    }
    if (parsed.version) {
        std::printf("turnscope-cli %s\n", ts::kVersionText);
        return ts::cli::kExitOk;
    }
    const ts::cli::CliRequest& request = parsed.request;

    ts::cli::Interruption interruption;
    const ts::cli::SignalWatcher watcher(interruption);

    // Ports named on the command line (or the simulated encoder) are all the search tries;
    // without them it tries the system's ports.
    const bool named = !request.encoder.ports.empty() || request.encoder.simulate;
    ts::SystemPortCatalog ports(request.encoder.ports, !named);
    ts::Simulation simulation;
    if (request.encoder.simulate) {
        std::string error;
        const std::string path = simulation.start(request.encoder.simArgs, error);
        if (path.empty()) {
            std::fprintf(stderr, "turnscope-cli: simulated encoder: %s\n", error.c_str());
            return ts::cli::kExitUsage;
        }
        ports.addExtraPortFirst(path);
    }

    ts::SteadyClock clock;
    ts::cli::CliPlatform platform{clock,
                                  ports,
                                  interruption,
                                  std::cout,
                                  std::cerr,
                                  stderrIsTerminal(),
                                  QDir::currentPath().toStdString(),
                                  QLocale::system().decimalPoint().toStdString(),
                                  devicePath,
                                  ts::ServiceLog::defaultPath()};
    return ts::cli::runCommand(request, platform);
}
