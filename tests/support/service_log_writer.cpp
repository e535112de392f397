// A second program writing the service log, for the tests of writers in several processes.
//   service_log_writer PATH CHANGES TAG   writes CHANGES changes (an intent and its outcome
//                                         each) for the encoder with serial number TAG;
//                                         exit 0 when every line was written
//   service_log_writer PATH hold TAG      writes one intent, says "intent written" on
//                                         standard output, then waits to be killed
//   service_log_writer PATH lock -        takes the file's lock as every writer does, says
//                                         "locked" on standard output, then holds it until
//                                         killed
#include <QCoreApplication>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "session/service_log.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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
        std::fprintf(stderr, "usage: service_log_writer PATH CHANGES|hold|lock TAG\n");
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

    if (what == "lock") {
#ifdef _WIN32
        std::fprintf(stderr, "lock: POSIX only\n");
        return 2;
#else
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::minutes(2));
        return 3;  // not killed
#endif
    }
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
