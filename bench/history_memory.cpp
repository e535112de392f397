// Peak memory of `turnscope-cli history` over a large service log (scripts: none; run by hand).
//   history_memory [MEGABYTES [FOLDER]]
// Writes a service log of about MEGABYTES (default 1024) into FOLDER (default: a new folder in
// the system's temporary folder, removed afterwards): two programs changing two encoders for a
// long while, calibrations whose outcome comes many lines later, intents cut short, events,
// and now and then a clock a minute behind. Then runs `history` over it three times (every
// entry as JSON; one encoder's; a filter nothing passes) with the output thrown away, and
// prints each run's time and peak resident memory. Exits 1 when a run fails or stays above
// 50 MB; the figures are meant for an optimised build (a sanitizer's own memory counts too).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr long kLimitKb = 50 * 1024;

std::string timeText(long long ms) {
    // 2026-12-13T08:00:00.000Z plus `ms`.
    const std::time_t s = static_cast<std::time_t>(1797148800LL + ms / 1000);
    std::tm t{};
    gmtime_r(&s, &t);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms % 1000);
    return text;
}

std::string intent(const std::string& id, long long ms, const char* action, const char* serial) {
    return "{\"time\":\"" + timeText(ms) + "\",\"id\":\"" + id +
           "\",\"kind\":\"intent\",\"front_end\":\"cli\",\"host\":\"line3-bench\",\"user\":"
           "\"ana\",\"action\":\"" +
           action +
           "\",\"port\":\"/dev/ttyUSB0\",\"baud\":115200,\"encoder\":{\"part_number\":"
           "\"KR106BAA19M00000\",\"serial_number\":\"" +
           serial +
           "\",\"firmware\":\"2.9.1.300\"},\"inputs\":{},\"state\":{\"position_counts\":1000,"
           "\"multiturn\":0,\"status\":\"0x1000\",\"error\":false}}\n";
}

std::string outcome(const std::string& id, long long ms, const char* action) {
    return "{\"time\":\"" + timeText(ms) + "\",\"id\":\"" + id +
           "\",\"kind\":\"outcome\",\"action\":\"" + action +
           "\",\"result\":\"done\",\"after\":{\"frames_sent\":6,\"position_counts\":0,"
           "\"multiturn\":0,\"error\":false,\"status\":\"0x1000\"}}\n";
}

/// Writes the log; false when the file cannot be written.
bool writeLog(const std::string& path, long long bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::mt19937 random(2026);
    long long written = 0;
    long long ms = 0;
    long long n = 0;
    struct Open {
        std::string id;
        const char* action;
        long long due;
    };
    std::vector<Open> open;
    const char* serials[] = {"SIM001", "SIM002"};
    while (written < bytes) {
        ++n;
        ms += random() % 3000;
        const long long stamp = random() % 100 < 2 && ms > 60000 ? ms - 60000 : ms;
        std::string line;
        if (!open.empty() && open.front().due <= n) {
            line = outcome(open.front().id, stamp, open.front().action);
            open.erase(open.begin());
        } else if (random() % 100 < 80) {
            const std::string id = std::to_string(4000 + n % 7) + "-5c1e9a07-" + std::to_string(n);
            const bool calibration = random() % 100 < 3;
            const char* action = calibration ? "selfcal" : "zero";
            line = intent(id, stamp, action, serials[random() % 2]);
            if (random() % 1000 != 0) {  // now and then a program killed before its outcome
                open.push_back({id, action, n + (calibration ? 500 : 1)});
            }
        } else {
            line = intent("e" + std::to_string(n), stamp, "recording", serials[random() % 2]);
            line.replace(line.find("\"intent\""), 8, "\"event\"");
        }
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) {
            std::fclose(f);
            return false;
        }
        written += static_cast<long long>(line.size());
    }
    return std::fclose(f) == 0;
}

struct Run {
    int status = -1;
    long peakKb = 0;
    double seconds = 0;
};

Run history(const std::vector<std::string>& args) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    namespace fs = std::filesystem;
    const bool ownFolder = argc <= 2;
    const fs::path folder = ownFolder ? fs::temp_directory_path() /
                                            ("turnscope-history-bench-" + std::to_string(getpid()))
                                      : fs::path(argv[2]);
    fs::create_directories(folder);
    const std::string log = (folder / "service-log.jsonl").string();
    std::printf("writing %lld MB of service log to %s\n", megabytes, log.c_str());
    std::fflush(stdout);
    if (megabytes <= 0 || !writeLog(log, megabytes * 1024 * 1024)) {
        std::fprintf(stderr, "history_memory: cannot write %s\n", log.c_str());
        return 1;
    }
    struct Case {
        const char* name;
        std::vector<std::string> filter;
    };
    const Case cases[] = {{"every entry", {}},
                          {"one encoder", {"--serial", "SIM002"}},
                          {"nothing passes", {"--serial", "NOSUCH"}}};
    bool fine = true;
    for (const Case& k : cases) {
        std::vector<std::string> args = {TURNSCOPE_CLI, "history",  "--log",
                                         log,           "--format", "json"};
        args.insert(args.end(), k.filter.begin(), k.filter.end());
        const Run r = history(args);
        const bool ok = r.status == 0 && r.peakKb < kLimitKb;
        fine = fine && ok;
        std::printf("%-15s exit %d, %7.1f s, peak resident %6.1f MB%s\n", k.name, r.status,
                    r.seconds, static_cast<double>(r.peakKb) / 1024.0, ok ? "" : "  (over 50 MB)");
        std::fflush(stdout);
    }
    if (ownFolder) fs::remove_all(folder);
    return fine ? 0 : 1;
}
