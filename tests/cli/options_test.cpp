// Reading the command line: commands, their options, the values' ranges, one-line errors.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cli/cli_options.h"
#include "commission/profile.h"

namespace ts::cli {
namespace {

// Builds the argument list the way a process receives it, program name first, so parseCommandLine
// sees the same shape as it does from main.
ParsedCommandLine parse(const std::vector<std::string>& args) {
    QStringList list{QStringLiteral("turnscope-cli")};
    for (const std::string& a : args) list << QString::fromStdString(a);
    return parseCommandLine(list);
}

// Each command word alone must parse without error and leave the shared defaults: baud 0, 50 ms
// interval, 360° arc, 10 s timeout, no count, no seconds and no log path. Among these commands,
// read alone defaults to CSV output and the rest to text.
TEST(CommandLine, EveryCommandWithItsDefaults) {
    struct Case {
        const char* word;
        Command command;
        Format format;
    };
    const Case cases[] = {
        {"ports", Command::Ports, Format::Text},
        {"identify", Command::Identify, Format::Text},
        {"read", Command::Read, Format::Csv},
        {"zero", Command::Zero, Format::Text},
        {"zero-multiturn", Command::ZeroMultiturn, Format::Text},
        {"reset-factory", Command::ResetFactory, Format::Text},
        {"reset-status", Command::ResetStatus, Format::Text},
        {"selfcal", Command::SelfCal, Format::Text},
        {"history", Command::History, Format::Text},
        {"mount-check", Command::MountCheck, Format::Text},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        const ParsedCommandLine p = parse({k.word});
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.request.command, k.command);
        EXPECT_EQ(p.request.format, k.format);
        EXPECT_EQ(p.request.baud, 0u);
        EXPECT_EQ(p.request.intervalMs, 50);
        EXPECT_EQ(p.request.arcDegrees, 360);
        EXPECT_EQ(p.request.timeoutSeconds, 10);
        EXPECT_FALSE(p.request.count);
        EXPECT_FALSE(p.request.seconds);
        EXPECT_EQ(p.request.logPath, "");
    }
}

TEST(CommandLine, ValuesInRangeAreTaken) {
    // Options may come before the command word, as "--format json read" shows, and a port path
    // containing a space arrives whole as the one entry in encoder.ports.
    const ParsedCommandLine read = parse({"--format", "json", "read", "--count", "14", "--interval",
                                          "10", "--port", "/dev/my port", "--baud", "921600"});
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.request.format, Format::Json);
    EXPECT_EQ(read.request.count, 14);
    EXPECT_EQ(read.request.intervalMs, 10);
    EXPECT_EQ(read.request.baud, 921600u);
    EXPECT_EQ(read.request.encoder.ports, std::vector<std::string>{"/dev/my port"});

    // --reconnect-wait: seconds, 0 (the default) included.
    for (const auto& [text, ms] : std::vector<std::pair<std::string, int>>{
             {"0", 0}, {"5", 5000}, {"0.25", 250}, {"86400", 86'400'000}}) {
        const ParsedCommandLine wait = parse({"read", "--reconnect-wait", text});
        ASSERT_EQ(wait.error, "") << text;
        EXPECT_EQ(wait.request.reconnectWaitMs, ms) << text;
    }
    // record takes --reconnect-wait too, with the same default of 0 when it is left out.
    EXPECT_EQ(parse({"record", "--seconds", "1"}).request.reconnectWaitMs, 0);
    EXPECT_EQ(parse({"record", "--seconds", "1", "--reconnect-wait", "2"}).request.reconnectWaitMs,
              2000);

    const ParsedCommandLine cal = parse({"selfcal", "--arc", "180", "--timeout", "40"});
    ASSERT_EQ(cal.error, "");
    EXPECT_EQ(cal.request.arcDegrees, 180);
    EXPECT_EQ(cal.request.timeoutSeconds, 40);

    const ParsedCommandLine check =
        parse({"mount-check", "--revolutions", "3", "--timeout", "120", "--gap-min", "150.5",
               "--gap-max", "250", "--gap-variation-max", "40", "--signal-min", "900", "--output",
               "r.json", "--format", "json", "--expect-serial", "SIM001"});
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.request.check.revolutions, 3);
    // mount-check keeps its own timeout in check.timeoutSeconds, a double defaulting to 60, apart
    // from selfcal's timeoutSeconds, which keeps its default of 10, so "--timeout 120" here leaves
    // the latter alone.
    EXPECT_EQ(check.request.check.timeoutSeconds, 120.0);
    EXPECT_EQ(check.request.check.limits, (mounting::Limits{150.5, 250.0, 40.0, 900}));
    EXPECT_EQ(check.request.output, "r.json");
    EXPECT_EQ(check.request.expectSerial, "SIM001");
    EXPECT_EQ(check.request.timeoutSeconds, 10) << "the self-calibration's stays";
    const ParsedCommandLine plain = parse({"mount-check"});
    EXPECT_EQ(plain.request.check.revolutions, 1);
    EXPECT_EQ(plain.request.check.timeoutSeconds, 60.0);
    // With no limits given, limits.any() is false; the end-to-end test shows such a check gives
    // figures and no verdict.
    EXPECT_FALSE(plain.request.check.limits.any());

    const ParsedCommandLine rec =
        parse({"record", "--seconds", "2.5", "--out", "x.csv", "--interval", "1000"});
    ASSERT_EQ(rec.error, "");
    EXPECT_EQ(rec.request.seconds, 2.5);
    EXPECT_EQ(rec.request.out, "x.csv");
    EXPECT_EQ(rec.request.intervalMs, 1000);

    // With the simulated encoder --baud is its rate too, and its options reach it in order.
    const ParsedCommandLine sim =
        parse({"identify", "--simulate", "--baud", "256000", "--rpm", "0"});
    ASSERT_EQ(sim.error, "");
    EXPECT_TRUE(sim.request.encoder.simulate);
    EXPECT_EQ(sim.request.baud, 256000u);
    EXPECT_EQ(sim.request.encoder.simArgs,
              (std::vector<std::string>{"--baud", "256000", "--rpm", "0"}));
}

// A case's expected text only has to appear somewhere in the error, so some cases give just the
// tail, such as "not '3x'". Every error must also fit on a single line.
TEST(CommandLine, WrongUsageIsOneLineSayingWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Ranges and choices depend on the command. --timeout is 1 to 40 for selfcal and 1 to 3600 for
    // mount-check. --format takes text, csv or json for identify but only pdf or json for report
    // and commission. An option used with a command that does not take it names the commands that
    // do.
    const Case cases[] = {
        {{}, "no command given"},
        {{"spin"}, "unknown command 'spin'"},
        {{"read", "now"}, "unexpected argument 'now'"},
        {{"identify", "--bogus"}, "Unknown option 'bogus'"},
        {{"identify", "--format", "xml"}, "--format expects text, csv or json, not 'xml'"},
        {{"read", "--count", "0"}, "--count expects a whole number of rows from 1, not '0'"},
        {{"read", "--count", "3x"}, "not '3x'"},
        {{"read", "--count", "3", "--seconds", "1"}, "--count and --seconds exclude each other"},
        {{"read", "--seconds", "0"}, "--seconds expects a number of seconds above 0, not '0'"},
        {{"read", "--seconds", "nan"}, "not 'nan'"},
        {{"read", "--interval", "9"}, "--interval expects milliseconds from 10 to 1000, not '9'"},
        {{"record", "--interval", "1001", "--seconds", "1"}, "not '1001'"},
        {{"record"}, "record needs --seconds"},
        {{"record", "--seconds", "1", "--out", ""}, "--out needs a file name"},
        {{"selfcal", "--arc", "179"}, "--arc expects degrees from 180 to 360, not '179'"},
        {{"selfcal", "--arc", "361"}, "not '361'"},
        {{"selfcal", "--timeout", "0"}, "--timeout expects seconds from 1 to 40, not '0'"},
        {{"selfcal", "--timeout", "41"}, "not '41'"},
        {{"zero", "--count", "2"}, "--count is an option of read"},
        {{"identify", "--seconds", "2"}, "--seconds is an option of read and record"},
        {{"selfcal", "--interval", "20"}, "--interval is an option of the commands that poll"},
        {{"read", "--arc", "200"}, "--arc is an option of selfcal"},
        {{"identify", "--out", "x"}, "--out is an option of record"},
        {{"identify", "--baud", "9600"},
         "--baud expects 115200, 128000, 230400, 256000, "
         "500000, 1000000 or 921600, not '9600'"},
        {{"identify", "--rpm", "5"}, "--rpm is an option of the simulated encoder"},
        {{"identify", "--port"}, "Missing value after '--port'"},
        {{"identify", "--log", ""}, "--log needs a file name"},
        {{"read", "--serial", "SIM001"}, "--serial is an option of the simulated encoder"},
        {{"history", "--simulate"}, "--simulate is not an option of history"},
        {{"history", "--port", "/dev/ttyUSB0"}, "--port is not an option of history"},
        {{"zero", "--since", "2026-12-13"}, "--since is an option of history"},
        {{"selfcal", "--action", "zero"}, "--action is an option of history"},
        {{"history", "--serial", ""}, "--serial needs a serial number"},
        {{"report", "--serial", "SIM001", "--part", "  "}, "--part needs a part number"},
        {{"report", "--serial", "SIM001", "--check", ""},
         "--check expects latest, latest-complete or a check's id"},
        {{"history", "--action", "spin"},
         "--action expects zero, zero-multiturn, reset-factory, reset-status, selfcal, "
         "debug-unlock, recording, mount-check, another-unit, commission or judgement, not "
         "'spin'"},
        {{"read", "--reconnect-wait", "-1"},
         "--reconnect-wait expects seconds from 0 to 86400, not '-1'"},
        {{"read", "--reconnect-wait", "86401"}, "not '86401'"},
        {{"read", "--reconnect-wait", "soon"}, "not 'soon'"},
        {{"zero", "--reconnect-wait", "5"}, "--reconnect-wait is an option of read and record"},
        {{"identify", "--serial", "SIM001"},
         "of the simulated encoder (with --simulate) and of history"},
        {{"identify", "--simulate", "--rpm", "fast"}, "--rpm expects"},
        {{"identify", "--simulate", "--fault", "gremlins"}, "--fault"},
        {{"report", "--format", "csv"}, "--format expects pdf or json, not 'csv'"},
        {{"report", "--output", "-"},
         "--output - writes to standard output with --format json only"},
        {{"report", "--output", ""}, "--output needs a file name"},
        {{"report", "--page", "a3"}, "--page expects a4 or letter, not 'a3'"},
        {{"report", "--serial", "  "}, "--serial needs a serial number"},
        {{"report", "--count", "2"}, "--count is an option of read"},
        {{"report", "--rpm", "5"}, "--rpm is an option of the simulated encoder"},
        {{"zero", "--note", "x"}, "--note is an option of report"},
        {{"identify", "--output", "x"}, "--output is an option of report"},
        {{"mount-check", "--revolutions", "0"},
         "--revolutions expects a whole number from 1 to 100, not '0'"},
        {{"mount-check", "--timeout", "3601"}, "--timeout expects seconds from 1 to 3600"},
        {{"mount-check", "--gap-min", "-1"}, "--gap-min expects micrometres from 0 to 10000"},
        {{"mount-check", "--gap-max", "far"}, "--gap-max expects micrometres"},
        {{"mount-check", "--gap-variation-max", "nan"}, "--gap-variation-max expects micrometres"},
        {{"mount-check", "--gap-min", "250", "--gap-max", "150"}, "--gap-min is above --gap-max"},
        {{"mount-check", "--signal-min", "0"}, "--signal-min expects a signal level from 1"},
        {{"mount-check", "--output", ""}, "--output needs a file name"},
        {{"identify", "--output", "x"},
         "--output is an option of report, mount-check and commission"},
        {{"mount-check", "--interval", "10"}, "--interval is an option of the commands that poll"},
        {{"read", "--gap-min", "150"}, "--gap-min is an option of mount-check"},
        {{"selfcal", "--revolutions", "2"}, "--revolutions is an option of mount-check"},
        {{"commission", "--steps", ""},
         "--steps expects steps from check, selfcal, zero and verify, not ''"},
        {{"commission", "--tolerance", "1001"}, "--tolerance expects counts from 0 to 1000"},
        {{"commission", "--gap-min", "250", "--gap-max", "150"}, "--gap-min is above --gap-max"},
        {{"commission", "--profile", ""}, "--profile needs a file name"},
        {{"commission", "--format", "csv"}, "--format expects pdf or json, not 'csv'"},
        {{"commission", "--timeout", "5"}, "--timeout is an option of selfcal and mount-check"},
        {{"zero", "--position", "5"}, "--position is an option of the simulated encoder"},
        {{"commission", "--serial", "S"}, "--serial is an option of the simulated encoder"},
        {{"mount-check", "--steps", "check"}, "--steps is an option of commission"},
        {{"history", "--since", "yesterday"},
         "--since expects a UTC date (2026-12-13) or date and time (2026-12-13T09:46), not "
         "'yesterday'"},
    };
    for (const Case& k : cases) {
        const ParsedCommandLine p = parse(k.args);
        std::string shown;
        for (const auto& a : k.args) shown += a + " ";
        // The shown prefix echoes the arguments, so a failing case can be told apart from the
        // others in the list.
        EXPECT_NE(p.error.find(k.error), std::string::npos) << shown << "-> " << p.error;
        // A newline anywhere in the error would break the one-line rule that scripts rely on when
        // they read a single line.
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
}

// Every command takes --log, here with a path containing spaces. record also gets --seconds, since
// without it the parse fails with "record needs --seconds".
TEST(CommandLine, EveryCommandTakesAServiceLogAndHistoryItsFilters) {
    for (const char* word : {"ports", "identify", "read", "zero", "zero-multiturn", "reset-factory",
                             "reset-status", "selfcal", "record", "history", "mount-check"}) {
        std::vector<std::string> args{word, "--log", "/srv/line 3/service-log.jsonl"};
        if (std::string(word) == "record") args.insert(args.end(), {"--seconds", "1"});
        const ParsedCommandLine p = parse(args);
        ASSERT_EQ(p.error, "") << word;
        EXPECT_EQ(p.request.logPath, "/srv/line 3/service-log.jsonl") << word;
    }

    // --since takes a UTC time with fractional seconds and a trailing Z. The expected epoch
    // milliseconds end in 500, carried over from the ".5" of the seconds.
    const ParsedCommandLine h = parse({"history", "--serial", "SIM001", "--since",
                                       "2026-12-13T09:46:27.5Z", "--action", "selfcal"});
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.request.history.serial, "SIM001");
    EXPECT_EQ(h.request.history.action, "selfcal");
    ASSERT_TRUE(h.request.history.since);
    EXPECT_EQ(h.request.history.since->toMSecsSinceEpoch(), 1797155187500);
}

// Takes a date, or a date and time, in UTC, joined by T or a space, with optional seconds,
// fraction and Z. It refuses a trailing T, hours past 23, month 13, an explicit offset, other date
// orders, a one-digit day, and empty text.
TEST(HistorySince, ADateOrADateAndTimeInUtc) {
    struct Case {
        const char* text;
        const char* utc;  ///< ISO 8601 with milliseconds; null: not taken
    };
    const Case cases[] = {
        {"2026-12-13", "2026-12-13T00:00:00.000Z"},
        {"2026-12-13Z", "2026-12-13T00:00:00.000Z"},
        {"2026-12-13T09:46", "2026-12-13T09:46:00.000Z"},
        {"2026-12-13 09:46:27", "2026-12-13T09:46:27.000Z"},
        {"2026-12-13T09:46:27.123Z", "2026-12-13T09:46:27.123Z"},
        {"2026-12-13T", nullptr},
        {"2026-12-13T25:00", nullptr},
        {"2026-13-01", nullptr},
        {"2026-12-13T09:46+02:00", nullptr},
        {"13.12.2026", nullptr},
        {"2026-12-1", nullptr},
        {"", nullptr},
    };
    for (const Case& k : cases) {
        const std::optional<QDateTime> since = parseSince(k.text);
        if (!k.utc) {
            EXPECT_FALSE(since) << k.text;
            continue;
        }
        ASSERT_TRUE(since) << k.text;
        // Converting to UTC before formatting compares the instant itself, not just its text, and
        // ISODateWithMs always prints three fraction digits, as in each utc string.
        EXPECT_EQ(since->toUTC().toString(Qt::ISODateWithMs).toStdString(), k.utc) << k.text;
    }
}

// report alone names no serial, writes PDF (json false) and records no --page. pageGiven is kept
// apart from letter so that a page that was never chosen can be told from an explicit a4.
TEST(CommandLine, ReportNamesItsEncoderFormatOutputAndPage) {
    const ParsedCommandLine plain = parse({"report"});
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.request.command, Command::Report);
    EXPECT_EQ(plain.request.report.serial, "");
    EXPECT_FALSE(plain.request.report.json);
    EXPECT_FALSE(plain.request.report.pageGiven);
    EXPECT_EQ(plain.request.report.output, "");

    const ParsedCommandLine all =
        parse({"report", "--serial", "SIM001", "--format", "json", "--output", "-", "--note",
               "Line 3", "--page", "Letter", "--log", "shared.jsonl"});
    ASSERT_EQ(all.error, "");
    EXPECT_EQ(all.request.report.serial, "SIM001");
    EXPECT_TRUE(all.request.report.json);
    EXPECT_EQ(all.request.report.output, "-");
    EXPECT_EQ(all.request.report.note, "Line 3");
    EXPECT_TRUE(all.request.report.pageGiven);
    // "Letter" with a capital is taken as letter, so --page is matched regardless of case.
    EXPECT_TRUE(all.request.report.letter);
    EXPECT_EQ(all.request.logPath, "shared.jsonl");
    EXPECT_FALSE(all.request.encoder.simulate);
    EXPECT_TRUE(all.request.encoder.simArgs.empty());

    // With --simulate the serial number names the simulated encoder too: the same unit.
    const ParsedCommandLine simulated =
        parse({"report", "--simulate", "--serial", "X1", "--port", "/dev/ttyUSB0"});
    ASSERT_EQ(simulated.error, "");
    // With --simulate, --serial lands in report.serial and is also passed to the simulator, so the
    // report and the simulated encoder refer to one unit.
    EXPECT_EQ(simulated.request.report.serial, "X1");
    EXPECT_EQ(simulated.request.encoder.simArgs, (std::vector<std::string>{"--serial", "X1"}));
    EXPECT_EQ(simulated.request.encoder.ports, (std::vector<std::string>{"/dev/ttyUSB0"}));
}

// commission turns its profile options into key and value overrides. Their order is the parser's,
// not the command line's: --tolerance comes before --position on the command line, yet
// position_counts comes before tolerance_counts in overrides. The five free-text fields are kept
// as given.
TEST(CommandLine, CommissionTakesProfileKeysPeopleAndItsDocument) {
    const ParsedCommandLine p = parse(
        {"commission", "--steps",         "zero,check", "--gap-min",       "150",    "--tolerance",
         "7",          "--position",      "1000",       "--still-timeout", "9",      "--profile",
         "KR106.ini",  "--customer",      "ACME",       "--machine",       "M1",     "--axis",
         "X",          "--operator",      "Ann",        "--note",          "n",      "--format",
         "json",       "--output",        "c.json",     "--page",          "letter", "--interval",
         "20",         "--expect-serial", "S1",         "--log",           "l.jsonl"});
    ASSERT_EQ(p.error, "");
    const CommissionRequest& c = p.request.commission;
    EXPECT_EQ(c.overrides,
              (std::vector<std::pair<std::string, std::string>>{{"profile/steps", "zero,check"},
                                                                {"limits/gap_min_um", "150"},
                                                                {"zero/position_counts", "1000"},
                                                                {"zero/tolerance_counts", "7"},
                                                                {"zero/still_timeout_s", "9"}}));
    EXPECT_EQ(c.profilePath, "KR106.ini");
    // Joining the five fields checks all of them in one comparison: "ACME" + "M1" + "X" + "Ann" +
    // "n".
    EXPECT_EQ(c.customer + c.machine + c.axis + c.operatorName + c.note, "ACMEM1XAnnn");
    EXPECT_TRUE(c.json);
    EXPECT_EQ(c.output, "c.json");
    EXPECT_TRUE(c.letter && c.pageGiven);
    EXPECT_EQ(p.request.intervalMs, 20);
    EXPECT_EQ(p.request.expectSerial, "S1");
    EXPECT_EQ(p.request.logPath, "l.jsonl");
    EXPECT_TRUE(p.request.encoder.simArgs.empty()) << "--position is the reference's here";

    // With --simulate the position is the simulated shaft's start as well.
    const ParsedCommandLine simulated = parse({"commission", "--simulate", "--position", "12"});
    ASSERT_EQ(simulated.error, "");
    EXPECT_EQ(simulated.request.commission.overrides,
              (std::vector<std::pair<std::string, std::string>>{{"zero/position_counts", "12"}}));
    EXPECT_EQ(simulated.request.encoder.simArgs, (std::vector<std::string>{"--position", "12"}));
}

/// A setting a profile and the command line both take, read back from each.
struct SettingUse {
    // The key by which each case finds its row in the table of uses.
    const commission::Setting* setting;
    // Reads the parsed setting back out of a profile as a double, so every setting can be compared
    // with a case's taken value.
    double (*fromProfile)(const commission::Profile&);
    /// The commands that take it other than commission, and where each puts it.
    std::vector<std::pair<std::string, double (*)(const CliRequest&)>> commands;
    /// commission takes it too, as a key of the profile.
    bool commission = true;
};

// An empty optional becomes NaN, which equals nothing, not even NaN, so a setting left unset can
// never match an expected number.
double value(std::optional<double> v) {
    return v ? *v : std::nan("");
}

// The integer form of the same helper; every int converts to double exactly, so the comparison
// stays exact.
double value(std::optional<int> v) {
    return v ? *v : std::nan("");
}

// For each case, the text is first set as a profile key and the acceptance noted. The same text is
// then given as --option to every command that takes it, and the outcome must match: a refusal
// must give the option followed by the profile's reason, and an accepted value must read back from
// the request or, for commission, from a profile rebuilt from its overrides.
TEST(SharedSettings, AProfileAndTheCommandLineTakeTheSameValuesAndRefuseTheRestAlike) {
    namespace settings = commission::settings;
    using commission::Profile;
    // kCheckTimeout and kSelfCalTimeout set commission to false because commission refuses
    // --timeout. kZeroPosition and kStillTimeout list no other command, so commission alone takes
    // them from the command line.
    const std::vector<SettingUse> uses = {
        {&settings::kGapMin,
         [](const Profile& p) { return value(p.limits.gapMinUm); },
         {{"mount-check", [](const CliRequest& r) { return value(r.check.limits.gapMinUm); }}}},
        {&settings::kGapMax,
         [](const Profile& p) { return value(p.limits.gapMaxUm); },
         {{"mount-check", [](const CliRequest& r) { return value(r.check.limits.gapMaxUm); }}}},
        {&settings::kGapVariationMax,
         [](const Profile& p) { return value(p.limits.gapVariationMaxUm); },
         {{"mount-check",
           [](const CliRequest& r) { return value(r.check.limits.gapVariationMaxUm); }}}},
        {&settings::kSignalMin,
         [](const Profile& p) { return value(p.limits.signalMin); },
         {{"mount-check", [](const CliRequest& r) { return value(r.check.limits.signalMin); }}}},
        {&settings::kGapNominal,
         [](const Profile& p) { return value(p.gapNominalUm); },
         {{"mount-check", [](const CliRequest& r) { return value(r.check.gapNominalUm); }}}},
        {&settings::kRevolutions,
         [](const Profile& p) { return double(p.revolutions); },
         {{"mount-check", [](const CliRequest& r) { return double(r.check.revolutions); }}}},
        {&settings::kCheckTimeout,
         [](const Profile& p) { return double(p.checkTimeoutSeconds); },
         {{"mount-check", [](const CliRequest& r) { return r.check.timeoutSeconds; }}},
         false},
        {&settings::kSelfCalArc,
         [](const Profile& p) { return double(p.selfCalArcDegrees); },
         {{"selfcal", [](const CliRequest& r) { return double(r.arcDegrees); }}}},
        {&settings::kSelfCalTimeout,
         [](const Profile& p) { return double(p.selfCalTimeoutSeconds); },
         {{"selfcal", [](const CliRequest& r) { return double(r.timeoutSeconds); }}},
         false},
        {&settings::kZeroPosition,
         [](const Profile& p) { return double(p.zeroPositionCounts); },
         {}},
        {&settings::kZeroTolerance,
         [](const Profile& p) { return double(p.zeroToleranceCounts); },
         {{"zero", [](const CliRequest& r) { return double(r.toleranceCounts); }}}},
        {&settings::kStillTimeout,
         [](const Profile& p) { return double(p.stillTimeoutSeconds); },
         {}},
    };
    struct Case {
        const commission::Setting* setting;
        const char* text;
        double taken;  ///< NaN: refused
    };
    // NaN marks a refused text. The test checks it with std::isnan because NaN compares unequal
    // even to itself.
    const double no = std::nan("");
    // Worked edges: "1.5e2" is taken as 150, "900.5" is refused for the signal minimum, which
    // takes whole numbers only, and for the zero position 4294967295 is the highest accepted while
    // one more is refused.
    const Case cases[] = {
        {&settings::kGapMin, "0", 0},
        {&settings::kGapMin, "10000", 10000},
        {&settings::kGapMin, "150.5", 150.5},
        {&settings::kGapMin, "1.5e2", 150},
        {&settings::kGapMin, "-1", no},
        {&settings::kGapMin, "10000.5", no},
        {&settings::kGapMin, "nan", no},
        {&settings::kGapMax, "250", 250},
        {&settings::kGapMax, "far", no},
        {&settings::kGapVariationMax, "40", 40},
        {&settings::kGapVariationMax, "inf", no},
        {&settings::kGapNominal, "200", 200},
        {&settings::kGapNominal, "20000", no},
        {&settings::kSignalMin, "1", 1},
        {&settings::kSignalMin, "65535", 65535},
        {&settings::kSignalMin, "0", no},
        {&settings::kSignalMin, "65536", no},
        {&settings::kSignalMin, "900.5", no},
        {&settings::kRevolutions, "1", 1},
        {&settings::kRevolutions, "100", 100},
        {&settings::kRevolutions, "0", no},
        {&settings::kRevolutions, "101", no},
        {&settings::kCheckTimeout, "1", 1},
        {&settings::kCheckTimeout, "3600", 3600},
        {&settings::kCheckTimeout, "0", no},
        {&settings::kCheckTimeout, "3601", no},
        {&settings::kCheckTimeout, "1.5", no},
        {&settings::kSelfCalArc, "180", 180},
        {&settings::kSelfCalArc, "360", 360},
        {&settings::kSelfCalArc, "179", no},
        {&settings::kSelfCalArc, "361", no},
        {&settings::kSelfCalTimeout, "1", 1},
        {&settings::kSelfCalTimeout, "40", 40},
        {&settings::kSelfCalTimeout, "0", no},
        {&settings::kSelfCalTimeout, "41", no},
        {&settings::kZeroPosition, "0", 0},
        {&settings::kZeroPosition, "4294967295", 4294967295.0},
        {&settings::kZeroPosition, "-1", no},
        {&settings::kZeroPosition, "4294967296", no},
        {&settings::kZeroPosition, "12x", no},
        {&settings::kZeroTolerance, "0", 0},
        {&settings::kZeroTolerance, "1000", 1000},
        {&settings::kZeroTolerance, "1001", no},
        {&settings::kZeroTolerance, "1000000", no},
        {&settings::kZeroTolerance, "-1", no},
        {&settings::kStillTimeout, "1", 1},
        {&settings::kStillTimeout, "3600", 3600},
        {&settings::kStillTimeout, "0", no},
        {&settings::kStillTimeout, "3601", no},
    };
    // Collects each setting that has at least one case, so the final check fails if a setting in
    // kAll was never tried.
    std::set<const commission::Setting*> tried;
    for (const Case& k : cases) {
        const commission::Setting& setting = *k.setting;
        const auto use = std::find_if(uses.begin(), uses.end(),
                                      [&](const SettingUse& u) { return u.setting == k.setting; });
        // A case whose setting has no row in uses stops the test, since none of the later steps
        // could run for it.
        ASSERT_NE(use, uses.end()) << setting.key;
        tried.insert(k.setting);
        const std::string option = "--" + std::string(setting.option);
        SCOPED_TRACE(option + " " + k.text);

        // The profile's file.
        commission::Profile profile;
        std::string why;
        // why receives the refusal text when the key is not accepted, and it is reused below as
        // the expected command-line error.
        const bool taken = commission::setProfileKey(profile, setting.key, k.text, why);
        EXPECT_EQ(taken, !std::isnan(k.taken)) << why;
        if (taken) {
            EXPECT_EQ(use->fromProfile(profile), k.taken);
        } else {
            // The setting's own refusal wording must match what the profile reported, so the
            // profile and the command line describe a bad value the same way.
            EXPECT_EQ(why, setting.refusal(k.text));
        }

        // Every command that takes it, commission's as a profile key over the profile's.
        auto commands = use->commands;
        // commission is added with a null reader: its value is only visible through the overrides,
        // which are rebuilt into a profile below.
        if (use->commission) commands.emplace_back("commission", nullptr);
        for (const auto& [command, fromRequest] : commands) {
            SCOPED_TRACE(command);
            // Builds a command line such as {"mount-check", "--gap-min", "-1"}: only the one
            // option, so any error comes from that value.
            const ParsedCommandLine p = parse({command, option, k.text});
            if (!taken) {
                // The error must be exactly "--gap-min " followed by the profile's reason, not
                // just contain it.
                EXPECT_EQ(p.error, option + " " + why);
                continue;
            }
            ASSERT_EQ(p.error, "");
            if (fromRequest != nullptr) {
                EXPECT_EQ(fromRequest(p.request), k.taken);
                continue;
            }
            // A default profile with only the overrides applied; each override must be accepted
            // again, or the key and text the parser produced would not round-trip.
            commission::Profile overridden;
            for (const auto& [key, text] : p.request.commission.overrides) {
                ASSERT_TRUE(commission::setProfileKey(overridden, key, text, why)) << why;
            }
            EXPECT_EQ(use->fromProfile(overridden), k.taken);
        }
    }
    // Equal sizes mean every setting in kAll has at least one case.
    EXPECT_EQ(tried.size(), commission::settings::kAll.size()) << "a setting with no case";
}

// --help and -v set their flags without a command word, and --version parses without the "no
// command given" error that an empty command line gives.
TEST(CommandLine, HelpAndVersionNeedNoCommand) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-v"}).version);
    EXPECT_EQ(parse({"--version"}).error, "");
}

// Each command, option and heading only has to appear somewhere in the help text.
TEST(CommandLine, HelpDescribesEveryCommandOptionAndExitCode) {
    const std::string help = helpText();
    for (const char* word :
         {"ports",         "identify",         "read",       "zero",     "zero-multiturn",
          "reset-factory", "reset-status",     "selfcal",    "record",   "--format",
          "--count",       "--seconds",        "--interval", "--arc",    "--timeout",
          "--out",         "--port",           "--simulate", "--baud",   "--selfcal-ms",
          "Exit codes",    "history",          "--log",      "--serial", "--since",
          "--action",      "--reconnect-wait", "report",     "--output", "--note",
          "--page"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    for (const char* word : {"mount-check", "--revolutions", "--gap-min", "--gap-max",
                             "--gap-variation-max", "--signal-min", "--output"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    for (const char* code :
         {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  ", "\n  6  ", "\n  7  "}) {
        EXPECT_NE(help.find(code), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace ts::cli
