#include "cmdline/simulation.h"

#include <QCoreApplication>
#include <QDir>

#include "sim/sim_options.h"

#ifdef _WIN32
namespace ts::sim {
/// Pseudo-terminals are a POSIX facility: there is no simulated encoder to serve here.
class PtyHost {};
}  // namespace ts::sim
#else
#include "sim/pty_host.h"
#endif

namespace ts {

Simulation::Simulation() = default;

Simulation::~Simulation() {
    stop();
}

std::string Simulation::start(const std::vector<std::string>& options, std::string& error) {
    sim::SimOptionsResult parsed = sim::parseSimOptions(options);
    if (!parsed.ok()) {
        error = parsed.help      ? "--help is the program's own option"
                : parsed.version ? "--version is the program's own option"
                                 : parsed.error;
        return {};
    }
#ifdef _WIN32
    error = "the simulated encoder needs pseudo-terminals, which this system lacks";
    return {};
#else
    sim::SimConfig config = *parsed.config;
    // The search opens a fixed name: a link that follows the device when its cable is
    // pulled and plugged in again (the pseudo-terminal may then get another number).
    if (config.link.empty()) {
        config.link =
            QDir::temp().filePath(QStringLiteral("turnscope-sim-%1").arg(::getpid())).toStdString();
    }
    host_ = std::make_unique<sim::PtyHost>();
    if (!host_->start(config, &error)) {
        host_.reset();
        return {};
    }
    return config.link;
#endif
}

void Simulation::stop() {
#ifndef _WIN32
    if (host_) host_->stop();
#endif
    host_.reset();
}

}  // namespace ts
