// A second program writing the service log, for the tests of writers in several processes.
//   service_log_writer PATH CHANGES TAG   writes CHANGES changes (an intent and its outcome
//                                         each) for the encoder with serial number TAG;
//                                         exit 0 when every line was written
//   service_log_writer PATH hold TAG      writes one intent, says "intent written" on
//                                         standard output, then waits to be killed
#include <QCoreApplication>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "session/service_log.h"

namespace {

using namespace ts::servicelog;

Intent intentFor(const std::string& tag, int k) {
    Intent intent;
    intent.action = static_cast<Action>(k % 5);
    intent.inputs = QJsonObject{{QStringLiteral("k"), k}};
    intent.port = "/dev/ttyUSB" + tag;
    intent.baud = 115200;
    // Text that would break a line or the file's structure if it were not escaped.
    intent.encoder = {"KR\"},\n{" + tag, tag, "2.9.1.300"};
    intent.state.known = true;
    intent.state.singleTurn = k;
    return intent;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: service_log_writer PATH CHANGES|hold TAG\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string what = argv[2];
    const std::string tag = argv[3];
    // Two writers in this process as well: intents through one, outcomes through the other.
    ts::ServiceLog intents(path, "cli");
    ts::ServiceLog outcomes(path, "window");
    std::string id;
    std::string error;

    if (what == "hold") {
        if (!intents.writeIntent(intentFor(tag, 0), id, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("intent written %s\n", id.c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::minutes(2));
        return 3;  // not killed
    }

    const int changes = std::stoi(what);
    for (int k = 0; k < changes; ++k) {
        const Intent intent = intentFor(tag, k);
        Outcome outcome;
        outcome.action = intent.action;
        outcome.after = QJsonObject{{QStringLiteral("k"), k}};
        if (!intents.writeIntent(intent, id, error) || !outcomes.writeOutcome(id, outcome, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
