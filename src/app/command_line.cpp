/*
 * Parses the program's arguments with QCommandLineParser, which configure sets up afresh for each
 * of the three entry points, so the help text, the early help/version probe and the full parse all
 * know the same options. The full parse rejects any positional argument, then lets
 * readEncoderOptions fill the port, simulation and simulator fields, and takes its text as the
 * error.
 */
#include "app/command_line.h"

#include "cmdline/encoder_options.h"

namespace ts {

namespace {

void configure(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Finds a Vemra-2 encoder on the serial ports, polls it and shows its "
                       "state. The window system's own options (-platform, -style, -display, "
                       "...) are taken as well."));
    parser.addHelpOption();
    parser.addVersionOption();
    addEncoderOptions(parser, QStringLiteral("With --simulate: the only rate the simulated encoder "
                                             "answers at. The search always tries every rate."));
}

// QCommandLineParser::parse skips the first entry as the program name, and these arguments come
// without one.
QStringList withProgramName(const std::vector<std::string>& args) {
    QStringList list{QStringLiteral("turnscope")};
    for (const auto& a : args) list << QString::fromStdString(a);
    return list;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    QCommandLineParser parser;
    configure(parser);
    CommandLine cl;
    if (!parser.parse(withProgramName(args))) {
        cl.error = parser.errorText().toStdString();
        return cl;
    }
    cl.help = parser.isSet(QStringLiteral("help"));
    cl.version = parser.isSet(QStringLiteral("version"));
    if (!parser.positionalArguments().isEmpty()) {
        cl.error =
            "unexpected argument '" + parser.positionalArguments().front().toStdString() + "'";
        return cl;
    }
    EncoderOptions options;
    // An empty text from readEncoderOptions leaves error empty, so the options can be used; the
    // fields are copied either way.
    cl.error = readEncoderOptions(parser, options);
    cl.ports = options.ports;
    cl.simulate = options.simulate;
    cl.simArgs = options.simArgs;
    return cl;
}

CommandLine helpOrVersion(const std::vector<std::string>& args) {
    QCommandLineParser parser;
    configure(parser);
    // The window system's options are single-dash words: read them as unknown long options
    // here (ignored), never as bundles of single letters that might spell -v or -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The result of parse is not looked at: unknown options are expected here.
    parser.parse(withProgramName(args));
    CommandLine cl;
    cl.help = parser.isSet(QStringLiteral("help"));
    cl.version = parser.isSet(QStringLiteral("version"));
    return cl;
}

std::string commandLineHelp() {
    QCommandLineParser parser;
    configure(parser);
    return parser.helpText().toStdString();
}

}  // namespace ts
