// turnscope-cli as a user runs it: the program against turnscope-sim over a pseudo-terminal,
// with real time, in every output format, with every exit code and with interruptions.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "diagnostics/recording.h"

namespace ts::cli {
namespace {

/// What a run of turnscope-cli left.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

/// The simulated encoder as its own program, behind a link in a temporary folder.
class SimProgram {
  public:
    // `link` is the path at which the simulator creates its symbolic link to its pseudo-terminal.
    // The test programs open that path, not the device.
    explicit SimProgram(const QString& link) : link_(link) {}
    // Destroying a SimProgram stops the simulator, and its link goes with it. Resetting or
    // replacing the owning pointer is how the tests pull the cable.
    ~SimProgram() { stop(); }
    bool start(const QStringList& options) {
        // A busy machine's pauses between a frame's bytes count for nothing.
        process_.start(QStringLiteral(TURNSCOPE_SIM),
                       QStringList{"--link", link_, "--frame-gap-ms", "60000"} + options);
        // The first line on standard output is the device: the link is in place by then.
        if (!process_.waitForStarted(10000)) return false;
        // The readiness signal can arrive with only part of a line, so the loop waits until a
        // whole line is buffered. It gives up after a 10-second gap with no new data.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) return false;
        }
        // Trimmed, so the trailing newline is not part of the device path that device() hands out.
        device_ = QString::fromUtf8(process_.readLine()).trimmed();
        return true;
    }
    /// The pseudo-terminal's own path (/dev/pts/N), as it printed it.
    const QString& device() const { return device_; }
    /// Stops it (SIGTERM) and returns the debug frames it sent, from its summary.
    long long stopAndCountFrames() {
        // The summary is read only after the process has ended, so it is complete when the pattern
        // is matched.
        const QString summary = QString::fromStdString(stopAndSummarize());
        const auto m = QRegularExpression(QStringLiteral("(\\d+) debug frames")).match(summary);
        // -1 stands for "no count found", so a test's ASSERT_GT on the frames fails instead of
        // comparing against a wrong number.
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    /// Stops it (SIGTERM) and returns what it printed on standard error, its summary last.
    std::string stopAndSummarize() {
        // Stopping comes first, because the summary is written as the simulator ends. Reading
        // before stop() would miss it.
        stop();
        return process_.readAllStandardError().toStdString();
    }

  private:
    void stop() {
        // Does nothing once the process has ended, so stopAndSummarize followed by the destructor
        // stops it only once.
        if (process_.state() == QProcess::NotRunning) return;
        // terminate() sends SIGTERM on Unix. waitForFinished gives up after 10 seconds without
        // escalating to a kill.
        process_.terminate();
        process_.waitForFinished(10000);
    }
    QString link_;
    QString device_;
    QProcess process_;
};

struct CliProgram : ::testing::Test {
    QTemporaryDir dir;
    // The temporary folder is removed when the fixture goes away. The link's name holds a space,
    // so every test hands both programs a path with a space in it.
    QString link = QDir(dir.path()).filePath(QStringLiteral("the encoder"));
    // Empty until startSim. Tests reset it to make the encoder disappear while turnscope-cli is
    // running.
    std::unique_ptr<SimProgram> sim;
    // A copy taken per test. Tests edit it (locale, display variables) before starting
    // turnscope-cli, and start() hands it to each process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void startSim(QStringList options = {}) {
        // Assigning the new simulator destroys the previous one first, which stops it and removes
        // its link, so a second call puts a fresh, power-cycled unit behind the same link.
        sim = std::make_unique<SimProgram>(link);
        // These come after the caller's options, so every test that uses startSim gets a still
        // shaft at 1000 counts, which is why the reads expect 1000 and 0.6866 degrees.
        options << "--rpm"
                << "0"
                << "--position"
                << "1000";
        // A fatal assertion inside this helper ends only the helper; the calling test goes on with
        // the failure recorded.
        ASSERT_TRUE(sim->start(options));
    }
    QProcess* start(const QStringList& args, QProcess& p) {
        // The working folder is the temporary folder, so files written without --out (a
        // recording's default name) land where the test looks for them and are removed with it.
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TURNSCOPE_CLI), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        return &p;
    }
    // Waits up to `ms` milliseconds. Output is read after the end, so everything the program wrote
    // is collected even if nothing was read while it ran.
    static Outcome finish(QProcess& p, int ms = 60000) {
        EXPECT_TRUE(p.waitForFinished(ms));
        Outcome r;
        // A program killed by a signal or crashed gets -1, so a test expecting exit code 0 cannot
        // pass on a signal death.
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    Outcome run(const QStringList& args) {
        QProcess p;
        start(args, p);
        return finish(p);
    }
    /// `args` against the simulated encoder's link.
    Outcome onLink(QStringList args) {
        // The port goes last, after the command's own options. Callers pass the command and
        // options without a port.
        args << "--port" << link;
        return run(args);
    }
    /// What a program wrote so far.
    using Progress = std::function<bool(const std::string& out, const std::string& err)>;
    /// Runs `args` and interrupts the program with `sig` once `ready` holds for what it has
    /// written so far (or it has ended, or a minute has passed): a busy machine slows it down.
    Outcome interrupted(const QStringList& args, int sig, const Progress& ready) {
        QProcess p;
        start(args, p);
        std::string out;
        std::string err;
        // qWaitFor keeps the event loop running while it polls. Each poll drains both pipes and
        // accumulates the text, since readAll empties the process's buffers.
        const bool got = QTest::qWaitFor(
            [&] {
                out += p.readAllStandardOutput().toStdString();
                err += p.readAllStandardError().toStdString();
                // An ended program also stops the wait, so a program that quit early is not waited
                // on for the full minute.
                return ready(out, err) || p.state() == QProcess::NotRunning;
            },
            60000);
        // The signal below is sent even when this wait timed out or the program already ended;
        // finish then reports whatever happened.
        EXPECT_TRUE(got) << "the program never got that far: " << err;
        ::kill(static_cast<pid_t>(p.processId()), sig);
        // Whatever was written after the signal is appended to what the polling collected, so the
        // Outcome holds the program's whole output in order.
        Outcome r = finish(p, 30000);
        r.out = out + r.out;
        r.err = err + r.err;
        return r;
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::size_t from = 0;
        // A trailing newline yields no empty last element, because the loop stops when `from`
        // reaches the end. An empty text gives an empty vector. Example: "a\n\nb" gives {"a", "",
        // "b"}, and "a\nb\n" gives {"a", "b"}.
        while (from < text.size()) {
            const std::size_t end = text.find('\n', from);
            // When no newline is left, `end` is npos and `end - from` is huge, so substr takes the
            // rest of the text as the last line.
            out.push_back(text.substr(from, end - from));
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return out;
    }
    static QJsonObject object(const std::string& line) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        // A line that is not valid JSON records a failure. The returned object is then empty, so
        // later lookups see undefined values rather than crashing.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        return doc.object();
    }
    /// Checks a recording as the window's are checked; returns its rows, -1 when it fails.
    static long long checkedRows(const QString& name) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot open " << name.toStdString();
            return -1;
        }
        // The file is expected to end in CRLF. Splitting on '\n' then leaves an empty last piece,
        // which mid() drops.
        const QByteArray data = f.readAll();
        EXPECT_TRUE(data.endsWith("\r\n"));
        const QList<QByteArray> all = data.split('\n');
        long long rows = -1;
        for (const QByteArray& line : all.mid(0, all.size() - 1)) {
            EXPECT_TRUE(line.endsWith('\r'));
            // 75 separators means 76 fields on every line, the header included.
            EXPECT_EQ(line.count(';'), 75) << line.toStdString();
            // `rows` starts at -1 so that the header brings it to 0. Example: a header and 12 data
            // lines gives 12. A file with no lines at all returns -1, as does one that cannot be
            // opened.
            if (rows < 0) {
                EXPECT_EQ(line.chopped(1).toStdString(), diagnostics::recordingHeader());
            }
            ++rows;
        }
        return rows;
    }
};

TEST_F(CliProgram, IdentifyInEveryFormat) {
    // The simulator answers only at 256000 bit/s. The first identify passes no --baud, so it must
    // find the rate by itself and report 256000.
    startSim({"--baud", "256000"});
    const Outcome json = onLink({"identify", "--format", "json"});
    ASSERT_EQ(json.exit, 0) << json.err;
    const std::vector<std::string> out = lines(json.out);
    ASSERT_EQ(out.size(), 1u) << json.out;
    const QJsonObject id = object(out[0]);
    // Ten keys, the same ten columns the CSV header below lists.
    EXPECT_EQ(id.keys().size(), 10);
    EXPECT_EQ(id.value("port").toString(), link);
    EXPECT_EQ(id.value("baud").toInt(), 256000);
    EXPECT_EQ(id.value("part_number").toString(), QStringLiteral("KR106BAA19M00000"));
    EXPECT_EQ(id.value("serial_number").toString(), QStringLiteral("SIM001"));
    EXPECT_EQ(id.value("firmware").toString(), QStringLiteral("2.9.1.300"));
    EXPECT_EQ(id.value("resolution_bits").toInt(), 19);
    // 524288 is 2^19, matching resolution_bits 19.
    EXPECT_EQ(id.value("counts_per_revolution").toInt(), 524288);
    EXPECT_TRUE(id.value("multiturn").toBool());
    EXPECT_EQ(id.value("code_length").toInt(), 8);
    EXPECT_DOUBLE_EQ(id.value("ring_diameter").toDouble(), 57.3);

    // Here the rate is fixed with --baud, and the output must be exactly the header and one data
    // row.
    const Outcome csv = onLink({"identify", "--format", "csv", "--baud", "256000"});
    ASSERT_EQ(csv.exit, 0) << csv.err;
    EXPECT_EQ(lines(csv.out),
              (std::vector<std::string>{"port,baud,part_number,serial_number,firmware,"
                                        "resolution_bits,counts_per_revolution,multiturn,"
                                        "code_length,ring_diameter",
                                        link.toStdString() + ",256000,KR106BAA19M00000,SIM001,"
                                                             "2.9.1.300,19,524288,true,8,57.3"}));

    const Outcome text = onLink({"identify"});
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("Firmware:              2.9.1.300\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Multiturn:             yes\n"), std::string::npos) << text.out;
    // An identify that succeeds in text form writes nothing to standard error.
    EXPECT_EQ(text.err, "");
}

TEST_F(CliProgram, ReadInEveryFormat) {
    startSim();
    const Outcome csv = onLink({"read", "--count", "3", "--interval", "20"});
    ASSERT_EQ(csv.exit, 0) << csv.err;
    const std::vector<std::string> rows = lines(csv.out);
    // Three cycles give one header line plus three rows.
    ASSERT_EQ(rows.size(), 4u) << csv.out;
    EXPECT_EQ(rows[0],
              "time_ms,position_counts,position_deg,multiturn,error,status,status_flags,speed,"
              "temperature_c,signal_level,air_gap_um");
    long long last = -1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const QStringList f = QString::fromStdString(rows[i]).split(',');
        ASSERT_EQ(f.size(), 11) << rows[i];
        // The time column must rise strictly from row to row. `last` starts at -1, so a first time
        // of 0 still passes.
        EXPECT_GT(f[0].toLongLong(), last);
        last = f[0].toLongLong();
        // With the shaft still, every row after the time is identical. The degrees are 1000 × 360
        // / 524288 = 0.68664, printed as 0.6866.
        EXPECT_EQ(f.mid(1).join(','),
                  QStringLiteral("1000,0.6866,0,false,0x1000,Sensor Init,0,35,2000,203.6"));
    }
    // The run's summary goes to standard error, so standard output holds only the table.
    EXPECT_NE(csv.err.find("turnscope-cli: 3 cycles in "), std::string::npos) << csv.err;
    EXPECT_NE(csv.err.find(" 0 time-outs, 0 reconnections"), std::string::npos) << csv.err;

    const Outcome json = onLink({"read", "--count", "2", "--format", "json"});
    ASSERT_EQ(json.exit, 0) << json.err;
    const std::vector<std::string> objects = lines(json.out);
    ASSERT_EQ(objects.size(), 2u);
    for (const std::string& line : objects) {
        const QJsonObject o = object(line);
        // Twelve keys here against the eleven CSV columns.
        EXPECT_EQ(o.keys().size(), 12);  // the columns of CSV, and the encoder's serial number
        EXPECT_EQ(o.value("serial_number").toString(), QStringLiteral("SIM001"));
        EXPECT_EQ(o.value("position_counts").toInt(), 1000);
        EXPECT_EQ(o.value("status").toString(), QStringLiteral("0x1000"));
        EXPECT_EQ(o.value("status_flags").toString(), QStringLiteral("Sensor Init"));
        EXPECT_FALSE(o.value("error").toBool());
    }

    const Outcome text = onLink({"read", "--seconds", "1", "--format", "text"});
    ASSERT_EQ(text.exit, 0) << text.err;
    const std::vector<std::string> table = lines(text.out);
    ASSERT_GE(table.size(), 2u);
    // rfind(prefix, 0) == 0 is a starts-with test on the heading row of the text table.
    EXPECT_EQ(table[0].rfind("time_ms  position_counts  position_deg", 0), 0u) << table[0];
}

TEST_F(CliProgram, PortsListsWhatASearchTries) {
    const QString other = QDir(dir.path()).filePath(QStringLiteral("ttyOther"));
    // No simulator is started, so neither path exists. Both are still listed with the tag "given",
    // each on its own line in the order given.
    const Outcome text = run({"ports", "--port", link, "--port", other});
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_EQ(text.out, link.toStdString() + "  given\n" + other.toStdString() + "  given\n");
    const Outcome json = run({"ports", "--port", link, "--format", "json"});
    EXPECT_EQ(object(lines(json.out).at(0)).value("path").toString(), link);
    const Outcome csv = run({"ports", "--port", link, "--format", "csv"});
    EXPECT_EQ(csv.out, "path,tag\n" + link.toStdString() + ",given\n");
}

/// The position, turns and status a maintenance command printed, in any format.
std::map<std::string, std::string> reported(const std::string& format, const std::string& out) {
    std::map<std::string, std::string> r;
    const std::vector<std::string> ls = CliProgram::lines(out);
    // The three branches put the values under the same keys, so the caller compares "counts",
    // "turns" and "status" whatever the format.
    if (format == "json") {
        const QJsonObject o = CliProgram::object(ls.at(0));
        // JSON numbers are turned into decimal text so they compare equal to what the CSV and text
        // branches extract.
        r["counts"] = std::to_string(o.value("position_counts").toInt());
        r["turns"] = std::to_string(o.value("multiturn").toInt());
        r["status"] = o.value("status").toString().toStdString();
    } else if (format == "csv") {
        const QStringList keys = QString::fromStdString(ls.at(0)).split(',');
        const QStringList values = QString::fromStdString(ls.at(1)).split(',');
        // Stops at the shorter of the two rows, so a short data row leaves its missing columns out
        // of the map instead of failing.
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
            r[keys[i].toStdString()] = values[i].toStdString();
        }
        // CSV already has a "status" column. Only position and turns need renaming to the shared
        // keys.
        r["counts"] = r["position_counts"];
        r["turns"] = r["multiturn"];
    } else {
        // "Label:   value unit": the first word of the value.
        for (const std::string& line : ls) {
            const std::size_t colon = line.find(':');
            // When there is no colon, `colon + 1` wraps from npos to 0. The search is then
            // harmless, and the check below skips the line.
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            if (colon == std::string::npos || value == std::string::npos) continue;
            const std::string label = line.substr(0, colon);
            // With no space after the value, find returns npos and the length wraps, so substr
            // takes the rest of the line. For "Position:   1000 counts" the word is "1000".
            const std::string word = line.substr(value, line.find(' ', value) - value);
            if (label == "Position") r["counts"] = word;
            if (label == "Multiturn") r["turns"] = word;
            if (label == "Status") r["status"] = word;
        }
    }
    return r;
}

TEST_F(CliProgram, MaintenanceCommandsPrintWhatTheEncoderReportsAfterwardsInEveryFormat) {
    startSim({"--turns", "3"});
    struct Step {
        const char* command;
        const char* counts;
        const char* turns;
        const char* status;
        const char* err;
    };
    // From 1000 counts and 3 turns, with the start-up bit (Sensor Init) in the persistent
    // status; the factory settings bring all of it back for the next round.
    const Step steps[] = {
        {"zero-multiturn", "1000", "0", "0x1000", ""},
        {"zero", "0", "0", "0x1000", ""},
        {"reset-status", "0", "0", "0x0000", ""},
        {"reset-factory", "1000", "3", "0x1000",
         "turnscope-cli: Reset finished. It is recommended to power-cycle the encoder.\n"},
    };
    // One simulator serves all twelve runs, so the order of the steps matters. Each step's
    // expected values follow from the step before, and the factory reset closes every round so
    // that the next format starts again from 1000 counts and 3 turns.
    for (const char* format : {"text", "csv", "json"}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.command) + " --format " + format);
            const Outcome r = onLink({step.command, "--format", format});
            // A fatal assertion ends the whole test. The steps after a failed one would start from
            // a state the table no longer describes.
            ASSERT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.err, step.err);
            const auto values = reported(format, r.out);
            EXPECT_EQ(values.at("counts"), step.counts) << r.out;
            EXPECT_EQ(values.at("turns"), step.turns) << r.out;
            EXPECT_EQ(values.at("status"), step.status) << r.out;
        }
    }
}

TEST_F(CliProgram, SelfCalibrationReportsItsProgressAndResult) {
    // The simulated calibration takes 1.5 s and reports a ring eccentricity of 100 µm back.
    startSim({"--selfcal-ms", "1500", "--eccentricity", "100"});
    const Outcome json = onLink({"selfcal", "--timeout", "5", "--format", "json"});
    ASSERT_EQ(json.exit, 0) << json.err;
    const QJsonObject r = object(lines(json.out).at(0));
    EXPECT_TRUE(r.value("successful").toBool());
    // This first run is counter 1. The text run below, on the same simulator, must report counter
    // 2.
    EXPECT_EQ(r.value("counter").toInt(), 1);
    EXPECT_EQ(r.value("eccentricity_um").toInt(), 100);
    // An empty flags string is what a successful calibration reports here.
    EXPECT_EQ(r.value("flags").toString(), QString());
    EXPECT_DOUBLE_EQ(r.value("accuracy_before_deg").toDouble(), 0.215);  // 100 um on 57.3 mm
    // Not a terminal: a line for each second.
    EXPECT_NE(json.err.find("self-calibration: 1 s of 5.0 s\n"), std::string::npos) << json.err;

    const Outcome text = onLink({"selfcal", "--arc", "200"});
    ASSERT_EQ(text.exit, 0) << text.err;
    // The second calibration of this encoder, one label and value a line.
    const std::vector<std::string> result = lines(text.out);
    // Ten lines of "Label: value". The indices below pick the counter (first), the eccentricity
    // (fifth) and the serial number (last).
    ASSERT_EQ(result.size(), 10u) << text.out;
    EXPECT_EQ(result[9].rfind("Encoder s/n:", 0), 0u);
    EXPECT_EQ(result[9].substr(result[9].size() - 7), " SIM001");
    EXPECT_EQ(result[0].rfind("Counter:", 0), 0u);
    EXPECT_EQ(result[0].substr(result[0].size() - 2), " 2");
    EXPECT_EQ(result[4].rfind("Ring eccentricity:", 0), 0u);
    // Eight bytes, because µ takes two bytes in UTF-8: space, "100", space, µ, m.
    EXPECT_EQ(result[4].substr(result[4].size() - 8), " 100 \u00B5m");
}

TEST_F(CliProgram, RecordingIsTheWindowsFormatWithARowForEveryFrameSent) {
    startSim();
    const QString out = QDir(dir.path()).filePath(QStringLiteral("line 3.csv"));
    // The output name holds a space, so a path with a space must reach the recording unchanged.
    const Outcome given = onLink({"record", "--seconds", "1.5", "--out", out, "--interval", "20"});
    ASSERT_EQ(given.exit, 0) << given.err;
    // Stopping the simulator gives the number of frames it sent, which must equal the recording's
    // data rows.
    const long long frames = sim->stopAndCountFrames();
    ASSERT_GT(frames, 10);
    EXPECT_EQ(checkedRows(out), frames);
    // The text summary is three fixed lines: the file, the rows and the serial number.
    EXPECT_EQ(given.out, "File:        " + out.toStdString() + "\nRows:        " +
                             std::to_string(frames) + "\nEncoder s/n: SIM001\n");

    // Without --out: the window's name, in the working folder.
    startSim();
    const Outcome named = onLink({"record", "--seconds", "1", "--format", "json"});
    ASSERT_EQ(named.exit, 0) << named.err;
    const long long more = sim->stopAndCountFrames();
    // Only one recording may have the default "TEST_*.csv" name. The first recording used an
    // explicit name, so it does not match.
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("TEST_*.csv")});
    ASSERT_EQ(files.size(), 1);
    // The default name is built from the part and serial numbers. The prefix is checked up to the
    // next character, a "2", and no further.
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("TEST_KR106BAA19M00000_SIM001_2")));
    const QJsonObject r = object(lines(named.out).at(0));
    EXPECT_EQ(r.value("file").toString(), QDir(dir.path()).filePath(files[0]));
    EXPECT_EQ(r.value("rows").toInteger(), more);
    EXPECT_EQ(checkedRows(QDir(dir.path()).filePath(files[0])), more);
}

TEST_F(CliProgram, EveryExitCode) {
    struct Case {
        const char* name;
        // Cases with no simulator run against a missing port or fail earlier, on the options.
        QStringList sim;  ///< empty: no simulator
        QStringList args;
        int exit;
        const char* message;
    };
    const QString nowhere = QDir(dir.path()).filePath(QStringLiteral("nothing here"));
    const Case cases[] = {
        {"done", {"--baud", "921600"}, {"identify", "--port", link}, 0, ""},
        {"zero refused", {"--error"}, {"zero", "--port", link}, 1, "refused"},
        {"calibration with nothing to correct",
         {"--selfcal-ms", "300", "--selfcal-flags", "0x20"},
         {"selfcal", "--port", link},
         1,
         "No correction necessary"},
        {"unknown option", {}, {"identify", "--colour"}, 2, "Unknown option 'colour'"},
        {"out of range", {}, {"selfcal", "--arc", "90"}, 2, "--arc expects"},
        {"no encoder", {}, {"identify", "--port", nowhere}, 3, "no encoder found"},
        {"not at the rate fixed",
         {},
         {"identify", "--port", link, "--baud", "500000"},
         3,
         "no encoder found"},
        {"cable pulled while reading",
         {"--fault", "unplugged", "--fault-after-ms", "1500"},
         {"read", "--port", link, "--seconds", "20"},
         4,
         "the connection to the encoder was lost"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A case with no simulator options leaves `sim` empty, because each case ends by resetting
        // it.
        if (!k.sim.isEmpty()) startSim(k.sim);
        const Outcome r = run(k.args);
        EXPECT_EQ(r.exit, k.exit) << r.err;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        // Usage errors (code 2) print nothing on standard output and exactly one line on standard
        // error.
        if (k.exit == 2) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        }
        // Stops this case's simulator so the next case starts without one, or with a fresh one.
        sim.reset();
    }
}

TEST_F(CliProgram, OnlyTheEncoderExpectedIsActedOn) {
    // Another serial number: identified, and nothing but "v" ever reaches it.
    startSim();
    // The simulator's serial is SIM001, so the expectation fails. Exit code 5 belongs to this
    // refusal.
    const Outcome other = onLink({"zero", "--expect-serial", "SIM777"});
    EXPECT_EQ(other.exit, 5) << other.err;
    EXPECT_NE(other.err.find("not s/n SIM777; nothing was sent to it"), std::string::npos)
        << other.err;
    EXPECT_EQ(other.out, "");
    const std::string summary = sim->stopAndSummarize();
    // One byte received and one identification show that only the identify request reached the
    // encoder: no poll and no zero command.
    EXPECT_NE(summary.find("stopped; 1 bytes received"), std::string::npos) << summary;
    EXPECT_NE(summary.find(" 1 identifications, 0 poll replies"), std::string::npos) << summary;

    // The one expected: the zero is made, and a noisy still shaft's residual is printed.
    startSim({"--position-noise", "2"});
    const Outcome zero = onLink({"zero", "--expect-serial", "SIM001", "--expect-part",
                                 "KR106BAA19M00000", "--format", "json"});
    EXPECT_EQ(zero.exit, 0) << zero.err;
    const QJsonObject r = object(lines(zero.out).at(0));
    EXPECT_EQ(r.value("serial_number").toString(), QStringLiteral("SIM001"));
    ASSERT_TRUE(r.contains("residual_counts")) << zero.out;
    EXPECT_LE(std::abs(r.value("residual_counts").toInt()), 4) << zero.out;
    // The same zero in text form prints a "From zero:" line.
    const Outcome text = onLink({"zero"});
    EXPECT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("From zero:"), std::string::npos) << text.out;
}

TEST_F(CliProgram, AReadEndsWhenAReplugBringsAnotherEncoder) {
    // The search tries two ports; the encoder is on the first. Then another unit comes up on
    // the second, and the first goes away.
    startSim();
    // The second path has no device yet when the read starts, so the read's search first finds the
    // encoder on `link`.
    const QString second = QDir(dir.path()).filePath(QStringLiteral("the other encoder"));
    QProcess p;
    start({"read", "--port", link, "--port", second, "--interval", "20", "--format", "json"}, p);
    // At least one row has been printed before the swap, so the check that every row is SIM001 is
    // not empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.canReadLine(); }, 20000));
    SimProgram other(second);
    // Started with options given directly, not through startSim, so it gets the serial SIM002 and
    // a still shaft but no fixed position.
    ASSERT_TRUE(other.start({"--serial", "SIM002", "--rpm", "0"}));
    // The first encoder disappears only after the other one is up, so the read's search finds
    // SIM002 and ends with code 4.
    sim.reset();
    const Outcome r = finish(p, 30000);
    EXPECT_EQ(r.exit, 4) << r.err;
    EXPECT_NE(r.err.find("the encoder found again is s/n SIM002"), std::string::npos) << r.err;
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows) {
        // Rows from before the swap all carry SIM001. No row from the other unit is printed.
        EXPECT_EQ(object(row).value("serial_number").toString(), QStringLiteral("SIM001")) << row;
    }
}

TEST_F(CliProgram, ASearchThatFindsNothingNamesTheCauseForThePort) {
    const QString nowhere = QDir(dir.path()).filePath(QStringLiteral("nothing here"));
    const QString plain = QDir(dir.path()).filePath(QStringLiteral("notes.txt"));
    QFile notes(plain);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // An empty regular file that exists, for the "regular file" case.
    notes.close();
    struct Case {
        const char* name;
        // An empty port means the case runs against the simulator's link, which startSim creates
        // just before the run.
        QString port;            ///< empty: the simulated encoder's link
        QStringList simOptions;  ///< of the simulated encoder on the link
        QStringList more;
        std::string cause;
    };
    const Case cases[] = {
        {"no such device", nowhere, {}, {}, "no such device"},
        {"a directory", dir.path(), {}, {}, "not a serial device (a directory)"},
        {"a regular file", plain, {}, {}, "not a serial device (a regular file)"},
        {"a device that is no terminal",
         QStringLiteral("/dev/null"),
         {},
         {},
         "not a serial device (not a terminal)"},
        {"no answer at the rate fixed", {}, {}, {"--baud", "921600"}, "no answer at 921600 bit/s"},
        {"no answer at any rate", {}, {"--fault", "silent"}, {}, "no answer at any rate"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.port.isEmpty()) startSim(k.simOptions);
        const QString port = k.port.isEmpty() ? link : k.port;
        const Outcome r = run(QStringList{"identify", "--port", port} + k.more);
        EXPECT_EQ(r.exit, 3) << r.err;
        // Both lines must appear: the overall failure naming the port, and a line giving that
        // port's cause.
        EXPECT_NE(r.err.find("turnscope-cli: no encoder found on " + port.toStdString()),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("turnscope-cli: " + port.toStdString() + ": " + k.cause + "\n"),
                  std::string::npos)
            << r.err;
        // Removes this case's simulator, or does nothing when the case had none.
        sim.reset();
    }

    // In use: another program holds the port.
    startSim();
    QProcess holder;
    // The holder keeps the link's device open while reading, so the identify below finds the port
    // in use.
    start({"read", "--port", link, "--interval", "20"}, holder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.canReadLine(); }, 20000));
    const Outcome busy = onLink({"identify"});
    EXPECT_EQ(busy.exit, 3) << busy.err;
    EXPECT_NE(busy.err.find(": in use by another program\n"), std::string::npos) << busy.err;
    // The holder is stopped before the permission check, so the next refusal comes from the
    // device's modes or account, not from the port being held.
    holder.terminate();
    finish(holder);

    // Permission denied: the device is not this account's to open. Root may open anything,
    // so then the program runs as nobody; otherwise the device's modes say no.
    const QString device = sim->device();
    ASSERT_FALSE(device.isEmpty());
    QProcess denied;
    const bool root = ::geteuid() == 0;
    if (root) {
        denied.setChildProcessModifier([] {
            // The child drops to group and user 65534 before turnscope-cli starts. If either call
            // fails, the child exits with 99, which the skip check below recognizes.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        });
    } else {
        // Clears every permission bit on the device, so a non-root account cannot open it.
        ASSERT_TRUE(QFile::setPermissions(device, QFileDevice::Permissions{}));
    }
    start({"identify", "--port", device}, denied);
    const Outcome refused = finish(denied);
    // The modes are restored before any skip or check, so the simulator's device is usable again
    // afterwards.
    if (!root) QFile::setPermissions(device, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // These exit values mean the program could not be run as the other account, so the test skips
    // instead of judging the message.
    if (refused.exit == 99 || refused.exit == -1 || refused.exit == 126) {
        GTEST_SKIP() << "cannot run the program as another account here: " << refused.err;
    }
    EXPECT_EQ(refused.exit, 3) << refused.err;
    EXPECT_NE(refused.err.find("turnscope-cli: " + device.toStdString() + ": permission denied: "),
              std::string::npos)
        << refused.err;
    // The message must include a remedy, the command for adding the user to the dialout group.
    EXPECT_NE(refused.err.find("sudo adduser $USER dialout"), std::string::npos) << refused.err;
}

/// The time_ms column of read's CSV rows.
std::vector<long long> rowTimes(const std::string& out) {
    std::vector<long long> times;
    for (const std::string& row : CliProgram::lines(out)) {
        // Skips the header line and blank lines. The time is the text before the first comma.
        if (row.empty() || row.rfind("time_ms", 0) == 0) continue;
        times.push_back(std::stoll(row.substr(0, row.find(','))));
    }
    return times;
}

TEST_F(CliProgram, AReadRidesOutAReplugOfTheSameUnitWithinItsReconnectWait) {
    // The cable is pulled for two seconds (the device goes away with its link), then the same
    // unit comes back, power-cycled, on a new pseudo-terminal behind the same link.
    startSim();
    QProcess p;
    // A 5-second reconnect wait, longer than the 2-second gap below, so the read must survive the
    // replug.
    start({"read", "--port", link, "--interval", "20", "--reconnect-wait", "5"}, p);
    std::string out;
    std::string err;
    auto collect = [&] {
        out += p.readAllStandardOutput().toStdString();
        err += p.readAllStandardError().toStdString();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            collect();
            return rowTimes(out).size() >= 3;
        },
        20000))
        << err;
    // The link goes away with the simulator. The read sees the device vanish and starts waiting
    // for it to come back.
    sim.reset();
    QTest::qWait(2000);
    // A new simulator process on the same link, with the same serial, stands for the same unit
    // after a power cycle.
    startSim();
    // Rows go on: three more after the gap.
    const bool more = QTest::qWaitFor(
        [&] {
            collect();
            const std::vector<long long> t = rowTimes(out);
            // `i + 3 < t.size()` means the row that ends a gap of 2 s or more has three rows after
            // it. Example: with ten times and the gap before t[6], t[7] to t[9] follow.
            for (std::size_t i = 1; i + 3 < t.size(); ++i) {
                if (t[i] - t[i - 1] >= 2000) return true;
            }
            return p.state() == QProcess::NotRunning;
        },
        30000);
    EXPECT_TRUE(more) << err;
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    Outcome r = finish(p, 30000);
    r.out = out + r.out;
    r.err = err + r.err;
    // A read ended by SIGINT after a successful reconnection exits with 0.
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("the connection to the encoder was lost; looking for s/n SIM001"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" found again after "), std::string::npos) << r.err;
    // The end-of-run summary counts the one reconnection.
    EXPECT_NE(r.err.find(", 1 reconnection\n"), std::string::npos) << r.err;
    // The rows keep their times: the gap is in them.
    const std::vector<long long> times = rowTimes(r.out);
    long long gap = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        // Times keep rising across the replug. The clock does not restart with the new device.
        EXPECT_GT(times[i], times[i - 1]);
        gap = std::max(gap, times[i] - times[i - 1]);
    }
    // The largest step between rows covers the 2-second outage.
    EXPECT_GE(gap, 2000);
}

TEST_F(CliProgram, AReconnectWaitEndsAtAnotherUnitAndWhenItRunsOut) {
    // Another unit behind the same link: the read ends there, as without the wait.
    startSim();
    QProcess p;
    start({"read", "--port", link, "--interval", "20", "--reconnect-wait", "5", "--format", "json"},
          p);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.canReadLine(); }, 20000));
    // The first unit goes away, and a different serial comes up behind the same link.
    sim.reset();
    SimProgram other(link);
    ASSERT_TRUE(other.start({"--serial", "SIM002", "--rpm", "0"}));
    const Outcome swapped = finish(p, 30000);
    // Exit code 4, as with no reconnect wait: a reconnect only accepts the same serial number.
    EXPECT_EQ(swapped.exit, 4) << swapped.err;
    EXPECT_NE(swapped.err.find("the encoder found again is s/n SIM002"), std::string::npos)
        << swapped.err;
    for (const std::string& row : lines(swapped.out)) {
        EXPECT_EQ(object(row).value("serial_number").toString(), QStringLiteral("SIM001"));
    }

    // The unit does not come back: the read ends once the wait has run out.
    startSim();
    QProcess q;
    start({"read", "--port", link, "--interval", "20", "--reconnect-wait", "1.5"}, q);
    ASSERT_TRUE(QTest::qWaitFor([&] { return q.canReadLine(); }, 20000));
    // Timing starts just before the simulator is stopped, so the time measured includes the whole
    // reconnect wait.
    QElapsedTimer lost;
    lost.start();
    sim.reset();
    const Outcome gone = finish(q, 30000);
    EXPECT_EQ(gone.exit, 4) << gone.err;
    // The read ends no sooner than its 1.5 s wait after the loss.
    EXPECT_GE(lost.elapsed(), 1500);
    EXPECT_NE(gone.err.find("turnscope-cli: the connection to the encoder was lost\n"),
              std::string::npos)
        << gone.err;
}

TEST_F(CliProgram, ARecordingRidesOutAReplugAndItsUnlocksAreInTheServiceLog) {
    const QString log = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    const QString csv = QDir(dir.path()).filePath(QStringLiteral("replug.csv"));
    startSim();
    QProcess p;
    start({"record", "--port", link, "--interval", "20", "--seconds", "60", "--reconnect-wait", "5",
           "--out", csv, "--log", log, "--format", "csv"},
          p);
    auto rows = [&] {
        // Counts the lines in the recording minus the header. Returns -1 while the file does not
        // exist yet.
        QFile f(csv);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') - 1 : -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() >= 5; }, 20000));
    sim.reset();
    // The device stays gone for 1.5 s, shorter than the 5 s wait, so the recording carries on
    // afterwards.
    QTest::qWait(1500);
    const long long before = rows();
    startSim();
    // Five more rows prove the recording resumed after the replug.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() >= before + 5; }, 30000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const Outcome r = finish(p, 30000);
    // Ending the recording with SIGTERM after the replug exits with 0.
    EXPECT_EQ(r.exit, 0) << r.err;
    const long long kept = checkedRows(csv);
    // The second line of the CSV summary is the file and its row count, which must equal the rows
    // found on disk.
    EXPECT_EQ(lines(r.out).at(1), csv.toStdString() + "," + std::to_string(kept));
    // The unlock after the replug is logged as the window's "Unlock" logs it.
    const Outcome history = run({"history", "--log", log, "--format", "csv"});
    // The service log holds an entry for the debug unlock made again after the replug, besides the
    // recording's own entry.
    EXPECT_NE(history.out.find(",debug-unlock,cli,"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find(",recording,cli,"), std::string::npos) << history.out;
}

TEST_F(CliProgram, TwoProgramsChangingTwoEncodersShareOneWholeLog) {
    // Two encoders, two programs at once, one log: a zero and a self-calibration each.
    const QString log = QDir(dir.path()).filePath(QStringLiteral("shared/service-log.jsonl"));
    startSim({"--selfcal-ms", "700"});
    const QString second = QDir(dir.path()).filePath(QStringLiteral("the other encoder"));
    SimProgram other(second);
    ASSERT_TRUE(other.start({"--serial", "SIM002", "--rpm", "0", "--selfcal-ms", "700"}));
    auto both = [&](const char* command) {
        QProcess a;
        QProcess b;
        // Both programs are started before either is waited for, so they run at the same time and
        // write to the one log together.
        start({command, "--port", link, "--log", log}, a);
        start({command, "--port", second, "--log", log}, b);
        const Outcome ra = finish(a);
        const Outcome rb = finish(b);
        EXPECT_EQ(ra.exit, 0) << command << ": " << ra.err;
        EXPECT_EQ(rb.exit, 0) << command << ": " << rb.err;
    };
    both("zero");
    both("selfcal");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // The log ends in a newline, so no entry was left half written.
    EXPECT_TRUE(contents.endsWith('\n'));
    int lineCount = 0;
    for (const QByteArray& line : contents.split('\n')) {
        if (line.isEmpty()) continue;
        ++lineCount;
        QJsonParseError error{};
        QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    // Eight lines: two programs times two commands, each writing an intent line and an outcome
    // line, each of them valid JSON on its own.
    EXPECT_EQ(lineCount, 8);

    // history lists each unit's changes with their results.
    const Outcome history =
        run({"history", "--log", log, "--serial", "SIM002", "--format", "json"});
    ASSERT_EQ(history.exit, 0) << history.err;
    const std::vector<std::string> rows = lines(history.out);
    // Filtered to SIM002, history shows that unit's two changes in order: the zero, then the
    // calibration.
    ASSERT_EQ(rows.size(), 2u) << history.out;
    EXPECT_EQ(object(rows[0]).value("action").toString(), QStringLiteral("zero"));
    EXPECT_EQ(object(rows[1]).value("action").toString(), QStringLiteral("selfcal"));
    for (const std::string& row : rows) {
        const QJsonObject o = object(row);
        EXPECT_EQ(o.value("serial_number").toString(), QStringLiteral("SIM002")) << row;
        EXPECT_EQ(o.value("result").toString(), QStringLiteral("done")) << row;
        EXPECT_EQ(o.value("front_end").toString(), QStringLiteral("cli")) << row;
    }
    // The outcome's "after" field is a JSON string holding the calibration's result.
    EXPECT_TRUE(
        object(rows[1]).value("after").toString().contains(QStringLiteral("\"successful\":true")))
        << rows[1];
}

TEST_F(CliProgram, TheLogHoldsWhatTheCommandsPrinted) {
    // read, then zero on a shaft at a position, then zero again on a shaft already at zero:
    // each intent holds what the command before printed, each outcome what the zero printed
    // after it (status, position, turns, error bit), with the start-up bit in the status.
    const QString log = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    // Started directly instead of through startSim, so the options are exactly these, with the
    // shaft at 1000 counts and 2 turns.
    sim = std::make_unique<SimProgram>(link);
    ASSERT_TRUE(sim->start({"--rpm", "0", "--position", "1000", "--turns", "2"}));
    auto printed = [&](const QStringList& args) {
        // Every run writes to the log, but only the two zeros leave lines in it. The log ends up
        // with four lines.
        const Outcome r = onLink(QStringList(args) << "--format"
                                                   << "json"
                                                   << "--log" << log);
        EXPECT_EQ(r.exit, 0) << r.err;
        const QJsonObject row = object(lines(r.out).at(0));
        // Keeps only the four fields the log's state and outcome are compared on.
        return QJsonObject{{"position_counts", row.value("position_counts")},
                           {"multiturn", row.value("multiturn")},
                           {"status", row.value("status")},
                           {"error", row.value("error")}};
    };
    const QJsonObject before = printed({"read", "--count", "1"});
    const QJsonObject first = printed({"zero"});
    const QJsonObject second = printed({"zero"});
    EXPECT_EQ(before.value("position_counts"), 1000);
    EXPECT_EQ(before.value("status"), "0x1000");
    EXPECT_EQ(first.value("position_counts"), 0);
    EXPECT_EQ(second.value("position_counts"), 0);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed() drops the final newline, so the split gives exactly the four entries and no empty
    // fifth piece.
    const QList<QByteArray> all = file.readAll().trimmed().split('\n');
    ASSERT_EQ(all.size(), 4);
    const QJsonObject intents[] = {object(all[0].toStdString()), object(all[2].toStdString())};
    const QJsonObject outcomes[] = {object(all[1].toStdString()), object(all[3].toStdString())};
    const QJsonObject shownBefore[] = {before, first};
    const QJsonObject shownAfter[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Each zero's intent holds what the command before it printed: the read for the first
        // zero, the first zero for the second.
        EXPECT_EQ(intents[i].value("state").toObject(), shownBefore[i]);
        QJsonObject after = outcomes[i].value("after").toObject();
        // Besides what was shown: the frames, and the encoder's own count the zero took.
        EXPECT_EQ(after.take("frames_sent"), 6);
        // take() removes the two extra fields, so the comparison below sees only what the command
        // printed.
        EXPECT_TRUE(after.take("zero_taken_at_raw_counts").isDouble());
        EXPECT_EQ(after, shownAfter[i]);
    }
}

TEST_F(CliProgram, AProgramKilledInTheMiddleOfAChangeLeavesItsIntent) {
    const QString log = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    // The calibration never finishes on its own, so the program is still in the middle of the
    // change when it is killed.
    startSim({"--selfcal-ms", "never"});
    QProcess p;
    start({"selfcal", "--port", link, "--log", log, "--timeout", "20"}, p);
    // Once the intent is on the disk (the calibration runs), the program dies at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(log).size() > 0; }, 20000));
    // A short pause after the intent appears, so the calibration is running when the kill arrives.
    QTest::qWait(300);
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the program leaves no outcome line, and the entry is reported
    // as "no outcome recorded".
    p.waitForFinished(10000);
    const Outcome history = run({"history", "--log", log, "--format", "json"});
    ASSERT_EQ(history.exit, 0) << history.err;
    const std::vector<std::string> rows = lines(history.out);
    ASSERT_EQ(rows.size(), 1u) << history.out;
    EXPECT_EQ(object(rows[0]).value("action").toString(), QStringLiteral("selfcal"));
    // The intent alone stands for the change in history.
    EXPECT_EQ(object(rows[0]).value("result").toString(), QStringLiteral("no outcome recorded"));
}

TEST_F(CliProgram, TheBuiltInSimulatedEncoder) {
    const Outcome id = run({"identify", "--simulate", "--baud", "921600", "--part-number",
                            "KR108ABC21S0000\"", "--serial", "A\\B", "--format", "json"});
    ASSERT_EQ(id.exit, 0) << id.err;
    const QJsonObject o = object(lines(id.out).at(0));
    EXPECT_EQ(o.value("baud").toInt(), 921600);
    EXPECT_EQ(o.value("part_number").toString(), QStringLiteral("KR108ABC21S0000\""));
    // The three-character serial comes back padded with three spaces to six characters.
    EXPECT_EQ(o.value("serial_number").toString(), QStringLiteral("A\\B   "));
    EXPECT_FALSE(o.value("multiturn").toBool());
    EXPECT_DOUBLE_EQ(o.value("ring_diameter").toDouble(), 109.096);

    // A zero against the built-in simulator, shaft still at 777 counts.
    const Outcome zero = run({"zero", "--simulate", "--rpm", "0", "--position", "777"});
    EXPECT_EQ(zero.exit, 0) << zero.err;
}

TEST_F(CliProgram, InterruptionsEndCleanly) {
    startSim({"--selfcal-ms", "never"});
    const QString out = QDir(dir.path()).filePath(QStringLiteral("cut.csv"));
    // Interrupted once the file has more than 10 rows.
    const Outcome rec =
        interrupted({"record", "--port", link, "--seconds", "60", "--out", out, "--format", "csv",
                     "--interval", "10"},
                    SIGINT, [&](const std::string&, const std::string&) {
                        QFile file(out);
                        // More than eleven newlines means the header plus more than ten rows.
                        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') > 11;
                    });
    EXPECT_EQ(rec.exit, 0) << rec.err;
    const long long frames = sim->stopAndCountFrames();
    ASSERT_GT(frames, 10);
    // Even after SIGINT, every frame the simulator sent is a row in the file.
    EXPECT_EQ(checkedRows(out), frames);
    // The CSV summary's second line names the file and the same row count.
    EXPECT_EQ(lines(rec.out).at(1), out.toStdString() + "," + std::to_string(frames));

    // This simulator serves both the interrupted calibration and the interrupted read below.
    startSim({"--selfcal-ms", "never"});
    // Interrupted once the self-calibration shows its progress.
    const Outcome cal = interrupted({"selfcal", "--port", link, "--timeout", "20"}, SIGINT,
                                    [](const std::string&, const std::string& err) {
                                        return err.find("self-calibration: ") != std::string::npos;
                                    });
    // An interrupted calibration exits with 4 and prints no result.
    EXPECT_EQ(cal.exit, 4);
    EXPECT_NE(cal.err.find("self-calibration interrupted"), std::string::npos) << cal.err;
    EXPECT_EQ(cal.out, "");

    // Interrupted after two cycles, under the heading.
    const Outcome read = interrupted({"read", "--port", link}, SIGTERM,
                                     [](const std::string& out, const std::string&) {
                                         // Three newlines means the heading plus two rows.
                                         return std::count(out.begin(), out.end(), '\n') >= 3;
                                     });
    EXPECT_EQ(read.exit, 0) << read.err;
    // SIGTERM during a read exits with 0 and keeps the rows printed, with the run's summary on
    // standard error.
    EXPECT_GE(lines(read.out).size(), 2u);
    EXPECT_NE(read.err.find(" cycles in "), std::string::npos) << read.err;

    // The reader goes away: the read ends by itself, and cleanly.
    QProcess pipeline;
    pipeline.setProcessEnvironment(env);
    pipeline.start(
        QStringLiteral("bash"),
        {"-c", R"("$1" read --port "$2" --interval 10 | head -n 3; exit "${PIPESTATUS[0]}")",
         "bash", QStringLiteral(TURNSCOPE_CLI), link});
    const Outcome closed = finish(pipeline, 10000);
    EXPECT_EQ(closed.exit, 0) << closed.err;
    // head passes exactly three lines: the heading and two rows.
    EXPECT_EQ(lines(closed.out).size(), 3u) << closed.out;
    // The program notices the closed output, says so, and still exits with 0.
    EXPECT_NE(closed.err.find("the output was closed"), std::string::npos) << closed.err;
}

TEST_F(CliProgram, MachineFormatsKeepTheDotWhateverTheLocale) {
    startSim();
    // Only this test's environment changes. Programs started afterwards get the German locale,
    // with its comma decimal separator.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const Outcome csv = onLink({"read", "--count", "1"});
    ASSERT_EQ(csv.exit, 0) << csv.err;
    // CSV keeps a dot: 0.6866 degrees and an air gap of 203.6, the last column.
    EXPECT_NE(csv.out.find(",0.6866,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",203.6\n"), std::string::npos) << csv.out;
    const Outcome json = onLink({"identify", "--format", "json"});
    EXPECT_NE(json.out.find("\"ring_diameter\":57.3}"), std::string::npos) << json.out;
    // Text is for people: their separator.
    const Outcome text = onLink({"identify"});
    // In text the same 57.3 mm is shown with the locale's comma.
    EXPECT_NE(text.out.find("Ring diameter:         57,3 mm"), std::string::npos) << text.out;
}

TEST_F(CliProgram, NeedsNoDisplayAndLinksNoWidgets) {
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With no display or platform variable, the program must still start and run commands.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out, std::string("turnscope-cli ") + TURNSCOPE_VERSION + "\n");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
    const Outcome id = run({"identify", "--simulate"});
    EXPECT_EQ(id.exit, 0) << id.err;

    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TURNSCOPE_CLI)});
    // When ldd is missing or fails, the link check is skipped. The run checks above have already
    // been made.
    if (!ldd.waitForFinished(10000) || ldd.exitCode() != 0) GTEST_SKIP() << "no ldd here";
    const QString libs = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(libs.contains(QStringLiteral("libQt6Core")));
    EXPECT_TRUE(libs.contains(QStringLiteral("libQt6SerialPort")));
    // None of the graphical Qt libraries may be linked.
    for (const char* lib : {"libQt6Gui", "libQt6Widgets", "libQt6Charts", "libQt6OpenGL"}) {
        EXPECT_FALSE(libs.contains(QString::fromLatin1(lib))) << lib;
    }
}

}  // namespace
}  // namespace ts::cli
