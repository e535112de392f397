/*
 * Table-driven tests of command-line parsing. parseCommandLine is checked for the ports it
 * collects, the simulator switch, the simulator options passed through, and the errors it reports.
 * helpOrVersion is checked separately: it must find help and version requests among the window
 * system's single-dash options and unknown words. A few direct calls cover --help, --version and
 * the help text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace ts {
namespace {

TEST(CommandLine, PortsSimulatorOptionsAndErrors) {
    // The ports, simulate and simArgs fields are compared only in a case whose error is false.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> ports;
        bool simulate;
        std::vector<std::string> simArgs;
        bool error;
    };
    // The cases pin these rules. --port may repeat and keeps its order. "--opt=value" becomes two
    // arguments. A simulator option may repeat and may come before --simulate. An empty port, a
    // bare --port, an unknown option, a stray word and a value given to a flag are all errors.
    const Case cases[] = {
        {{}, {}, false, {}, false},
        {{"--port", "/dev/ttyUSB3", "--port=/dev/ttyACM0"},
         {"/dev/ttyUSB3", "/dev/ttyACM0"},
         false,
         {},
         false},
        {{"--rpm", "12", "--simulate", "--baud=921600"},
         {},
         true,
         {"--rpm", "12", "--baud", "921600"},
         false},
        {{"--port", "/tmp/my encoder", "--simulate", "--error", "--rpm", "1", "--rpm", "2"},
         {"/tmp/my encoder"},
         true,
         {"--error", "--rpm", "1", "--rpm", "2"},
         false},
        {{"--simulate", "--port", "/dev/x"}, {"/dev/x"}, true, {}, false},
        {{"--rpm", "12"}, {}, false, {"--rpm", "12"}, true},  // simulator options need --simulate
        {{"--port"}, {}, false, {}, true},
        {{"--port", ""}, {}, false, {}, true},
        {{"--bogus"}, {}, false, {}, true},
        {{"stray"}, {}, false, {}, true},
        {{"--simulate", "--error=1"}, {}, true, {}, true},  // a flag takes no value
    };
    for (const auto& k : cases) {
        const CommandLine cl = parseCommandLine(k.args);
        // The trace names only the first argument, so it is the only way to tell failing cases
        // apart.
        SCOPED_TRACE(k.args.empty() ? std::string("(none)") : k.args.front());
        // Streaming the message means an unexpected error shows its own text.
        EXPECT_EQ(cl.error.empty(), !k.error) << cl.error;
        if (k.error) continue;
        EXPECT_EQ(cl.ports, k.ports);
        EXPECT_EQ(cl.simulate, k.simulate);
        EXPECT_EQ(cl.simArgs, k.simArgs);
    }
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    // Both simulator option names must appear in the help text.
    EXPECT_NE(commandLineHelp().find("--simulate"), std::string::npos);
    EXPECT_NE(commandLineHelp().find("--selfcal-ms"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionAreFoundAmongTheWindowSystemsOptions) {
    struct Case {
        std::vector<std::string> args;
        bool help, version;
    };
    // The window system's options are single-dash words: never read as bundled letters
    // (-reverse holds a "v", -nograb an "h"... of sorts).
    const Case cases[] = {
        {{"-platform", "offscreen", "--version"}, false, true},
        {{"-reverse", "-style", "fusion"}, false, false},
        {{"-qwindowgeometry", "100x100", "-h"}, true, false},
        {{"--port", "/dev/x", "--bogus", "-v"}, false, true},
    };
    // helpOrVersion reports help or version even when other arguments would make parseCommandLine
    // fail, as with "--bogus" before "-v".
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.front());
        const CommandLine cl = helpOrVersion(k.args);
        EXPECT_EQ(cl.help, k.help);
        EXPECT_EQ(cl.version, k.version);
    }
}

}  // namespace
}  // namespace ts
