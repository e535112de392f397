#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/main_form.h"
#include "app/message_box_prompter.h"
#include "app/quit_signals.h"
#include "app/simulation.h"
#include "app/version.h"
#include "link/system_port_catalog.h"
#include "util/clock.h"
#include "util/parent_console.h"
#include "util/termination.h"

int main(int argc, char** argv) {
    ts::attachParentConsole();
    std::vector<std::string> args(argv + 1, argv + argc);
    const ts::CommandLine cl = ts::parseCommandLine(args);
    if (cl.help) {
        std::printf("%s\nSimulated encoder options (with --simulate):\n%s",
                    ts::commandLineHelp().c_str(), ts::simulationHelp().c_str());
        return 0;
    }
    if (cl.version) {
        std::printf("turnscope %s\n", ts::kVersionText);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "turnscope: %s\n", cl.error.c_str());
        return 2;
    }

    ts::TurnscopeApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Turnscope"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ts::kVersionText));
    ts::setTerminating(false);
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
    ts::TMainForm form(ts::Platform{clock, prompter, ports, folder, ts::kVersionText, documents});
    ts::MainForm = &form;
    prompter.setParent(&form);
    app.reportError = [&prompter](const std::string& text) { prompter.error(text); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { ts::setTerminating(true); });
    ts::detachParentConsole();
    form.show();
    const int rc = QApplication::exec();
    app.reportError = nullptr;
    return rc;
}
