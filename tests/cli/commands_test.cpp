// The commands' own code against the simulated encoder's device model on a fake line, with
// fake time: the frames on the line, their order and pauses, the output and the exit codes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "diagnostics/recording.h"
#include "protocol/decode.h"
#include "protocol/frames.h"
#include "sim/device_model.h"
#include "support/fakes.h"
#include "support/file_size_limit.h"
#include "support/sequences.h"
#include "support/sim_responder.h"

namespace ts::cli {
namespace {

using namespace ts::protocol;
using test::FakeLine;

// Each test gets a fresh fixture: a fake clock, a fake port catalog, an interruption flag,
// captured standard output and error, and a temporary folder for the files commands write. Tests
// that run several cases share one fixture, so before each case they reset the catalog and the
// streams they check.
struct CliCommands : ::testing::Test {
    // Fake time, started at tick 100000. The line, the device model and the commands all read this
    // clock, so pauses are measured in its ticks and no test waits in real time.
    test::FakeClock clock{100000};
    test::FakeCatalog catalog;
    // The flag the commands check for a stop request. Tests trigger it from onCommand to stop a
    // command at a chosen frame.
    Interruption interruption;
    // Everything the command prints for its result lands here; json() parses it and several tests
    // compare it exactly.
    std::ostringstream out;
    std::ostringstream err;
    QTemporaryDir dir;
    // Replaced on each addEncoder. A test that must keep the previous model alive while its line
    // still answers moves it out first.
    std::unique_ptr<sim::DeviceModel> model;
    // The line of the most recently added encoder. Its commands and byte log record everything
    // written to it.
    std::shared_ptr<FakeLine> line;
    /// Sees every command the line receives, before the encoder answers it.
    std::function<void(const ByteString&)> onCommand;

    // Defaults to firmware 2.9, the version most tests expect. Cases that vary the firmware pass
    // another major and minor.
    static sim::SimConfig encoder(int major = 2, int minor = 9) {
        return ts::test::stillEncoderAt300(major, minor);
    }
    void addEncoder(const sim::SimConfig& cfg) {
        // A new FakeLine for each encoder, so commands and log hold only what this encoder
        // received.
        line = std::make_shared<FakeLine>(clock);
        // The entry is a path and a tag separated by two spaces, the same form the ports command
        // prints. Calling addEncoder again without resetting the catalog appends a second ttyUSB0
        // entry.
        catalog.list.push_back("ttyUSB0  fake");
        // Each open of ttyUSB0 gets a new SharedLine over the same FakeLine. One line therefore
        // keeps its whole history across searches and reopenings. The lambda holds its own shared
        // pointer to that line.
        catalog.lines["ttyUSB0"] = [l = line] { return std::make_unique<test::SharedLine>(l); };
        // The model's time starts at the clock's current tick, so a model added in the middle of a
        // run does not count the ticks already elapsed as its own.
        model = std::make_unique<sim::DeviceModel>(cfg, clock.tickCount());
        test::attachModel(*line, *model, clock);
        // The model's answer is copied before the responder is replaced. Calling line->responder
        // inside the new responder would call itself.
        auto answer = line->responder;
        // Captures this rather than the current onCommand. A test may therefore set or clear
        // onCommand after adding the encoder, even from inside onCommand itself.
        line->responder = [this, answer](const ByteString& command) {
            // Runs before the answer. A trigger fired here is seen by the command while it waits
            // for the reply to that very command.
            if (onCommand) onCommand(command);
            return answer(command);
        };
    }
    // Runs one command line as the program would, with the fixture's clock, catalog, interruption
    // and streams, and returns the exit code. The program name goes first because parseCommandLine
    // expects it ahead of the arguments.
    int run(const std::vector<std::string>& args) {
        QStringList list{QStringLiteral("turnscope-cli")};
        for (const std::string& a : args) list << QString::fromStdString(a);
        const ParsedCommandLine parsed = parseCommandLine(list);
        // A parse error fails the test but does not stop it; the request is still run.
        EXPECT_EQ(parsed.error, "");
        CliPlatform platform{
            clock, catalog, interruption, out, err, false, dir.path().toStdString()};
        return runCommand(parsed.request, platform);
    }
    /// `n` commands from the first one equal to `first`.
    std::vector<ByteString> commandsFrom(const ByteString& first, std::size_t n) const {
        const auto& all = line->commands;
        const auto it = std::find(all.begin(), all.end(), first);
        // If fewer than n commands follow, the result is empty. This includes the case where first
        // was never sent, since it is then end. A comparison with an expected list then fails
        // instead of reading past the end.
        if (static_cast<std::size_t>(all.end() - it) < n) return {};
        // The copy starts with first itself and holds n commands.
        return {it, it + static_cast<std::ptrdiff_t>(n)};
    }
    /// Milliseconds from the last byte of each of `n` commands from the `from`-th to the
    /// first byte of the next.
    std::vector<std::uint32_t> gapsAfter(std::size_t from, std::size_t n) const {
        std::vector<std::uint32_t> gaps;
        // The log holds one entry per byte written, each with its time. The running byte total is
        // the index just past the last command counted.
        std::size_t byte = 0;
        // Skips the bytes of every command before from.
        for (std::size_t k = 0; k < from; ++k) byte += line->commands[k].size();
        for (std::size_t k = from; k < from + n; ++k) {
            byte += line->commands[k].size();
            // After adding command k, byte indexes the first byte of command k+1 and byte−1 the
            // last byte of k. Example: sizes 1, 3, 1 with from 1 and n 1 give byte 1, then 4, and
            // the gap is log[4].at − log[3].at. Command from+n must exist, because log has no
            // entry past the last byte.
            gaps.push_back(line->log[byte].at - line->log[byte - 1].at);
        }
        return gaps;
    }
    // Returns commands.size() when the command was never sent. An ordering check against a missing
    // command then fails rather than crashes.
    std::size_t indexOf(const ByteString& command) const {
        const auto& all = line->commands;
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), command) - all.begin());
    }
    // Counts only exact matches of the whole frame.
    std::size_t count(const ByteString& command) const {
        return static_cast<std::size_t>(
            std::count(line->commands.begin(), line->commands.end(), command));
    }
    // Parses all of standard output as one JSON object. Output that is not a single object gives
    // an empty object, so every value check after it fails.
    QJsonObject json() const {
        return QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
    }
};

TEST_F(CliCommands, ZeroSendsTheWindowsEightStepsWithTheirPausesAndReadsZero) {
    // The encoder adds each offset it is sent: after the first (2) it reads 300.
    sim::SimConfig cfg = encoder();
    // The expected frames are the ones recorded for this start position, so startPosition and
    // setZeroHereCommandsAt302 must change together.
    cfg.startPosition = 302;
    addEncoder(cfg);
    EXPECT_EQ(run({"zero", "--interval", "10"}), kExitOk) << err.str();
    // The same frames, in the same order, as the window's "Set zero here".
    const std::vector<ByteString> expected = test::setZeroHereCommandsAt302();
    // Comparison starts at the first offset frame. The search's identify and the poll before the
    // sequence are not part of it.
    EXPECT_EQ(commandsFrom(zeroOffsetFrame(2), expected.size()), expected);
    // n is one less than the sequence length, so only the pauses between the sequence's own frames
    // are measured, not the one after its last frame.
    for (std::uint32_t gap : gapsAfter(indexOf(zeroOffsetFrame(2)), expected.size() - 1)) {
        EXPECT_GE(gap, 101u);  // 1 ms after the frame or the reply's arrival, then 100 ms
        EXPECT_LE(gap, 115u);
    }
    // Polled before (the error bit) and a whole cycle after, from its first command.
    EXPECT_LT(indexOf({'1'}), indexOf(zeroOffsetFrame(2)));
    // Points just past the last frame of the sequence.
    const auto after = line->commands.begin() +
                       static_cast<std::ptrdiff_t>(indexOf(zeroOffsetFrame(2)) + expected.size());
    // Asserted first so that building the vector below never runs past the end.
    ASSERT_GE(line->commands.end() - after, 7);
    EXPECT_EQ(std::vector<ByteString>(after, after + 7),
              (std::vector<ByteString>{{'1'}, {'3'}, {'d'}, {'j'}, {'s'}, {'t'}, {'a'}}));
    // Matched as a substring of the text output, so the spacing after the label is part of what is
    // checked.
    EXPECT_NE(out.str().find("Position:     0 counts"), std::string::npos) << out.str();
}

TEST_F(CliCommands, SelfCalFramesFollowTheFirmwareAsInTheWindow) {
    struct Case {
        int major, minor, timeout, arc;
        // Whether this firmware gets a timeout frame between the arc frame and the start.
        bool timeoutFrame;
    };
    // The cases fix which firmware takes a timeout frame: 2.9 and 2.12 do, 2.8 and 3.9 do not. Arc
    // and timeout differ per case, so a frame carrying the wrong value would not match.
    const Case cases[] = {{2, 9, 40, 360, true},
                          {2, 8, 40, 180, false},
                          {3, 9, 25, 200, false},
                          {2, 12, 5, 300, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.major) + "." + std::to_string(k.minor));
        // A new catalog for each case; otherwise addEncoder would append a second ttyUSB0 entry.
        catalog = test::FakeCatalog{};
        out.str("");
        sim::SimConfig cfg = encoder(k.major, k.minor);
        // The model needs 2000 ms to finish self-calibration, well within each case's timeout, so
        // every case ends finished.
        cfg.selfCalMs = 2000;
        addEncoder(cfg);
        EXPECT_EQ(run({"selfcal", "--arc", std::to_string(k.arc), "--timeout",
                       std::to_string(k.timeout), "--format", "json"}),
                  kExitOk)
            << err.str();
        // Any command longer than one byte counts as programming, since polls and status reads are
        // all single bytes.
        std::vector<ByteString> programming;
        for (const ByteString& c : line->commands) {
            if (c.size() > 1) programming.push_back(c);
        }
        // The arc is sent as 16 bits; the largest case, 360, fits.
        std::vector<ByteString> expected = {partialArcFrame(static_cast<std::uint16_t>(k.arc))};
        // The timeout is sent as 8 bits; the cases go up to 40.
        if (k.timeoutFrame) expected.push_back(timeoutFrame(static_cast<std::uint8_t>(k.timeout)));
        expected.push_back(startSelfCalFrame());
        EXPECT_EQ(programming, expected);
        // The reference status comes right before the start; nothing but status reads after.
        const std::size_t start = indexOf(startSelfCalFrame());
        // Requires the start frame to have been sent. If it was missing, indexOf would return size
        // and the command at start − 1 would be whatever was sent last.
        EXPECT_EQ(line->commands.at(start - 1), ByteString{'i'});
        // commands.size() − start counts the start frame and everything after it. Equality holds
        // only if the one 'i' before the start is the reference read and every command after the
        // start is 'i'. Example: …, i, start, i, i gives three 'i' and size − start = 3.
        EXPECT_EQ(count({'i'}), line->commands.size() - start);
        // Gaps after each command in a consecutive run of that length from the arc frame. With a
        // timeout frame these are arc, timeout and the reference 'i'; without one, arc and 'i'.
        for (std::uint32_t gap : gapsAfter(indexOf(expected.front()), expected.size())) {
            EXPECT_GE(gap, 101u);
            EXPECT_LE(gap, 115u);
        }
        const QJsonObject result = json();
        EXPECT_TRUE(result.value("finished").toBool());
        EXPECT_TRUE(result.value("successful").toBool());
        // Both values come from the model's self-calibration result and are the same for every
        // case.
        EXPECT_EQ(result.value("eccentricity_um").toInt(), 12);
        EXPECT_EQ(result.value("radial_shift_um").toInt(), -8);
    }
}

TEST_F(CliCommands, ExitCodesOfTheMaintenanceCommands) {
    struct Case {
        const char* name;
        std::function<void(sim::SimConfig&)> setUp;
        std::vector<std::string> args;
        int exit;
        ByteString notSent;   ///< a frame that must not go out
        std::string message;  ///< on standard error
    };
    const Case cases[] = {
        {"zero refused on an error",
         [](sim::SimConfig& c) { c.errorBit = true; },
         {"zero"},
         kExitFailed,
         zeroOffsetFrame(2),
         "refused"},
        {"zero losing its poll",
         [](sim::SimConfig& c) {
             // The model stops answering '3', a command of the poll cycle. The zero loses its
             // encoder before the save could go out.
             c.fault.mode = sim::FaultMode::Silent;
             c.fault.commands = "3";
         },
         {"zero"},
         kExitLost,
         saveFrame(),
         "lost"},
        {"zero on a turning shaft",
         [](sim::SimConfig& c) { c.speedRpm = 60; },
         {"zero"},
         kExitFailed,
         {},
         "not 0"},
        {"multiturn zero of a single-turn encoder",
         [](sim::SimConfig&) {},
         {"zero-multiturn"},
         kExitFailed,
         multiturnZeroFrame(),
         "single-turn"},
        {"multiturn zero",
         [](sim::SimConfig& c) {
             // Differs from the single-turn case only in part number and turn count, and the
             // command accepts it.
             c.partNumber = "KR106BAA18M00000";
             c.startTurns = 5;
         },
         {"zero-multiturn"},
         kExitOk,
         {},
         ""},
        {"status reset of old firmware",
         [](sim::SimConfig& c) { c.firmwareMinor = 8; },
         {"reset-status"},
         kExitFailed,
         persistentResetFrame(),
         "no persistent status"},
        {"status reset", [](sim::SimConfig&) {}, {"reset-status"}, kExitOk, {}, ""},
        {"factory reset",
         [](sim::SimConfig&) {},
         {"reset-factory"},
         kExitOk,
         {},
         "Reset finished. It is recommended to power-cycle the encoder."},
        {"no encoder at the rate fixed",
         [](sim::SimConfig& c) { c.baudRate = 921600; },
         {"reset-factory", "--baud", "115200"},
         kExitNotFound,
         factoryResetFrame(),
         "no encoder found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        catalog = test::FakeCatalog{};
        // Only err is reset, because no case checks standard output.
        err.str("");
        sim::SimConfig cfg = encoder();
        k.setUp(cfg);
        addEncoder(cfg);
        std::vector<std::string> args = k.args;
        // The interval goes after the command's own options.
        args.insert(args.end(), {"--interval", "10"});
        EXPECT_EQ(run(args), k.exit) << err.str();
        // An empty notSent skips this check.
        if (!k.notSent.empty()) {
            EXPECT_EQ(count(k.notSent), 0u);
        }
        // An empty message is found at position 0 of any string, so cases with "" check only the
        // exit code.
        EXPECT_NE(err.str().find(k.message), std::string::npos) << err.str();
    }
}

TEST_F(CliCommands, ExitCodesOfTheSelfCalibration) {
    struct Case {
        const char* name;
        std::function<void(sim::SimConfig&)> setUp;
        // Runs after the encoder is added and before the command, so it rigs this case's fresh
        // line or sets onCommand.
        std::function<void(CliCommands&)> during;
        int exit;
        std::string message;
    };
    const Case cases[] = {
        {"a status that never changes", [](sim::SimConfig& c) { c.selfCalMs.reset(); }, nullptr,
         kExitFailed, "changed nothing"},
        {"a flag",
         [](sim::SimConfig& c) {
             c.selfCalMs = 500;
             // With this flag in the model's final status, the command fails and names the flag in
             // the message expected below.
             c.selfCalFlags = 0x08;
         },
         nullptr, kExitFailed, "reports Calibration out of range"},
        {"no final status, the encoder still there",
         [](sim::SimConfig& c) {
             // The status never changes and 'i' goes silent after 1000 ms. The wait then ends
             // without a final status while the encoder is still found.
             c.selfCalMs.reset();
             c.fault.mode = sim::FaultMode::Silent;
             c.fault.commands = "i";
             c.fault.afterMs = 1000;
         },
         nullptr, kExitFailed, "did not report"},
        {"the cable pulled", [](sim::SimConfig&) {},
         [](CliCommands& t) {
             // Only the write of the start byte fails; every other byte still goes out, so the
             // loss comes exactly at the start.
             t.line->writeOk = [](std::size_t, std::uint8_t b) { return b != kCmdStartSelfCal; };
         },
         kExitLost, "lost"},
        {"interrupted", [](sim::SimConfig& c) { c.selfCalMs.reset(); },
         [](CliCommands& t) {
             // Captures the fixture by reference because its interruption is the one the platform
             // checks.
             t.onCommand = [&t](const ByteString& c) {
                 if (c == startSelfCalFrame()) t.interruption.trigger();
             };
         },
         kExitLost, "interrupted"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        catalog = test::FakeCatalog{};
        err.str("");
        // Cleared for each case because only the last case sets it. A leftover handler would
        // trigger the interruption in cases that follow.
        onCommand = nullptr;
        sim::SimConfig cfg = encoder();
        k.setUp(cfg);
        addEncoder(cfg);
        // After addEncoder, so it acts on this case's line.
        if (k.during) k.during(*this);
        EXPECT_EQ(run({"selfcal", "--timeout", "1"}), k.exit) << err.str();
        EXPECT_NE(err.str().find(k.message), std::string::npos) << err.str();
    }
    // Interrupted: the wait ended at once and no final status was read.
    EXPECT_EQ(line->commands.back(), ByteString{'i'});
    // At most the start frame and one status read after it.
    EXPECT_LE(line->commands.size() - indexOf(startSelfCalFrame()), 2u);
}

TEST_F(CliCommands, ReadPrintsWholeCyclesAndEndsWhenTheEncoderIsNotFoundAgain) {
    addEncoder(encoder());
    EXPECT_EQ(run({"read", "--count", "3", "--interval", "10"}), kExitOk) << err.str();
    std::istringstream rows(out.str());
    std::string header;
    std::getline(rows, header);
    EXPECT_EQ(header,
              "time_ms,position_counts,position_deg,multiturn,error,status,status_flags,speed,"
              "temperature_c,signal_level,air_gap_um");
    std::vector<std::string> lines;
    for (std::string l; std::getline(rows, l);) lines.push_back(l);
    // --count 3 yields exactly three data rows after the header.
    ASSERT_EQ(lines.size(), 3u);
    // 300 counts shown as 0.4120° fits 262144 counts a turn: 300 × 360 / 262144 ≈ 0.41199. The
    // leading time column is not matched.
    EXPECT_NE(lines[0].find(",300,0.4120,0,false,0x0000,,0,35,2000,"), std::string::npos)
        << lines[0];
    // The cycle summary goes to standard error, not into the CSV.
    EXPECT_NE(err.str().find("3 cycles in"), std::string::npos) << err.str();

    // The cable goes for good after a few polls: the search after it finds nothing.
    catalog = test::FakeCatalog{};
    out.str("");
    err.str("");
    addEncoder(encoder());
    int polls = 0;
    onCommand = [&](const ByteString& c) {
        // Counts single-byte commands other than 'v', the search's identify. At seven a cycle, as
        // in the zero test, the 20th poll falls in the third cycle (2 × 7 + 6), so two whole
        // cycles are reported.
        if (c.size() == 1 && c[0] != 'v' && ++polls == 20) {
            // Every later write fails, as with a pulled cable. Clearing lines leaves the next
            // search nothing to open.
            line->writeOk = [](std::size_t, std::uint8_t) { return false; };
            catalog.lines.clear();
        }
    };
    EXPECT_EQ(run({"read", "--interval", "10"}), kExitLost) << err.str();
    EXPECT_NE(err.str().find("Cable disconnected!"), std::string::npos) << err.str();
    // Only the cycles finished before the loss are counted.
    EXPECT_NE(err.str().find("2 cycles in"), std::string::npos) << err.str();
}

TEST_F(CliCommands, AnInterruptedRecordingKeepsARowForEveryFrame) {
    addEncoder(encoder());
    const std::string name = dir.filePath(QStringLiteral("out.csv")).toStdString();
    onCommand = [&](const ByteString& c) {
        // count already includes the 'D' being answered, so the trigger fires on the fifth. The
        // check below then proves no sixth was sent.
        if (c == ByteString{'D'} && count({'D'}) == 5) interruption.trigger();
    };
    EXPECT_EQ(run({"record", "--seconds", "60", "--out", name, "--interval", "10"}), kExitOk)
        << err.str();
    EXPECT_EQ(count({'D'}), 5u);
    // The whole output, compared exactly: file, row count and serial number.
    EXPECT_EQ(out.str(), "File:        " + name + "\nRows:        5\nEncoder s/n: SIM001\n");
    QFile file(QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Six CRLF line ends with five rows recorded.
    EXPECT_EQ(data.count("\r\n"), 6);
    EXPECT_TRUE(data.startsWith(QByteArray::fromStdString(diagnostics::recordingHeader())));
    // Unlocked before the first frame was asked for.
    EXPECT_LT(indexOf(debugUnlockFrame()), indexOf({'D'}));
}

TEST_F(CliCommands, ARecordingThatCannotBeWrittenSaysWhy) {
    addEncoder(encoder());
    // The folder does not exist, so the file cannot be created.
    const std::string name = dir.filePath(QStringLiteral("no such folder/out.csv")).toStdString();
    EXPECT_EQ(run({"record", "--seconds", "5", "--out", name}), kExitFailed);
    EXPECT_NE(err.str().find("turnscope-cli: error: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("no such folder/out.csv"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("the recording did not start"), std::string::npos) << err.str();
    // The failure is found before any frame is asked for.
    EXPECT_EQ(count({'D'}), 0u);
}

TEST_F(CliCommands, AnEncoderOtherThanTheOneExpectedIsIdentifiedAndLeftAlone) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
    };
    const Case cases[] = {
        {"another serial", {"reset-factory", "--expect-serial", "SIM002"}, kExitOtherEncoder},
        {"another part", {"zero", "--expect-part", "KR101BAA18X00000"}, kExitOtherEncoder},
        {"a read", {"read", "--count", "1", "--expect-serial", "SIM"}, kExitOtherEncoder},
        {"the one expected",
         {"reset-status", "--expect-serial", "SIM001", "--expect-part", "KR106BAA18X00000"},
         kExitOk},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        catalog = test::FakeCatalog{};
        err.str("");
        addEncoder(encoder());
        std::vector<std::string> args = k.args;
        args.insert(args.end(), {"--interval", "10"});
        EXPECT_EQ(run(args), k.exit) << err.str();
        if (k.exit == kExitOtherEncoder) {
            // Only the search's identify reached the line.
            EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
            EXPECT_NE(err.str().find("is s/n SIM001 (p/n KR106BAA18X00000), not "),
                      std::string::npos)
                << err.str();
            EXPECT_NE(err.str().find("nothing was sent to it"), std::string::npos);
        } else {
            // The one reset frame shows that the command went on after the match.
            EXPECT_EQ(count(persistentResetFrame()), 1u);
        }
    }
}

TEST_F(CliCommands, ZeroOnANoisyStillShaftJudgesItsResidual) {
    // A still shaft reads up to 2 counts either way, before the zero and after it; around
    // zero a reading of -1 is the last count of the turn (and of the turn before).
    struct Case {
        const char* part;
        std::uint32_t position;
    };
    // 262143 and 524287 are 2^18 − 1 and 2^19 − 1, the readings just below zero for turns of those
    // counts; 1 and 0 sit at or just above it.
    const Case cases[] = {{"KR106BAA18X00000", 302},    {"KR106BAA18X00000", 1},
                          {"KR106BAA18X00000", 262143}, {"KR106BAA19M00000", 302},
                          {"KR106BAA19M00000", 0},      {"KR106BAA19M00000", 524287}};
    for (const Case& k : cases) {
        // Three runs per case, each starting the noise at a different draw.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(k.part) + " at " + std::to_string(k.position));
            catalog = test::FakeCatalog{};
            out.str("");
            err.str("");
            sim::SimConfig cfg = encoder();
            cfg.partNumber = k.part;
            cfg.startPosition = k.position;
            cfg.positionNoise = 2;
            addEncoder(cfg);
            // Other draws of the noise: a few readings nobody asked for.
            for (int i = 0; i < run; ++i) model->feed(ByteString{'1'}, clock.tickCount());
            EXPECT_EQ(this->run({"zero", "--interval", "10", "--format", "json"}), kExitOk)
                << err.str() << out.str();
            const QJsonObject result = json();
            // Two counts of noise before the zero and two after allow a residual of up to 4 either
            // way.
            EXPECT_LE(std::abs(result.value("residual_counts").toInt()), 4) << out.str();
            EXPECT_TRUE(result.contains("residual_counts")) << out.str();
            EXPECT_EQ(result.value("serial_number").toString(), QStringLiteral("SIM001"));
            // One save per run: the zero is kept when the residual is within the default
            // tolerance.
            EXPECT_EQ(count(saveFrame()), 1u);
        }
    }
    // A tolerance of 0 fails a zero whose reading is off by a count.
    catalog = test::FakeCatalog{};
    err.str("");
    sim::SimConfig cfg = encoder();
    cfg.startPosition = 302;
    cfg.startTurns = 0;
    addEncoder(cfg);
    // Wraps the current responder, which already calls onCommand; the captured copy keeps the
    // previous responder.
    line->responder = [answer = line->responder](const ByteString& command) {
        // The encoder takes one count less than it is sent: it reads 1 after the zero.
        if (command == zeroOffsetFrame(300)) return answer(zeroOffsetFrame(299));
        return answer(command);
    };
    // 302 − 2 − 299 leaves 1 count. With tolerance 0 that fails, whereas the default tolerance
    // passed the noisy cases above.
    EXPECT_EQ(run({"zero", "--interval", "10", "--tolerance", "0"}), kExitFailed);
    EXPECT_NE(err.str().find("the position reads 1 counts, 1 count from zero (tolerance 0), not 0"),
              std::string::npos)
        << err.str();
}

TEST_F(CliCommands, AnInterruptedZeroEndsItsSequenceAndSaysSo) {
    sim::SimConfig cfg = encoder();
    cfg.startPosition = 302;
    addEncoder(cfg);
    onCommand = [&](const ByteString& c) {
        // Fires on the first frame of the sequence, once the sequence is under way.
        if (c == zeroOffsetFrame(2)) interruption.trigger();
    };
    // The exit is lost even though the sequence was completed.
    EXPECT_EQ(run({"zero", "--interval", "10"}), kExitLost);
    // All eight commands of the sequence still follow its first frame: a sequence already begun is
    // finished, not cut short.
    EXPECT_EQ(commandsFrom(zeroOffsetFrame(2), 8), test::setZeroHereCommandsAt302());
    EXPECT_NE(err.str().find("the sequence had begun and was finished first: 6 frames sent"),
              std::string::npos)
        << err.str();
}

TEST_F(CliCommands, AReadEndsWhenTheEncoderFoundAgainIsAnotherOne) {
    addEncoder(encoder());
    auto first = line;
    std::unique_ptr<sim::DeviceModel> firstModel;  // still behind the first line
    int polls = 0;
    onCommand = [&](const ByteString& c) {
        // Counts single-byte commands other than 'v'. The swap happens at the 20th poll.
        if (c.size() != 1 || c[0] == 'v' || ++polls != 20) return;
        // Moved out because addEncoder below replaces model while the first line still answers
        // through it.
        firstModel = std::move(model);
        // The cable goes, and another unit is plugged in where it was.
        first->writeOk = [](std::size_t, std::uint8_t) { return false; };
        sim::SimConfig other = encoder();
        other.serialNumber = "SIM002";
        // Appends a second "ttyUSB0" entry and points ttyUSB0 at the new line. Erasing the first
        // entry below leaves exactly one.
        addEncoder(other);
        catalog.list.erase(catalog.list.begin());
        onCommand = nullptr;  // last: this ends the lambda that runs
    };
    EXPECT_EQ(run({"read", "--interval", "10", "--format", "json"}), kExitLost) << err.str();
    EXPECT_NE(err.str().find("the encoder found again is s/n SIM002 (p/n KR106BAA18X00000), "
                             "not s/n SIM001"),
              std::string::npos)
        << err.str();
    // Every row came from SIM001; SIM002 was identified and polled no further than a cycle.
    for (const std::string& row : {out.str()}) {
        EXPECT_EQ(row.find("SIM002"), std::string::npos) << row;
    }
    // Rows from SIM001 were printed before the swap.
    EXPECT_NE(out.str().find("\"serial_number\":\"SIM001\""), std::string::npos);
}

TEST_F(CliCommands, ChangesLeaveTheirServiceLogLines) {
    const QString log = dir.filePath(QStringLiteral("service-log.jsonl"));
    sim::SimConfig cfg = encoder();
    // The model finishes self-calibration in 500 ms.
    cfg.selfCalMs = 500;
    addEncoder(cfg);
    ASSERT_EQ(run({"selfcal", "--log", log.toStdString(), "--arc", "180"}), kExitOk) << err.str();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed drops the final newline, so split gives exactly the intent line and the outcome
    // line.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject intent = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject outcome = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(intent.value("front_end"), "cli");
    EXPECT_EQ(intent.value("action"), "selfcal");
    EXPECT_EQ(intent.value("inputs").toObject().value("arc_deg"), 180);
    // 300 is the still encoder's start position, read before the change.
    EXPECT_EQ(intent.value("state").toObject().value("position_counts"), 300);
    // The outcome line refers to its intent by the same id.
    EXPECT_EQ(outcome.value("id"), intent.value("id"));
    EXPECT_EQ(outcome.value("result"), "done");
    EXPECT_EQ(outcome.value("after").toObject().value("eccentricity_um"), 12);
}

TEST_F(CliCommands, ARequiredLogThatCannotBeWrittenStopsTheCommandBeforeAnythingIsSent) {
    addEncoder(encoder());
    // A plain file takes the name the log's folder needs, so the log cannot be created beneath it.
    QFile blocker(dir.filePath(QStringLiteral("not a folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string log = dir.filePath(QStringLiteral("not a folder/log.jsonl")).toStdString();
    EXPECT_EQ(run({"reset-factory", "--log", log, "--require-log"}), kExitFailed);
    // Not even the search's identify went out: the log is checked before the encoder is searched
    // for.
    EXPECT_TRUE(line->commands.empty());
    EXPECT_NE(err.str().find("; nothing was sent"), std::string::npos) << err.str();
    // Without --require-log the change goes on, and the failure is told once.
    err.str("");
    // Same line and catalog as the refused run; the search opens ttyUSB0 again.
    EXPECT_EQ(run({"reset-factory", "--log", log}), kExitOk) << err.str();
    EXPECT_EQ(count(factoryResetFrame()), 1u);
    const std::string told = err.str();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;  // and the reset's box
    EXPECT_NE(told.find("error: The service log cannot be written: "), std::string::npos);
}

TEST_F(CliCommands, AFullDiskLeavesOneReportTheChangeMadeAndNoTornLine) {
#ifdef _WIN32
    GTEST_SKIP() << "the disk is made to fill up with a POSIX file size limit";
#else
    const QString log = dir.filePath(QStringLiteral("service-log.jsonl"));
    addEncoder(encoder());
    ASSERT_EQ(run({"reset-status", "--log", log.toStdString()}), kExitOk) << err.str();
    // The log size after the first command's complete lines.
    const qint64 whole = QFileInfo(log).size();
    err.str("");
    catalog = test::FakeCatalog{};
    addEncoder(encoder());
    {
        // Room for part of the next line only.
        const test::FileSizeLimit full(static_cast<rlim_t>(whole + 100));
        EXPECT_EQ(run({"reset-status", "--log", log.toStdString()}), kExitOk) << err.str();
    }
    EXPECT_EQ(count(persistentResetFrame()), 1u);  // the change was made all the same
    // The size is unchanged, so no part of the line was left in the file.
    EXPECT_EQ(QFileInfo(log).size(), whole);
    const std::string e = err.str();
    // find equals rfind only if the report appears once or not at all; the next check rules out
    // not at all.
    EXPECT_EQ(e.find("The service log cannot be written"),
              e.rfind("The service log cannot be written"))
        << e;
    EXPECT_NE(e.find("The service log cannot be written"), std::string::npos) << e;
#endif
}

TEST_F(CliCommands, ALogLockedByAnotherProgramIsWaitedForASecondAtMost) {
#ifdef _WIN32
    GTEST_SKIP() << "the other program locks with flock";
#else
    const std::string log = dir.filePath(QStringLiteral("service-log.jsonl")).toStdString();
    QProcess locker;
    // The helper program built beside the test binary holds the lock on the log and prints
    // "locked" once it does.
    locker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/service_log_writer"),
                 {QString::fromStdString(log), QStringLiteral("lock"), QStringLiteral("-")});
    ASSERT_TRUE(locker.waitForStarted(10000));
    while (!locker.canReadLine()) ASSERT_TRUE(locker.waitForReadyRead(30000));
    ASSERT_EQ(locker.readLine().trimmed(), "locked");
    struct Case {
        bool required;
        int exit;
        std::size_t frames;
    };
    // Required log: the command is refused and no frame is sent. Log not required: the reset goes
    // ahead with one frame.
    for (const Case k : {Case{true, kExitFailed, 0}, Case{false, kExitOk, 1}}) {
        SCOPED_TRACE(k.required);
        catalog = test::FakeCatalog{};
        err.str("");
        addEncoder(encoder());
        std::vector<std::string> args = {"reset-status", "--log", log, "--interval", "10"};
        if (k.required) args.push_back("--require-log");
        // Measured in real time, with a bound far above the 900 ms the report names, to catch a
        // command that hangs on the lock.
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(run(args), k.exit) << err.str();
        EXPECT_LT(took.elapsed(), 10000);
        EXPECT_EQ(count(persistentResetFrame()), k.frames);
        const std::string e = err.str();
        const std::string report =
            "error: The service log cannot be written: cannot write the "
            "service log " +
            log + ": locked by another program for more than 900 ms";
        EXPECT_NE(e.find(report), std::string::npos) << e;
        // The report must appear once, not once per attempt.
        EXPECT_EQ(e.find(report), e.rfind(report)) << e;  // once
        if (k.required) {
            EXPECT_NE(e.find("\"Reset of the persistent status\" refused: its service log line "
                             "could not be written"),
                      std::string::npos)
                << e;
        }
    }
    // Ends the helper and releases the lock.
    locker.kill();
    locker.waitForFinished(10000);
#endif
}

TEST_F(CliCommands, ABlankSerialNumberFoundAgainEndsAReadAsAnotherUnitDoes) {
    sim::SimConfig blank = encoder();
    // Six spaces: a serial number with nothing but padding.
    blank.serialNumber = "      ";
    addEncoder(blank);
    auto first = line;
    std::unique_ptr<sim::DeviceModel> firstModel;
    int polls = 0;
    onCommand = [&](const ByteString& c) {
        if (c.size() != 1 || c[0] == 'v' || ++polls != 20) return;
        // The cable goes; a unit with a blank serial number is found where it was: the same or
        // another one, nobody can tell.
        firstModel = std::move(model);
        first->writeOk = [](std::size_t, std::uint8_t) { return false; };
        // The unit found again has the same blank configuration, so only the blank serial decides
        // the outcome.
        addEncoder(blank);
        catalog.list.erase(catalog.list.begin());
        onCommand = nullptr;
    };
    EXPECT_EQ(run({"read", "--interval", "10", "--format", "json"}), kExitLost) << err.str();
    EXPECT_NE(err.str().find("the encoder found again is s/n (blank) (p/n KR106BAA18X00000), "
                             "not s/n (blank)"),
              std::string::npos)
        << err.str();
}

TEST_F(CliCommands, ExpectSerialFollowsTheRuleMessagesShowNumbersBy) {
    struct Case {
        std::string serial;  ///< the encoder's
        std::string expected;
        int exit;
    };
    const Case cases[] = {
        {std::string("SN7\0\0\0", 6), "SN7", kExitOk},  // NULs pad it too
        {"SN7   ", " SN7 ", kExitOk},
        {"SN\x01"
         "7  ",
         "SN\\x017", kExitOk},  // typed as the message shows it
        {"      ", "(blank)", kExitOtherEncoder},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        catalog = test::FakeCatalog{};
        err.str("");
        sim::SimConfig cfg = encoder();
        cfg.serialNumber = k.serial;
        addEncoder(cfg);
        // identify is enough: the check against --expect-serial happens right after the search.
        EXPECT_EQ(run({"identify", "--expect-serial", k.expected}), k.exit) << err.str();
    }
    // err holds only the last case's report.
    EXPECT_NE(err.str().find("is s/n (blank) (p/n KR106BAA18X00000), not s/n (blank)"),
              std::string::npos)
        << err.str();
}

TEST_F(CliCommands, AnInterruptionBeforeTheSearchSendsNothingAtAll) {
    addEncoder(encoder());
    // Triggered before any run, and it stays triggered for all six commands.
    interruption.trigger();
    for (const char* command : {"identify", "read", "zero", "reset-factory", "selfcal"}) {
        SCOPED_TRACE(command);
        err.str("");
        EXPECT_EQ(run({command}), kExitNotFound);
        EXPECT_EQ(err.str(),
                  "turnscope-cli: interrupted before the search for the encoder; nothing was "
                  "sent\n");
    }
    // record also ends before the search, as the checks below show.
    EXPECT_EQ(run({"record", "--seconds", "5"}), kExitNotFound);
    // No port was opened at all.
    EXPECT_TRUE(catalog.opened.empty());
    EXPECT_TRUE(line->commands.empty());
    // out is never cleared in this test, so this proves none of the six runs printed anything.
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliCommands, AnInterruptionDuringTheSearchOrRightAfterItIsNeverSuccess) {
    // The signal comes while the encoder answers the search's "v" (the search stops there,
    // however it went), or while it answers the first poll step: each command ends without
    // success for nothing done, and nothing but the search and that step reached the line.
    struct Case {
        std::vector<std::string> args;
        std::uint8_t at;  ///< the command during whose exchange the signal comes
        int exit;
        const char* out;
        const char* message;
    };
    // The read's CSV header, printed before the first cycle is read.
    const char* kHeader =
        "time_ms,position_counts,position_deg,multiturn,error,status,status_flags,speed,"
        "temperature_c,signal_level,air_gap_um\n";
    const Case cases[] = {
        {{"identify"}, 'v', kExitNotFound, "", "interrupted during the search for the encoder\n"},
        {{"read"}, 'v', kExitNotFound, "", "interrupted during the search for the encoder\n"},
        {{"record", "--seconds", "5"},
         'v',
         kExitNotFound,
         "",
         "interrupted during the search for the encoder\n"},
        {{"zero"}, 'v', kExitNotFound, "", "interrupted during the search for the encoder\n"},
        {{"selfcal"}, 'v', kExitNotFound, "", "interrupted during the search for the encoder\n"},
        {{"read"},
         '1',
         kExitLost,
         kHeader,
         "turnscope-cli: interrupted before the first full poll cycle\n"},
        {{"zero"},
         '1',
         kExitLost,
         "",
         "turnscope-cli: interrupted before the encoder was changed\n"},
        {{"reset-status"}, '1', kExitLost, "", "interrupted before the encoder was changed\n"},
        {{"selfcal"}, '1', kExitLost, "", "interrupted before the encoder was changed\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.front() + " interrupted at " + std::string(1, static_cast<char>(k.at)));
        catalog = test::FakeCatalog{};
        out.str("");
        err.str("");
        addEncoder(encoder());
        // A separate flag for each case, so one case's trigger does not carry into the next; the
        // fixture's own flag is left untouched.
        Interruption signal;
        onCommand = [&](const ByteString& c) {
            if (c == ByteString{k.at}) signal.trigger();
        };
        QStringList list{QStringLiteral("turnscope-cli")};
        for (const std::string& a : k.args) list << QString::fromStdString(a);
        const ParsedCommandLine parsed = parseCommandLine(list);
        ASSERT_EQ(parsed.error, "");
        CliPlatform platform{clock, catalog, signal, out, err, false, dir.path().toStdString()};
        EXPECT_EQ(runCommand(parsed.request, platform), k.exit) << err.str();
        EXPECT_EQ(out.str(), k.out);
        EXPECT_NE(err.str().find(k.message), std::string::npos) << err.str();
        std::vector<ByteString> expected{{'v'}};
        // The first poll step is '1'. The line must show the search and that step only.
        if (k.at == '1') expected.push_back({'1'});
        EXPECT_EQ(line->commands, expected);
        // No CSV file is left behind, including by record.
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.csv")}).isEmpty());
    }
}

TEST_F(CliCommands, ARecordingInterruptedBeforeItsFirstFrameIsNoSuccess) {
    addEncoder(encoder());
    const std::string name = dir.filePath(QStringLiteral("cut.csv")).toStdString();
    // Once the unlock has gone out, before the first "D".
    onCommand = [&](const ByteString& c) {
        if (c == ByteString{'G'}) interruption.trigger();
    };
    EXPECT_EQ(run({"record", "--seconds", "60", "--out", name, "--format", "csv"}), kExitLost);
    // A CSV result with an empty file field and 0 rows.
    EXPECT_EQ(out.str(), "file,rows\n,0\n");
    EXPECT_NE(err.str().find("interrupted before the recording started"), std::string::npos)
        << err.str();
    EXPECT_EQ(count({'D'}), 0u);
    // No recording file was created.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(name)));
}

TEST_F(CliCommands, AReadThatGotNoFullCycleIsNoSuccess) {
    // The encoder answers the search and then never a whole cycle: "j" comes too late.
    sim::SimConfig cfg = encoder();
    cfg.fault.mode = sim::FaultMode::Late;
    cfg.fault.commands = "j";
    // 100000 ms late, far beyond the 0.3 s the read runs.
    cfg.fault.lateMs = 100000;
    addEncoder(cfg);
    EXPECT_EQ(run({"read", "--seconds", "0.3", "--interval", "10"}), kExitFailed) << err.str();
    // The cycle summary is still printed, with zero cycles.
    EXPECT_NE(err.str().find("turnscope-cli: 0 cycles in "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("turnscope-cli: no full poll cycle was read\n"), std::string::npos)
        << err.str();
}

TEST_F(CliCommands, ASearchThatFindsNothingSaysWhyForEachPort) {
    addEncoder(encoder());  // ttyUSB0 answers only at 115200
    // Put ahead of ttyUSB0, so the search tries it first.
    catalog.list.insert(catalog.list.begin(), "ttyS0  serial8250");
    // Appended without an entry in lines, so it cannot be opened.
    catalog.list.push_back("ttyACM1  cdc_acm");
    // The open of ttyS0 reports it as in use.
    catalog.failures["ttyS0"] = {OpenFailureKind::InUse};
    EXPECT_EQ(run({"identify", "--baud", "921600"}), kExitNotFound);
    // Reasons are given for ttyS0 and ttyUSB0 only; ttyACM1 gets no reason line.
    EXPECT_EQ(err.str(),
              "turnscope-cli: no encoder found on ttyS0, ttyUSB0, ttyACM1 at 921600 bit/s\n"
              "turnscope-cli: ttyS0: in use by another program\n"
              "turnscope-cli: ttyUSB0: no answer at 921600 bit/s\n");
}

TEST_F(CliCommands, IdentifyAndPortsWithNothingToFind) {
    // The catalog is empty, so there is no port to search.
    EXPECT_EQ(run({"identify"}), kExitNotFound);
    EXPECT_EQ(err.str(), "turnscope-cli: no serial port to search\n");
    EXPECT_EQ(run({"ports", "--format", "csv"}), kExitOk);
    EXPECT_EQ(out.str(), "path,tag\n");
    // Neither entry has a line to open.
    catalog.list = {"ttyUSB0  ftdi_sio", "ttyACM1  cdc_acm"};
    out.str("");
    EXPECT_EQ(run({"ports"}), kExitOk);
    EXPECT_EQ(out.str(), "ttyUSB0  ftdi_sio\nttyACM1  cdc_acm\n");
    err.str("");
    EXPECT_EQ(run({"identify"}), kExitNotFound);  // neither port opens
    // Without --baud, the summary names no rate.
    EXPECT_EQ(err.str(), "turnscope-cli: no encoder found on ttyUSB0, ttyACM1\n");
}

/// An encoder on an off-centre ring (200 µm on average, 185 µm at 135°) turning at `rpm`: the
/// check reads `rpm` / 166.7 degrees an exchange.
sim::SimConfig ringEncoder(double rpm) {
    sim::SimConfig cfg = ts::test::stillEncoderAt300();
    // At 60 rpm the check reads 0.36° per exchange; at 3000 rpm, 18°.
    cfg.speedRpm = rpm;
    cfg.airGapUm = 200.0;
    // 200 − 15 = 185 µm at the closest point, 135°. The farthest point reads 215 µm, 30 µm peak to
    // peak.
    cfg.ringRunoutUm = 15.0;
    cfg.ringClosestDeg = 135.0;
    return cfg;
}

TEST_F(CliCommands, AMountCheckEndsWithTheExitCodeItsVerdictCallsFor) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double rpm;
        int exit;
        std::string shows;
    };
    // Limits 150–250 contain the ring's 185–215 µm. A minimum of 190 is broken near the closest
    // point; only the first digit of that angle is matched.
    const Case cases[] = {
        {"no limit", {}, 60.0, kExitOk, "Verdict: none (no limit set)\nEnded: complete\n"},
        {"limits kept", {"--gap-min", "150", "--gap-max", "250"}, 60.0, kExitOk, "Verdict: PASS\n"},
        {"too close",
         {"--gap-min", "190", "--signal-min", "100"},
         60.0,
         kExitFailed,
         "\nFailed: air gap below 190.0 \u00B5m at 8"},
        {"too fast, no limit broken",
         {"--timeout", "2", "--gap-min", "150"},
         3000.0,
         kExitIncomplete,
         "Verdict: INCOMPLETE\nEnded: timeout\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // list and lines are emptied so that addEncoder leaves a single entry.
        catalog.list.clear();
        catalog.lines.clear();
        out.str("");
        err.str("");
        addEncoder(ringEncoder(k.rpm));
        std::vector<std::string> args{"mount-check"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        EXPECT_EQ(run(args), k.exit) << err.str();
        // A substring of standard output, so each case checks only its own verdict lines.
        EXPECT_NE(out.str().find(k.shows), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("Serial number: SIM001\n"), std::string::npos);
        // Coverage on standard error as it grows.
        EXPECT_NE(err.str().find("mount-check: coverage "), std::string::npos) << err.str();
        if (k.exit == kExitIncomplete) {
            EXPECT_NE(err.str().find("Turn slower: at most "), std::string::npos) << err.str();
            EXPECT_NE(err.str().find("not read: 0-359\u00B0"), std::string::npos) << err.str();
        }
    }
}

TEST_F(CliCommands, AMountCheckInEveryFormatToTheOutputAndInTheLog) {
    const QString log = dir.filePath(QStringLiteral("service-log.jsonl"));
    addEncoder(ringEncoder(60.0));
    EXPECT_EQ(run({"mount-check", "--format", "csv", "--log", log.toStdString()}), kExitOk);
    std::istringstream csv(out.str());
    std::vector<std::string> rows;
    for (std::string row; std::getline(csv, row);) rows.push_back(row);
    // The header plus one row per degree, 0 to 359.
    ASSERT_EQ(rows.size(), 361u);
    EXPECT_EQ(rows[0],
              "angle_deg,count,gap_min_um,gap_mean_um,gap_max_um,signal_min,signal_mean,"
              "signal_max");
    // rows[1] is 0°, so rows[136] is 135°. rfind with position 0 tests for a prefix.
    EXPECT_EQ(rows[136].rfind("135,", 0), 0u) << rows[136];

    out.str("");
    line->closed = false;  // the port opens again
    const QString file = dir.filePath(QStringLiteral("check.json"));
    // A maximum variation of 20 µm against the ring's 30 µm peak to peak fails.
    EXPECT_EQ(run({"mount-check", "--format", "json", "--output", file.toStdString(),
                   "--gap-variation-max", "20", "--log", log.toStdString()}),
              kExitFailed);
    EXPECT_EQ(out.str(), "") << "the result goes to the file";
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(doc.value("kind").toString(), QStringLiteral("mount-check"));
    EXPECT_EQ(doc.value("encoder").toObject().value("serial_number").toString(),
              QStringLiteral("SIM001"));
    const QJsonObject check = doc.value("check").toObject();
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("FAIL"));
    // 30 = 215 − 185, the ring's farthest minus closest gap.
    EXPECT_NEAR(check.value("gap_um").toObject().value("peak_to_peak").toDouble(), 30.0, 0.3);

    // Both checks are in the log, and history lists them by their verdicts.
    out.str("");
    EXPECT_EQ(
        run({"history", "--log", log.toStdString(), "--action", "mount-check", "--format", "csv"}),
        kExitOk);
    std::istringstream history(out.str());
    std::vector<std::string> entries;
    for (std::string row; std::getline(history, row);) entries.push_back(row);
    // The header and the two checks, in the order they ran.
    ASSERT_EQ(entries.size(), 3u) << out.str();
    EXPECT_NE(entries[1].find(",mount-check,cli,"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find(",complete,"), std::string::npos) << entries[1];
    // The second check, run with the variation limit, was logged as FAIL.
    EXPECT_NE(entries[2].find(",FAIL,"), std::string::npos) << entries[2];
}

}  // namespace
}  // namespace ts::cli
