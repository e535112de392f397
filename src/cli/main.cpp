// turnscope-cli: the encoder from a shell, a script or a production line.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QSerialPortInfo>
#include <cstdio>
#include <iostream>
#include <memory>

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

/// The application object: a QGuiApplication for `report` as a PDF, whose text needs
/// fonts, on the offscreen platform elsewhere than on Windows (this program never shows a
/// window and needs no display); QtCore's otherwise.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const ts::cli::ParsedCommandLine parsed = ts::cli::parseCommandLine(arguments);
    const bool pdf = parsed.error.empty() && !parsed.help && !parsed.version &&
                     parsed.request.command == ts::cli::Command::Report &&
                     !parsed.request.report.json;
    if (!pdf) return std::make_unique<QCoreApplication>(argc, argv);
#ifndef _WIN32
    // Windows draws fonts without a display, with the platform plugin the window ships.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Without a user session (cron, a service, a CI job) Qt notes that the system names no
    // runtime folder; the report needs none, and a script's standard error stays clean.
    static QtMessageHandler passOn = nullptr;
    passOn = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
                return;
            if (passOn != nullptr) {
                passOn(type, context, message);
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
            }
        });
    return std::make_unique<QGuiApplication>(argc, argv);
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
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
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
