/*
 * Registers the encoder-search options (--port, --simulate, --baud) and every simulator option on
 * a QCommandLineParser, then reads them back into an EncoderOptions once the parser has parsed.
 * addEncoderOptions must run before parsing. readEncoderOptions runs after, and its walk over
 * optionNames() depends on each simulator option having been added. Simulator options are
 * forwarded as "--name" plus value, in the order given. Without --simulate they are refused,
 * unless the program takes them with a meaning of its own.
 */
#include "cmdline/encoder_options.h"

#include <algorithm>
#include <map>

#include "sim/sim_options.h"

namespace ts {

namespace {

constexpr const char* kBaud = "baud";

// Matches the name exactly against the simulator's option list. --baud is in that list, which is
// why both functions below treat it apart.
bool isSimulatorOption(const QString& name) {
    const auto entries = sim::simOptionEntries();
    return std::any_of(entries.begin(), entries.end(), [&](const sim::SimOptionEntry& entry) {
        return name == QString::fromStdString(entry.name);
    });
}

}  // namespace

void addEncoderOptions(QCommandLineParser& parser, const QString& baudHelp, const QString& portHelp,
                       const QString& simulateHelp,
                       const std::map<std::string, QString>& ownMeaning) {
    parser.addOption({QStringLiteral("port"),
                      !portHelp.isEmpty()
                          ? portHelp
                          : QStringLiteral("Also search this serial device, before the system's "
                                           "ports (repeatable; searched in the order given)."),
                      QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("simulate"),
                      !simulateHelp.isEmpty()
                          ? simulateHelp
                          : QStringLiteral("Serve a simulated encoder on a pseudo-terminal inside "
                                           "the program and search it first; the simulator's "
                                           "options below set it up.")});
    // --baud is added once here, with the program's own help, and skipped in the loop below so the
    // parser never registers it twice.
    parser.addOption({QString::fromLatin1(kBaud), baudHelp, QStringLiteral("RATE")});
    for (const sim::SimOptionEntry& entry : sim::simOptionEntries()) {
        if (entry.name == kBaud) continue;
        const auto own = ownMeaning.find(entry.name);
        const QString help = own != ownMeaning.end() ? own->second
                                                     : QStringLiteral("Simulator: ") +
                                                           QString::fromStdString(entry.help);
        // An entry with no value name becomes a plain flag. One with a value name takes an
        // argument, shown under that name.
        if (entry.value.empty()) {
            parser.addOption({QString::fromStdString(entry.name), help});
        } else {
            parser.addOption(
                {QString::fromStdString(entry.name), help, QString::fromStdString(entry.value)});
        }
    }
}

std::string readEncoderOptions(const QCommandLineParser& parser, EncoderOptions& out,
                               const QStringList& ownWithoutSimulate) {
    // Resetting first means no field from an earlier call survives into this one.
    out = EncoderOptions{};
    for (const QString& port : parser.values(QStringLiteral("port"))) {
        // An empty --port value stops reading at once. The ports already pushed stay in `out`, and
        // the returned reason is non-empty.
        if (port.isEmpty()) return "--port needs a device path";
        out.ports.push_back(port.toStdString());
    }
    out.simulate = parser.isSet(QStringLiteral("simulate"));
    if (parser.isSet(QString::fromLatin1(kBaud))) {
        out.baud = parser.value(QString::fromLatin1(kBaud)).toStdString();
    }
    // The simulator's options, in the order given; an option given twice counts twice.
    std::map<QString, int> seen;
    for (const QString& name : parser.optionNames()) {
        if (!isSimulatorOption(name)) continue;
        if (!out.simulate) {
            // Without --simulate, --baud and the names in ownWithoutSimulate belong to the
            // program, so they are neither forwarded nor refused.
            if (name == QString::fromLatin1(kBaud)) continue;  // the program's own meaning
            if (ownWithoutSimulate.contains(name)) continue;
            return "--" + name.toStdString() +
                   " is an option of the simulated encoder: it needs --simulate";
        }
        // optionNames() lists a name once per occurrence, while values() holds all of its values.
        // The per-name counter pairs the n-th occurrence with the n-th value. For example, --foo a
        // --foo b yields index 0, then 1, forwarding "--foo a --foo b". A flag has no values, so
        // only its name is pushed.
        const int index = seen[name]++;
        const QStringList values = parser.values(name);
        out.simArgs.push_back("--" + name.toStdString());
        if (index < values.size()) out.simArgs.push_back(values[index].toStdString());
    }
    return {};
}

}  // namespace ts
