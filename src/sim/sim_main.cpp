// turnscope-sim: serves one simulated encoder on a pseudo-terminal until interrupted.

#include <signal.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <string>

#include "sim/pty_host.h"
#include "sim/sim_options.h"
#include "util/termination_signals.h"
#include "util/version.h"

namespace {

// Printed ahead of the per-option paragraphs from simOptionsHelp(), so it carries only the general
// behaviour and ends with the "Options:" heading.
constexpr const char* kUsage =
    "Usage: turnscope-sim [options]\n"
    "\n"
    "Serves one simulated Vemra-2 encoder on a pseudo-terminal and prints its device\n"
    "path on the first line of standard output. Open that path (or --link) as the\n"
    "serial port, 8N1, at the --baud rate. Runs until interrupted (Ctrl+C, SIGTERM);\n"
    "news of an unplugged or plugged-in cable goes to standard error, and so does a\n"
    "summary of what it answered when it stops.\n"
    "\n"
    "Options:\n";

}  // namespace

int main(int argc, char** argv) {
    // Help and version are checked before ok(), because a result that asks for either carries no
    // configuration.
    const ts::sim::SimOptionsResult options = ts::sim::parseSimOptions(argc, argv);
    if (options.help) {
        std::cout << kUsage << ts::sim::simOptionsHelp();
        return 0;
    }
    if (options.version) {
        std::cout << "turnscope-sim " << ts::kVersionText << '\n';
        return 0;
    }
    if (!options.ok()) {
        std::cerr << "turnscope-sim: " << options.error << "\nTry turnscope-sim --help.\n";
        // Exit status 2 marks refused options; a host that cannot start exits with 1 below.
        return 2;
    }

    // Block the stop signals before the serving thread exists, so that only sigtimedwait
    // below receives them; SIGINT and SIGHUP ignored by whoever started it stay ignored.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int sig : ts::terminationSignals()) sigaddset(&stopSignals, sig);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a pipe or socket that has no reader fails with EPIPE
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    ts::sim::PtyHost host;
    std::string error;
    if (!host.start(*options.config, &error)) {
        std::cerr << "turnscope-sim: " << error << '\n';
        return 1;
    }
    std::string path = host.devicePath();
    // std::endl flushes, so a program reading this pipe gets the device path at once rather than
    // when the buffer fills.
    std::cout << path << std::endl;
    if (!options.config->link.empty()) {
        std::cerr << "turnscope-sim: " << options.config->link << " -> " << path << '\n';
    }

    // Each 200 ms timeout of sigtimedwait returns -1 and lets the loop poll the device path, so a
    // cable change is reported within about that time; only a delivered stop signal (a positive
    // number) ends the loop.
    const timespec tick{0, 200'000'000};
    for (;;) {
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig > 0) break;
        const std::string now = host.devicePath();
        // An empty device path means the simulated cable is unplugged; any other change is a new
        // plug-in path.
        if (now != path) {
            std::cerr << "turnscope-sim: "
                      << (now.empty() ? "cable unplugged" : "plugged in at " + now) << '\n';
            path = now;
        }
    }

    const ts::sim::SimStats stats = host.stats();
    host.stop();
    std::uint64_t pollReplies = 0;
    // These letters are summed as poll replies, while 'v' (identification) and 'D' (debug frame)
    // are reported on their own.
    for (char letter : {'1', '3', 'd', 'j', 's', 't', 'a'}) pollReplies += stats.answered(letter);
    std::cerr << "turnscope-sim: stopped; " << stats.bytesReceived << " bytes received, "
              << stats.bytesSent << " sent, " << stats.answered('v') << " identifications, "
              << pollReplies << " poll replies, " << stats.answered('D')
              << " debug frames; line at " << stats.lineRate << " bit/s\n";
    return 0;
}
