/*
 * Checks parseSimOptions and simOptionsHelp against a table of options, each with a non-default
 * value and a predicate on the SimConfig it must produce. The same table drives both the spelling
 * test and the help test, so an option needs a row here to be covered by both. Further tests cover
 * help and version requests, later options overriding earlier ones, the argc/argv entry point, and
 * refusals whose error names the offending option.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sim/sim_options.h"

namespace ts::sim {
namespace {

// A failed parse fails the calling test through EXPECT. A default SimConfig is still returned, so
// the caller's own checks run on.
SimConfig parsed(const std::vector<std::string>& args) {
    const SimOptionsResult r = parseSimOptions(args);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.config.value_or(SimConfig{});
}

/// Every option with a value that differs from its default, and what it must set.
struct OptionCase {
    // The option and its value as separate arguments, or the option alone for a flag.
    std::vector<std::string> args;
    // True only when the config carries what the arguments ask for.
    std::function<bool(const SimConfig&)> holds;
};

// Each value is chosen to differ from the default; the spelling test checks this before parsing.
std::vector<OptionCase> everyOption() {
    return {
        {{"--part-number", "KR109ABC21S00000"},
         [](const SimConfig& c) { return c.partNumber == "KR109ABC21S00000"; }},
        {{"--serial", "XY1234"}, [](const SimConfig& c) { return c.serialNumber == "XY1234"; }},
        {{"--header", "Other-1"}, [](const SimConfig& c) { return c.header == "Other-1"; }},
        {{"--firmware", "3.12.4.4294967295"},
         [](const SimConfig& c) {
             // The four dot-separated parts fill four fields, and the last reaches 4294967295, the
             // largest 32-bit unsigned value. Three or five parts, or 256 as the first part, are
             // refused further down.
             return c.firmwareMajor == 3 && c.firmwareMinor == 12 && c.protocolVersion == 4 &&
                    c.firmwareRevision == 4294967295u;
         }},
        {{"--resolution", "21"}, [](const SimConfig& c) { return c.resolutionBits == 21; }},
        {{"--baud", "1000000"}, [](const SimConfig& c) { return c.baudRate == 1000000u; }},
        {{"--wrong-rate", "silence"},
         [](const SimConfig& c) { return c.wrongRate == WrongRateMode::Silence; }},
        {{"--wire"}, [](const SimConfig& c) { return c.line.wire; }},
        {{"--adapter-latency", "16"},
         [](const SimConfig& c) { return c.line.adapterLatencyMs == 16u; }},
        {{"--rpm", "-12.5"}, [](const SimConfig& c) { return c.speedRpm == -12.5; }},
        {{"--counts-per-second", "-524288"},  // 19 bits by default: one turn a second
         [](const SimConfig& c) { return c.speedRpm == -60.0; }},
        {{"--position", "0x1234"}, [](const SimConfig& c) { return c.startPosition == 0x1234u; }},
        {{"--turns", "-32768"}, [](const SimConfig& c) { return c.startTurns == -32768; }},
        {{"--error"}, [](const SimConfig& c) { return c.errorBit; }},
        {{"--status", "0x8001"}, [](const SimConfig& c) { return c.liveStatus == 0x8001; }},
        {{"--startup-status", "0"}, [](const SimConfig& c) { return c.startupStatus == 0; }},
        {{"--startup-status-ms", "2500"},
         [](const SimConfig& c) { return c.startupStatusMs == 2500u; }},
        {{"--temperature", "-40"}, [](const SimConfig& c) { return c.temperatureC == -40; }},
        {{"--step-after-ms", "5000"}, [](const SimConfig& c) { return c.stepAfterMs == 5000u; }},
        {{"--step-temperature", "-12"},
         [](const SimConfig& c) { return c.stepTemperatureC == -12; }},
        {{"--step-signal-level", "150"},
         [](const SimConfig& c) { return c.stepSignalLevel == 150; }},
        {{"--signal-level", "65535"}, [](const SimConfig& c) { return c.signalLevel == 65535; }},
        {{"--air-gap", "212.5"}, [](const SimConfig& c) { return c.airGapUm == 212.5; }},
        {{"--ring-runout", "25"}, [](const SimConfig& c) { return c.ringRunoutUm == 25.0; }},
        {{"--ring-closest", "359.5"}, [](const SimConfig& c) { return c.ringClosestDeg == 359.5; }},
        {{"--uneven", "1.5"}, [](const SimConfig& c) { return c.unevenness == 1.5; }},
        {{"--gap-ramp-to", "320.5"}, [](const SimConfig& c) { return c.gapRampToUm == 320.5; }},
        {{"--gap-ramp-ms", "0"}, [](const SimConfig& c) { return c.gapRampMs == 0u; }},
        {{"--uneven-period-ms", "700"},
         [](const SimConfig& c) { return c.unevenPeriodMs == 700u; }},
        {{"--selfcal-ms", "never"}, [](const SimConfig& c) { return !c.selfCalMs; }},
        {{"--selfcal-flags", "0x60"}, [](const SimConfig& c) { return c.selfCalFlags == 0x60; }},
        {{"--selfcal-counter", "3"}, [](const SimConfig& c) { return c.selfCalCounter == 3; }},
        {{"--eccentricity", "500"}, [](const SimConfig& c) { return c.eccentricityUm == 500; }},
        {{"--eccentricity-angle", "359"},
         [](const SimConfig& c) { return c.eccentricityAngleDeg == 359; }},
        {{"--radial-shift", "-200"}, [](const SimConfig& c) { return c.radialShiftUm == -200; }},
        {{"--debug-open"}, [](const SimConfig& c) { return !c.debugNeedsUnlock; }},
        {{"--code-length", "9"}, [](const SimConfig& c) { return c.codeLength == 9; }},
        {{"--debug-amplitude", "1000"},
         [](const SimConfig& c) { return c.debugAmplitude == 1000; }},
        {{"--debug-noise", "0"}, [](const SimConfig& c) { return c.debugNoise == 0; }},
        {{"--decod-select", "12"}, [](const SimConfig& c) { return c.decodSelect == 12; }},
        {{"--code-a", "0x0013"}, [](const SimConfig& c) { return c.codeA == 0x13; }},
        {{"--code-b", "255"}, [](const SimConfig& c) { return c.codeB == 0xFF; }},
        {{"--mcu-temp", "1"}, [](const SimConfig& c) { return c.mcuTemp == 1; }},
        {{"--cycle-time", "2"}, [](const SimConfig& c) { return c.cycleTime == 2; }},
        {{"--debug-status", "3"}, [](const SimConfig& c) { return c.debugStatus == 3; }},
        {{"--vdda", "4"}, [](const SimConfig& c) { return c.vdda == 4; }},
        {{"--reset-count", "5"}, [](const SimConfig& c) { return c.resetCount == 5; }},
        {{"--frame-gap-ms", "20"}, [](const SimConfig& c) { return c.frameGapMs == 20u; }},
        {{"--reply-delay-ms", "7"}, [](const SimConfig& c) { return c.replyDelayMs == 7u; }},
        {{"--fault", "split"}, [](const SimConfig& c) { return c.fault.mode == FaultMode::Split; }},
        {{"--fault-commands", "Dv"}, [](const SimConfig& c) { return c.fault.commands == "Dv"; }},
        {{"--fault-after-ms", "1500"}, [](const SimConfig& c) { return c.fault.afterMs == 1500u; }},
        {{"--fault-for-ms", "250"}, [](const SimConfig& c) { return c.fault.forMs == 250u; }},
        {{"--short-by", "3"}, [](const SimConfig& c) { return c.fault.shortBy == 3; }},
        {{"--split-pieces", "5"}, [](const SimConfig& c) { return c.fault.splitPieces == 5; }},
        {{"--split-gap-ms", "90"}, [](const SimConfig& c) { return c.fault.splitGapMs == 90u; }},
        {{"--late-ms", "1000"}, [](const SimConfig& c) { return c.fault.lateMs == 1000u; }},
        {{"--link", "/tmp/ttyVEMRA"}, [](const SimConfig& c) { return c.link == "/tmp/ttyVEMRA"; }},
        {{"--frame-log", "/tmp/frames"},
         [](const SimConfig& c) { return c.frameLog == "/tmp/frames"; }},
    };
}

// Each case parses as separate arguments. Options that take a value are also parsed as the single
// "--name=value" argument; flags get only the first form.
TEST(SimOptions, EveryOptionSetsItsItemInBothSpellings) {
    for (const auto& k : everyOption()) {
        SCOPED_TRACE(k.args.front());
        // Guards against a case that would pass without the option being read at all.
        EXPECT_FALSE(k.holds(SimConfig{})) << "the case must differ from the default";
        EXPECT_TRUE(k.holds(parsed(k.args)));
        if (k.args.size() == 2) {
            EXPECT_TRUE(k.holds(parsed({k.args[0] + "=" + k.args[1]})));
        }
    }
}

// Each option must open a help entry indented by two spaces, and --help must appear somewhere.
TEST(SimOptions, HelpDocumentsEveryOption) {
    const std::string help = simOptionsHelp();
    for (const auto& k : everyOption()) {
        EXPECT_NE(help.find("  " + k.args.front()), std::string::npos) << k.args.front();
    }
    EXPECT_NE(help.find("--help"), std::string::npos);
    // The walk goes from newline to newline, so it relies on the help ending in one. Each line may
    // hold at most 80 characters.
    for (std::size_t from = 0, end = 0; from < help.size(); from = end + 1) {
        end = help.find('\n', from);
        EXPECT_LE(end - from, 80u) << help.substr(from, end - from);
    }
}

// A help request wins over options before and after it, even an unknown one, and the result is not
// ok.
TEST(SimOptions, HelpIsAskedForAndNothingElseHappens) {
    for (const char* h : {"--help", "-h"}) {
        const auto r = parseSimOptions({"--baud", "9600", h, "--nonsense"});
        EXPECT_TRUE(r.help);
        EXPECT_FALSE(r.ok());
    }
}

// --version behaves like help but sets only version. The help lists it together with its short
// form.
TEST(SimOptions, VersionIsAskedForAndNothingElseHappens) {
    for (const char* v : {"--version", "-v"}) {
        const auto r = parseSimOptions({"--baud", "9600", v, "--nonsense"});
        EXPECT_TRUE(r.version);
        EXPECT_FALSE(r.help);
        EXPECT_FALSE(r.ok());
    }
    EXPECT_NE(simOptionsHelp().find("  --version, -v\n"), std::string::npos);
}

// When an option repeats, the last one counts. A count of 65536 per second at 16 bits is one turn
// a second, 60 rpm, even though the resolution comes after it.
TEST(SimOptions, LaterOptionsWinAndSpeedUnitsFollowTheResolution) {
    EXPECT_EQ(parsed({"--baud", "9600", "--baud", "230400"}).baudRate, 230400u);
    // Counts per second are turned into rpm once the resolution is known.
    EXPECT_DOUBLE_EQ(parsed({"--counts-per-second", "65536", "--resolution", "16"}).speedRpm, 60.0);
    // A later --rpm replaces the earlier counts per second.
    EXPECT_DOUBLE_EQ(parsed({"--counts-per-second", "65536", "--rpm", "3"}).speedRpm, 3.0);
    // "ever" clears an earlier limit and leaves no end.
    EXPECT_EQ(parsed({"--fault-for-ms", "5", "--fault-for-ms", "ever"}).fault.forMs, std::nullopt);
    // 0 is kept as a zero-length run, which differs from "never": that leaves selfCalMs empty.
    EXPECT_EQ(parsed({"--selfcal-ms", "0"}).selfCalMs, 0u);
}

// argv[0] is the program name and is not parsed.
TEST(SimOptions, ArgcArgvSkipsTheProgramName) {
    const char* argv[] = {"turnscope-sim", "--baud", "500000"};
    const auto r = parseSimOptions(3, argv);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.config->baudRate, 500000u);
}

// Every bad input is refused and is not taken as a help request.
TEST(SimOptions, RefusesWhatItCannotUseNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Compared with values accepted elsewhere: a 7-character serial is refused where 6 pass, and a
    // 17-character part number where 16 pass. Resolution 15 and 22 are refused where 16 and 21
    // pass. Turns 32768 is refused where -32768 passes. Selfcal flags 0x01 and 0x80 are refused
    // where 0x60 passes. Adapter latency 0 and 256 are refused where 16 passes. A flag given
    // "=value" is refused, and so is an argument without dashes.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"baud"}, "baud"},
        {{"--baud"}, "--baud"},
        {{"--baud", "0"}, "--baud"},
        {{"--baud", "12k"}, "--baud"},
        {{"--baud", "-1"}, "--baud"},
        {{"--baud", ""}, "--baud"},
        {{"--serial", "1234567"}, "--serial"},
        {{"--part-number", "KR106BAA19M000001"}, "--part-number"},
        {{"--header", "Vemra-22"}, "--header"},
        {{"--firmware", "2.9.1"}, "--firmware"},
        {{"--firmware", "2.9.1.300.1"}, "--firmware"},
        {{"--firmware", "256.9.1.300"}, "--firmware"},
        {{"--resolution", "22"}, "--resolution"},
        {{"--resolution", "15"}, "--resolution"},
        {{"--turns", "32768"}, "--turns"},
        {{"--temperature", "128"}, "--temperature"},
        {{"--rpm", "fast"}, "--rpm"},
        {{"--rpm", "nan"}, "--rpm"},
        {{"--selfcal-flags", "0x01"}, "--selfcal-flags"},
        {{"--selfcal-flags", "0x80"}, "--selfcal-flags"},
        {{"--selfcal-ms", "sometimes"}, "--selfcal-ms"},
        {{"--fault", "broken"}, "--fault"},
        {{"--wrong-rate", "noise"}, "--wrong-rate"},
        {{"--split-pieces", "1"}, "--split-pieces"},
        {{"--error=yes"}, "--error"},
        {{"--link", ""}, "--link"},
        {{"--status", "0x10000"}, "--status"},
        {{"--wire=yes"}, "--wire"},
        {{"--adapter-latency", "0"}, "--adapter-latency"},
        {{"--adapter-latency", "256"}, "--adapter-latency"},
        {{"--frame-log", ""}, "--frame-log"},
        {{"--air-gap", "0"}, "--air-gap"},
        {{"--ring-runout", "-1"}, "--ring-runout"},
        {{"--ring-runout", "wide"}, "--ring-runout"},
        {{"--ring-closest", "361"}, "--ring-closest"},
        {{"--uneven", "11"}, "--uneven"},
        {{"--gap-ramp-to", "0"}, "--gap-ramp-to"},
        {{"--gap-ramp-to", "far"}, "--gap-ramp-to"},
        {{"--gap-ramp-ms", "-1"}, "--gap-ramp-ms"},
        {{"--uneven-period-ms", "5"}, "--uneven-period-ms"},
    };
    // The error must contain the option's name; for "baud" without dashes that is the bare word.
    for (const auto& k : cases) {
        const auto r = parseSimOptions(k.args);
        EXPECT_FALSE(r.ok()) << k.args.front();
        EXPECT_FALSE(r.help);
        EXPECT_NE(r.error.find(k.mentions), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace ts::sim
