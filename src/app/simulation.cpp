#include "app/simulation.h"

#include <unistd.h>

#include <QDir>

#include "sim/pty_host.h"
#include "sim/sim_options.h"

namespace ts {

Simulation::Simulation() = default;

Simulation::~Simulation() {
    stop();
}

std::string Simulation::start(const std::vector<std::string>& options, std::string& error) {
    sim::SimOptionsResult parsed = sim::parseSimOptions(options);
    if (!parsed.ok()) {
        error = parsed.help ? "--help is the program's own option" : parsed.error;
        return {};
    }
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
}

void Simulation::stop() {
    if (host_) host_->stop();
    host_.reset();
}

std::string simulationHelp() {
    return sim::simOptionsHelp();
}

}  // namespace ts
