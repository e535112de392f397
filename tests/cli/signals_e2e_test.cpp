// Termination signals at every moment of a command's life: SIGINT and SIGTERM to read,
// record, selfcal and zero at fixed points from the start of main, and at random ones, once
// and twice at once (as GNU timeout sends them), each checked by its exit code, its result
// and summary, and by the frames that reached the simulated encoder. Then the same under
// GNU timeout itself.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

extern char** environ;

namespace ts::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

/// Starts `program` with `args`, its standard output and error into files, standard input
/// from /dev/null, with the termination signals at their defaults and none blocked, as a
/// shell starts a program in the foreground.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const QString& out,
            const QString& err) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    const std::string outPath = out.toStdString();
    const std::string errPath = err.toStdString();
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return pid;
}

/// main() has begun: its first step blocks SIGINT and SIGTERM, which the kernel shows in the
/// process's signal mask. A signal that comes before main() meets the system's default
/// (or, under a shell that ignores it for background jobs, nothing at all).
bool mainStarted(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        return (mask & wanted) == wanted;
    }
    return false;
}

/// One program interrupted by `sig`, `delayMs` after its main() began.
struct SignalledRun {
    std::string command;
    std::vector<std::string> args;
    int sig = SIGINT;
    int delayMs = 0;
    bool twice = false;
    QString out, err, frameLog, recording;

    pid_t pid = -1;
    Clock::time_point started, mainAt, signalledAt, endedAt;
    bool mainSeen = false;
    bool signalled = false;
    bool ended = false;
    int status = 0;

    std::string name() const {
        std::string n = command + " " + (sig == SIGINT ? "SIGINT" : "SIGTERM") + " at " +
                        std::to_string(delayMs) + " ms" + (twice ? ", twice" : "");
        return n;
    }
};

/// What a run left: its exit code, output, messages and the frames the encoder received.
struct Left {
    int exit = -1;
    std::string out;
    std::string err;
    std::vector<std::string> frames;  ///< hexadecimal, "76" for "v"
    std::string describe() const {
        std::string d =
            "exit " + std::to_string(exit) + "\nout: " + out + "\nerr: " + err + "\nframes:";
        for (const std::string& f : frames) d += " [" + f + "]";
        return d;
    }
    bool has(const std::string& text) const { return err.find(text) != std::string::npos; }
    int programming(const std::string& except = "") const {
        int n = 0;
        for (const std::string& f : frames) {
            if (f.rfind("71 2E B4 58", 0) == 0 && (except.empty() || f != except)) ++n;
        }
        return n;
    }
    int count(const std::string& frame) const {
        return static_cast<int>(std::count(frames.begin(), frames.end(), frame));
    }
    bool onlyIdentification() const {
        return std::all_of(frames.begin(), frames.end(),
                           [](const std::string& f) { return f == "76"; });
    }
};

Left leftBy(const SignalledRun& r) {
    Left l;
    l.exit = WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -WTERMSIG(r.status);
    l.out = readAll(r.out);
    l.err = readAll(r.err);
    for (const std::string& line : linesOf(readAll(r.frameLog))) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) l.frames.push_back(line.substr(tab + 1));
    }
    return l;
}

/// An ending before the encoder was found: nothing, or only the search, reached the line.
void checkSearchEnding(const Left& l) {
    EXPECT_EQ(l.out, "");
    if (l.has("interrupted before the search for the encoder; nothing was sent")) {
        EXPECT_TRUE(l.frames.empty());
    } else {
        EXPECT_TRUE(l.has("interrupted during the search for the encoder"));
        EXPECT_TRUE(l.onlyIdentification());
    }
}

constexpr const char* kReadHeader =
    "time_ms,position_counts,position_deg,multiturn,error,status,status_flags,speed,"
    "temperature_c,signal_level,air_gap_um";

void checkRead(const SignalledRun&, const Left& l) {
    EXPECT_EQ(l.programming(), 0);
    const std::vector<std::string> out = linesOf(l.out);
    switch (l.exit) {
        case 3:
            return checkSearchEnding(l);
        case 4:
            EXPECT_EQ(out, std::vector<std::string>{kReadHeader});
            EXPECT_TRUE(l.has("turnscope-cli: 0 cycles in "));
            EXPECT_TRUE(l.has("interrupted before the first full poll cycle"));
            return;
        case 0: {
            ASSERT_GE(out.size(), 2u);
            EXPECT_EQ(out[0], kReadHeader);
            const std::size_t rows = out.size() - 1;
            EXPECT_TRUE(l.has("turnscope-cli: " + std::to_string(rows) +
                              (rows == 1 ? " cycle in " : " cycles in ")));
            return;
        }
        default:
            ADD_FAILURE() << "not a documented ending";
    }
}

void checkRecord(const SignalledRun& r, const Left& l) {
    const std::string unlock = "71 2E B4 58 96";
    EXPECT_EQ(l.programming(unlock), 0);
    const std::string file = r.recording.toStdString();
    const std::vector<std::string> out = linesOf(l.out);
    switch (l.exit) {
        case 3:
            EXPECT_FALSE(QFile::exists(r.recording));
            return checkSearchEnding(l);
        case 4:
            if (l.has("interrupted before the recording started")) {
                EXPECT_EQ(out, (std::vector<std::string>{"file,rows", ",0"}));
                EXPECT_FALSE(QFile::exists(r.recording));
                EXPECT_EQ(l.count("44"), 0);
            } else {
                EXPECT_TRUE(l.has("interrupted before the first debug frame was recorded"));
                EXPECT_EQ(out, (std::vector<std::string>{"file,rows", file + ",0"}));
                EXPECT_EQ(linesOf(readAll(r.recording)).size(), 1u);  // the header
            }
            return;
        case 0: {
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0], "file,rows");
            ASSERT_EQ(out[1].rfind(file + ",", 0), 0u);
            const long long rows = std::stoll(out[1].substr(file.size() + 1));
            EXPECT_GE(rows, 1);
            // Every row is in the file, and came from a frame the encoder was asked for.
            EXPECT_EQ(static_cast<long long>(linesOf(readAll(r.recording)).size()), rows + 1);
            EXPECT_GE(l.count("44"), rows);
            return;
        }
        default:
            ADD_FAILURE() << "not a documented ending";
    }
}

void checkSelfCal(const SignalledRun& r, const Left& l) {
    EXPECT_EQ(l.out, "");
    const std::string start = "71 2E B4 58 41";
    // The calibration's start frame comes 400 ms after the first poll at the earliest.
    if (r.delayMs <= 100) {
        EXPECT_EQ(l.count(start), 0);
    }
    switch (l.exit) {
        case 3:
            return checkSearchEnding(l);
        case 4:
            if (l.has("interrupted before the encoder was changed")) {
                EXPECT_EQ(l.programming(), 0);
            } else {
                EXPECT_TRUE(l.has("self-calibration interrupted; its result was not read"));
                EXPECT_LE(l.count(start), 1);
            }
            return;
        default:
            ADD_FAILURE() << "not a documented ending";
    }
}

void checkZero(const SignalledRun&, const Left& l) {
    // The sequence is all or nothing: offset 2, turns, offset, turns, store, turns.
    const int frames = l.programming();
    switch (l.exit) {
        case 3:
            return checkSearchEnding(l);
        case 4:
            EXPECT_EQ(l.out, "");
            if (l.has("interrupted before the encoder was changed")) {
                EXPECT_EQ(frames, 0);
            } else {
                EXPECT_TRUE(l.has("the sequence had begun and was finished first: 6 frames sent") ||
                            l.has("interrupted after the change was made"));
                EXPECT_EQ(frames, 6);
            }
            return;
        case 0:  // done before the signal came
            EXPECT_NE(l.out.find("From zero:"), std::string::npos);
            EXPECT_EQ(frames, 6);
            return;
        default:
            ADD_FAILURE() << "not a documented ending";
    }
}

TEST(CliSignals, ASignalAtAnyMomentEndsACommandAsDocumentedAndARepeatCountsOnce) {
    if (!QFile::exists(QStringLiteral("/proc/self/status"))) {
        GTEST_SKIP() << "no /proc to tell when main() begins";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> anyPoint(0, 1500);
    // Where a slow (sanitized, busy) build is searching or polling for the first time.
    std::uniform_int_distribution<int> early(100, 600);

    std::vector<SignalledRun> runs;
    const std::vector<std::string> commands{"read", "record", "selfcal", "zero"};
    for (const std::string& command : commands) {
        for (int sig : {SIGINT, SIGTERM}) {
            for (bool twice : {false, true}) {
                for (int delay : {0, 2, 5, 10, 30, 100, early(random), anyPoint(random)}) {
                    SignalledRun r;
                    r.command = command;
                    r.sig = sig;
                    r.delayMs = delay;
                    r.twice = twice;
                    const QString base =
                        QDir(dir.path())
                            .filePath(QString::number(runs.size()) + QStringLiteral("."));
                    r.out = base + QStringLiteral("out");
                    r.err = base + QStringLiteral("err");
                    r.frameLog = base + QStringLiteral("frames");
                    r.recording = base + QStringLiteral("csv");
                    // A busy machine's pauses between a frame's bytes count for nothing.
                    r.args = {
                        command,          "--simulate", "--rpm",       "0",
                        "--frame-gap-ms", "60000",      "--frame-log", r.frameLog.toStdString()};
                    if (command == "read") {
                        r.args.insert(r.args.end(), {"--seconds", "60", "--interval", "10"});
                    } else if (command == "record") {
                        r.args.insert(r.args.end(),
                                      {"--seconds", "60", "--interval", "10", "--format", "csv",
                                       "--out", r.recording.toStdString()});
                    } else if (command == "selfcal") {
                        r.args.insert(r.args.end(), {"--selfcal-ms", "never", "--timeout", "40"});
                    } else {
                        r.args.insert(r.args.end(), {"--position", "1000"});
                    }
                    runs.push_back(r);
                }
            }
        }
    }

    // A few at a time: each waits for its own moments, and the machine is busy meanwhile.
    constexpr int kAtOnce = 4;
    const auto kStartLimit = std::chrono::seconds(60);
    const auto kEndLimit = std::chrono::seconds(20);
    std::size_t next = 0;
    int running = 0;
    std::size_t ended = 0;
    while (ended < runs.size()) {
        while (running < kAtOnce && next < runs.size()) {
            SignalledRun& r = runs[next++];
            r.started = Clock::now();
            r.pid = spawn(TURNSCOPE_CLI, r.args, r.out, r.err);
            ASSERT_GT(r.pid, 0) << r.name();
            ++running;
        }
        const Clock::time_point now = Clock::now();
        for (SignalledRun& r : runs) {
            if (r.pid <= 0 || r.ended) continue;
            if (!r.mainSeen && mainStarted(r.pid)) {
                r.mainSeen = true;
                r.mainAt = now;
            }
            if (r.mainSeen && !r.signalled &&
                now >= r.mainAt + std::chrono::milliseconds(r.delayMs)) {
                ::kill(r.pid, r.sig);
                if (r.twice) ::kill(r.pid, r.sig);
                r.signalled = true;
                r.signalledAt = now;
            }
            if (::waitpid(r.pid, &r.status, WNOHANG) == r.pid) {
                r.ended = true;
                r.endedAt = now;
                --running;
                ++ended;
                continue;
            }
            const bool stuck =
                r.signalled ? now - r.signalledAt > kEndLimit : now - r.started > kStartLimit;
            if (stuck) ::kill(r.pid, SIGKILL);  // reaped above next time; the check fails
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    for (const SignalledRun& r : runs) {
        const Left l = leftBy(r);
        SCOPED_TRACE(r.name() + " (random seed " + std::to_string(seed) + ")\n" + l.describe());
        ASSERT_TRUE(r.mainSeen);
        ASSERT_TRUE(r.signalled);
        // Ended by itself, cleanly, and soon: never killed by the signal or its repeat.
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_LT(r.endedAt - r.signalledAt, kEndLimit);
        if (r.command == "read") checkRead(r, l);
        if (r.command == "record") checkRecord(r, l);
        if (r.command == "selfcal") checkSelfCal(r, l);
        if (r.command == "zero") checkZero(r, l);
    }
}

TEST(CliSignals, SignalsIgnoredWhenTheCommandStartedStayIgnoredAndSigtermStillEndsIt) {
    const QString nohup = QStandardPaths::findExecutable(QStringLiteral("nohup"));
    if (nohup.isEmpty()) GTEST_SKIP() << "no nohup here";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        int ignored;  ///< the signal whoever started it ignored, sent to it
        bool viaShell;
    };
    // nohup ignores SIGHUP and runs the command in its own place; a shell without job control
    // (sh -c) ignores SIGINT for a command it runs in the background.
    for (const Case& k : {Case{"under nohup, SIGHUP", SIGHUP, false},
                          Case{"a background job of sh -c, SIGINT", SIGINT, true}}) {
        SCOPED_TRACE(k.name);
        const QString base = QDir(dir.path()).filePath(QString::number(k.ignored));
        const QString out = base + ".out", err = base + ".err", file = base + ".csv";
        const QString pidFile = base + ".pid";
        const std::vector<std::string> record{
            TURNSCOPE_CLI, "record", "--simulate", "--rpm", "0",     "--seconds",       "60",
            "--interval",  "10",     "--format",   "csv",   "--out", file.toStdString()};
        pid_t started = -1;
        if (k.viaShell) {
            std::vector<std::string> args{
                "-c", "\"$0\" \"$@\" & echo $! > '" + pidFile.toStdString() + "'; wait"};
            args.insert(args.end(), record.begin(), record.end());
            started = spawn("/bin/sh", args, out, err);
        } else {
            started = spawn(nohup.toStdString(), record, out, err);
        }
        ASSERT_GT(started, 0);
        int status = 0;
        auto ended = [&] { return ::waitpid(started, &status, WNOHANG) == started; };
        auto linesInFile = [&] { return linesOf(readAll(file)).size(); };
        // Recording: the header and a few rows are in the file.
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
        bool gone = false;
        while (linesInFile() < 3 && !(gone = ended()) && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(gone) << readAll(err);
        ASSERT_GE(linesInFile(), 3u) << readAll(err);
        pid_t command = started;  // nohup runs it in its own place
        if (k.viaShell) command = std::stoi(readAll(pidFile));

        // The ignored signal changes nothing: rows keep coming long after it.
        ASSERT_EQ(::kill(command, k.ignored), 0);
        const std::size_t atSignal = linesInFile();
        while (linesInFile() < atSignal + 20 && !(gone = ended()) && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(gone) << "ended by a signal it was started to ignore\n" << readAll(err);
        ASSERT_GE(linesInFile(), atSignal + 20);

        // SIGTERM ends it cleanly, with its result.
        ASSERT_EQ(::kill(command, SIGTERM), 0);
        ASSERT_EQ(::waitpid(started, &status, 0), started);
        ASSERT_TRUE(WIFEXITED(status)) << readAll(err);
        EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(err);
        const std::vector<std::string> lines = linesOf(readAll(out));
        ASSERT_EQ(lines.size(), 2u) << readAll(out);
        const std::string prefix = file.toStdString() + ",";
        ASSERT_EQ(lines[1].rfind(prefix, 0), 0u);
        const std::size_t rows = std::stoull(lines[1].substr(prefix.size()));
        EXPECT_EQ(linesInFile(), rows + 1);
        EXPECT_GE(rows + 1, atSignal + 20);
    }
}

TEST(CliSignals, UnderGnuTimeoutARecordingEndsWithItsResultAndADocumentedCode) {
    const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    if (timeout.isEmpty()) GTEST_SKIP() << "no GNU timeout here";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // timeout sends SIGTERM to the program and then to its whole process group: twice at once.
    // Three seconds, so that even a busy machine has begun the program's main() by then (a
    // signal before it meets the system's default); --preserve-status passes on its code.
    struct Started {
        pid_t pid;
        QString out, err, file;
    };
    std::vector<Started> started;
    for (int i = 0; i < 3; ++i) {
        const QString base = QDir(dir.path()).filePath(QString::number(i) + QStringLiteral("."));
        Started s{-1, base + "out", base + "err", base + "csv"};
        s.pid = spawn(timeout.toStdString(),
                      {"--preserve-status", "3", TURNSCOPE_CLI, "record", "--simulate", "--rpm",
                       "0", "--seconds", "30", "--interval", "10", "--format", "csv", "--out",
                       s.file.toStdString()},
                      s.out, s.err);
        ASSERT_GT(s.pid, 0);
        started.push_back(s);
    }
    for (const Started& s : started) {
        int status = 0;
        ASSERT_EQ(::waitpid(s.pid, &status, 0), s.pid);
        const std::string out = readAll(s.out);
        const std::string err = readAll(s.err);
        SCOPED_TRACE("out: " + out + "\nerr: " + err);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        const std::vector<std::string> lines = linesOf(out);
        if (code == 0) {
            ASSERT_EQ(lines.size(), 2u);
            const std::string file = s.file.toStdString();
            ASSERT_EQ(lines[1].rfind(file + ",", 0), 0u);
            const long long rows = std::stoll(lines[1].substr(file.size() + 1));
            EXPECT_GE(rows, 1);
            EXPECT_EQ(static_cast<long long>(linesOf(readAll(s.file)).size()), rows + 1);
        } else {
            // A machine so busy that three seconds did not reach the first frame.
            EXPECT_TRUE(code == 3 || code == 4) << code;
            EXPECT_NE(err.find("interrupted"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace ts::cli
