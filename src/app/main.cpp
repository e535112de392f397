#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/exit_in_event_loop.h"
#include "app/main_window.h"
#include "app/message_box_prompter.h"
#include "app/quit_signals.h"
#include "cmdline/simulation.h"
#include "link/system_port_catalog.h"
#include "session/service_log.h"
#include "util/clock.h"
#include "util/parent_console.h"
#include "util/version.h"

int main(int argc, char** argv) {
    // A Windows GUI program prints --help, --version and errors to the console it was
    // started from, if any.
    ts::attachParentConsole();
    // --help and --version answer without a display: they are read before the window system
    // starts, which needs one.
    const ts::CommandLine asked =
        ts::helpOrVersion(std::vector<std::string>(argv + 1, argv + argc));
    if (asked.help || asked.version) {
        QCoreApplication core(argc, argv);
        if (asked.help) {
            std::printf("%s", ts::commandLineHelp().c_str());
        } else {
            std::printf("turnscope %s\n", ts::kVersionText);
        }
        return 0;
    }

    // The window system takes its own options (-platform, -style, ...) out of the arguments;
    // ours are read from what is left.
    ts::TurnscopeApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Turnscope"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ts::kVersionText));
    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments().mid(1)) args.push_back(a.toStdString());
    const ts::CommandLine cl = ts::parseCommandLine(args);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "turnscope: %s\n", cl.error.c_str());
        return 2;
    }
    ts::quitOnTerminationSignals();

    ts::SystemPortCatalog ports(cl.ports);
    ts::Simulation simulation;
    if (cl.simulate) {
        std::string error;
        const std::string path = simulation.start(cl.simArgs, error);
        if (path.empty()) {
            std::fprintf(stderr, "turnscope: simulated encoder: %s\n", error.c_str());
            return 2;
        }
        std::printf("Simulated encoder on %s\n", path.c_str());
        std::fflush(stdout);
        ports.addExtraPortFirst(path);
    }

    ts::SteadyClock clock;
    ts::MessageBoxPrompter prompter;
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    const std::string documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    ts::MainWindow form(ts::Platform{clock, prompter, ports, folder, ts::kVersionText, documents,
                                     ts::SessionRunner::Mode::Thread,
                                     ts::ServiceLog::defaultPath()});
    ts::mainWindow = &form;
    prompter.setParent(&form);
    app.reportError = [&prompter](const std::string& text) { prompter.error(text); };
    ts::detachParentConsole();
    form.show();
    int rc = 0;
    {
        // A lost display ends the program from inside the event loop: the session and the
        // simulated encoder stop first.
        const ts::ExitInEventLoop lostDisplay([&form, &simulation] {
            form.runner().stop(ts::MainWindow::kCloseLimitMs);
            simulation.stop();
        });
        rc = QApplication::exec();
    }
    app.reportError = nullptr;
    if (form.runner().abandoned()) {
        // The session's thread hangs in the serial driver: end without it, rather than
        // wait for it at the exit or tear down what it may still use.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
