#pragma once

#include <QCommandLineParser>
#include <map>
#include <QStringList>
#include <string>
#include <vector>

namespace ts {

/// Where to look for the encoder, as both programs take it on their command line:
/// --port PATH (repeatable), and --simulate with the simulated encoder's own options.
struct EncoderOptions {
    std::vector<std::string> ports;    ///< searched first, in the order given
    bool simulate = false;             ///< serve a simulated encoder in the process
    std::vector<std::string> simArgs;  ///< the simulator's options, "--name" and value
    std::string baud;                  ///< --baud as given; empty when absent
};

/// Adds --port, --simulate, --baud (described by `baudHelp`) and every option of the
/// simulated encoder to `parser`. `portHelp` and `simulateHelp` replace the descriptions of
/// --port and --simulate for a program that searches differently; empty keeps them.
/// `ownMeaning` replaces the description of a simulator option (by name) that the program
/// also takes for a purpose of its own.
void addEncoderOptions(QCommandLineParser& parser, const QString& baudHelp,
                       const QString& portHelp = {}, const QString& simulateHelp = {},
                       const std::map<std::string, QString>& ownMeaning = {});

/// Reads what addEncoderOptions() added from a parser that has parsed its arguments. The
/// simulator's options (--baud among them) are passed on in the order given. Returns the
/// reason they cannot be used, empty when they can. `ownWithoutSimulate` names simulator
/// options the program reads with a meaning of its own when there is no --simulate (as it
/// does --baud); with --simulate they go to the simulated encoder as well.
std::string readEncoderOptions(const QCommandLineParser& parser, EncoderOptions& out,
                               const QStringList& ownWithoutSimulate = {});

}  // namespace ts
