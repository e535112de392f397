// Reading turnscope-cli's command line: which command, then the options every command shares
// (the format, --output, the encoder expected, the service log, the poll interval, where to
// search), read here once for all; each command reads its own beside its code.
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <algorithm>
#include <functional>

#include "cli/cli_help.h"
#include "cli/commands.h"
#include "cli/option_reader.h"
#include "link/baud_rates.h"
#include "sim/sim_options.h"

namespace ts::cli {

namespace {

bool isSimulatorOption(std::string_view name) {
    const std::vector<sim::SimOptionEntry> entries = sim::simOptionEntries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const sim::SimOptionEntry& entry) { return entry.name == name; });
}

bool takesOwn(const CommandSpec& command, std::string_view name) {
    return std::find(command.own.begin(), command.own.end(), name) != command.own.end();
}

/// An option every command of a kind takes, and how an error names those commands (empty:
/// by their words).
struct SharedOption {
    std::string_view name;
    bool (*takes)(const CommandSpec&);
    std::string_view owners;
};
constexpr SharedOption kSharedOptions[] = {
    {"interval", [](const CommandSpec& c) { return c.polls; }, "the commands that poll"},
    {"expect-serial", [](const CommandSpec& c) { return c.talksToEncoder; },
     "the commands that talk to an encoder"},
    {"expect-part", [](const CommandSpec& c) { return c.talksToEncoder; },
     "the commands that talk to an encoder"},
    {"require-log", [](const CommandSpec& c) { return c.changesEncoder; },
     "the commands that change the encoder"},
    {"output", [](const CommandSpec& c) { return c.output != OutputFile::None; }, ""},
    {"note", [](const CommandSpec& c) { return c.document != nullptr; }, ""},
    {"page", [](const CommandSpec& c) { return c.document != nullptr; }, ""},
};

/// "read and record": the words of the commands `takes` picks, in the help's order.
std::string commandWords(const std::function<bool(const CommandSpec&)>& takes) {
    std::vector<std::string> words;
    for (const CommandSpec* c : commandSpecs()) {
        if (takes(*c)) words.emplace_back(c->word);
    }
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
        out += words[i];
    }
    return out;
}

/// The first option given that belongs to other commands only, in words; empty when there
/// is none. The options of the search (the simulated encoder's among them) are read with it.
std::string foreignOption(const OptionReader& options, const CommandSpec& command) {
    for (const std::string& name : options.given()) {
        if (isSimulatorOption(name)) continue;
        const auto shared = std::find_if(std::begin(kSharedOptions), std::end(kSharedOptions),
                                         [&](const SharedOption& o) { return o.name == name; });
        if (shared != std::end(kSharedOptions)) {
            if (shared->takes(command)) continue;
            const std::string owners =
                shared->owners.empty() ? commandWords(shared->takes) : std::string(shared->owners);
            return "--" + name + " is an option of " + owners;
        }
        if (takesOwn(command, name)) continue;
        const std::string owners =
            commandWords([&](const CommandSpec& c) { return takesOwn(c, name); });
        if (!owners.empty()) return "--" + name + " is an option of " + owners;
    }
    return {};
}

/// A command that searches no encoder takes its own options, --format and --log only.
std::string outsideOptions(const OptionReader& options, const CommandSpec& command) {
    for (const std::string& name : options.given()) {
        if (name != "format" && name != "log" && !takesOwn(command, name)) {
            return "--" + name + " is not an option of " + std::string(command.word);
        }
    }
    return {};
}

/// --format: text, csv or json; a document's, pdf or json.
std::string readFormat(const OptionReader& options, const CommandSpec& command, CliRequest& r) {
    if (command.document != nullptr) {
        if (!options.isSet("format")) return {};
        const std::string f = options.value("format");
        if (f != "pdf" && f != "json") return rejected("format", "pdf or json", f);
        command.document(r).json = f == "json";
        return {};
    }
    r.format = command.format;
    if (!options.isSet("format")) return {};
    const std::string f = options.value("format");
    if (f == "text") {
        r.format = Format::Text;
    } else if (f == "csv") {
        r.format = Format::Csv;
    } else if (f == "json") {
        r.format = Format::Json;
    } else {
        return rejected("format", "text, csv or json", f);
    }
    return {};
}

/// --output, --note and --page of a document.
std::string readDocument(const OptionReader& options, DocumentRequest& document,
                         OutputFile output) {
    if (options.isSet("output")) {
        document.output = options.value("output");
        if (output == OutputFile::FileOrStandardOutput) {
            if (document.output.empty()) {
                return "--output needs a file name, or - for standard output";
            }
            if (document.output == "-" && !document.json) {
                return "--output - writes to standard output with --format json only";
            }
        } else if (document.output.empty()) {
            return "--output needs a file name";
        }
    }
    document.note = options.value("note");
    if (options.isSet("page")) {
        // a4 or letter, in any case
        const std::string page =
            QString::fromStdString(options.value("page")).toLower().toStdString();
        if (page != "a4" && page != "letter") return rejected("page", "a4 or letter", page);
        document.letter = page == "letter";
        document.pageGiven = true;
    }
    return {};
}

/// What the command takes of the options every command shares, --format and the search's
/// aside.
std::string readShared(const OptionReader& options, const CommandSpec& command, CliRequest& r) {
    if (command.document != nullptr) {
        if (std::string why = readDocument(options, command.document(r), command.output);
            !why.empty()) {
            return why;
        }
    } else if (command.output != OutputFile::None) {
        if (std::string why = options.nonEmpty("output", "a file name", r.output); !why.empty()) {
            return why;
        }
    }
    if (command.talksToEncoder) {
        if (std::string why = options.nonEmpty("expect-serial", "a serial number", r.expectSerial);
            !why.empty()) {
            return why;
        }
        if (std::string why = options.nonEmpty("expect-part", "a part number", r.expectPart);
            !why.empty()) {
            return why;
        }
    }
    r.requireLog = command.changesEncoder && options.isSet("require-log");
    if (std::string why = options.nonEmpty("log", "a file name", r.logPath); !why.empty()) {
        return why;
    }
    if (command.polls && options.isSet("interval")) {
        const std::string v = options.value("interval");
        const auto ms = wholeNumber(v, 10, 1000);
        if (!ms) return rejected("interval", "milliseconds from 10 to 1000", v);
        r.intervalMs = static_cast<int>(*ms);
    }
    return {};
}

/// Where to search: --port, --simulate and the simulated encoder's options, --baud.
std::string readSearch(const OptionReader& options, const CommandSpec& command, CliRequest& r) {
    if (options.isSet("serial") && !takesOwn(command, "serial") && !options.isSet("simulate")) {
        return "--serial is an option of the simulated encoder (with --simulate) and of history";
    }
    QStringList ownMeaning;
    for (const std::string_view name : command.own) {
        if (isSimulatorOption(name)) ownMeaning << QString::fromUtf8(name.data(), name.size());
    }
    if (std::string why = readEncoderOptions(options.parser(), r.encoder, ownMeaning);
        !why.empty()) {
        return why;
    }
    if (r.encoder.simulate) {
        // The simulated encoder's options are checked here, with the program's own: wrong
        // usage is one line and exit code 2 before anything starts.
        const sim::SimOptionsResult simulated = sim::parseSimOptions(r.encoder.simArgs);
        if (simulated.asked()) return "--help and --version are the program's own options";
        if (!simulated.ok()) return simulated.error;
    }
    if (!r.encoder.baud.empty()) {
        const auto baud = wholeNumber(r.encoder.baud, 1, 100'000'000);
        bool known = false;
        std::vector<std::string> rates;
        for (std::uint32_t rate : kBaudRates) {
            known = known || (baud && *baud == rate);
            rates.push_back(std::to_string(rate));
        }
        if (!known) return rejected("baud", wordList(rates), r.encoder.baud);
        r.baud = static_cast<std::uint32_t>(*baud);
    }
    return {};
}

/// Reads the options given for `command`; returns the reason they cannot be used.
std::string readOptions(const OptionReader& options, const CommandSpec& command, CliRequest& r) {
    r.command = command.command;
    if (std::string why = readFormat(options, command, r); !why.empty()) return why;
    if (std::string why = foreignOption(options, command); !why.empty()) return why;
    if (!command.searches) {
        if (std::string why = outsideOptions(options, command); !why.empty()) return why;
    }
    if (command.read != nullptr) {
        if (std::string why = command.read(options, r); !why.empty()) return why;
    }
    if (std::string why = readShared(options, command, r); !why.empty()) return why;
    return command.searches ? readSearch(options, command, r) : std::string();
}

}  // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    declareOptions(parser);
    ParsedCommandLine out;
    if (!parser.parse(arguments)) {
        out.error = parser.errorText().toStdString();
        return out;
    }
    out.help = parser.isSet(QStringLiteral("help"));
    out.version = parser.isSet(QStringLiteral("version"));
    if (out.help || out.version) return out;

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        out.error = "no command given (turnscope-cli --help lists them)";
        return out;
    }
    const std::string word = words.front().toStdString();
    const CommandSpec* command = commandNamed(word);
    if (command == nullptr) {
        out.error = "unknown command '" + word + "' (turnscope-cli --help lists them)";
        return out;
    }
    if (words.size() > 1) {
        out.error = "unexpected argument '" + words.at(1).toStdString() + "'";
        return out;
    }
    out.error = readOptions(OptionReader(parser), *command, out.request);
    return out;
}

std::string helpText() {
    QCommandLineParser parser;
    declareOptions(parser);
    return parser.helpText().toStdString();
}

}  // namespace ts::cli
