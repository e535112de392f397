/*
 * Turns the program's arguments into a CliRequest, or into one line of error text.
 * parseCommandLine builds a QCommandLineParser through configure, which declares every option with
 * its help text. After parsing, help and version end the work early; otherwise the first
 * positional word picks the command. readValues then reads and range-checks each option, handing
 * report and commission to their own readers. A table of bit masks rejects options that belong to
 * other commands, and readLineOptions checks the simulator's arguments and --baud last. helpText
 * builds the same parser to print the help, so the help shows exactly the options parsing accepts.
 */
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <array>
#include <charconv>
#include <cmath>

#include "commission/profile.h"
#include "link/baud_rates.h"
#include "mounting/limit_values.h"
#include "session/service_log.h"
#include "sim/sim_options.h"

namespace ts::cli {

namespace {

// Pairs a word the user types with its Command; parseCommandLine compares the first positional
// argument against each entry of kCommands.
struct CommandName {
    const char* word;
    Command command;
};
// Every command word the program accepts. The lookup loop in parseCommandLine does not stop at a
// match, so if a word appeared twice its last entry would win.
constexpr auto kCommands = std::to_array<CommandName>({
    {"ports", Command::Ports},
    {"identify", Command::Identify},
    {"read", Command::Read},
    {"zero", Command::Zero},
    {"zero-multiturn", Command::ZeroMultiturn},
    {"reset-factory", Command::ResetFactory},
    {"reset-status", Command::ResetStatus},
    {"selfcal", Command::SelfCal},
    {"record", Command::Record},
    {"history", Command::History},
    {"report", Command::Report},
    {"mount-check", Command::MountCheck},
    {"commission", Command::Commission},
});

// One bit per Command, at the enum's underlying value: a command whose value is 3 gives 8. Each
// Command's value must stay below the width of unsigned for the shift to be defined.
constexpr unsigned bit(Command c) {
    return 1u << static_cast<unsigned>(c);
}

/// The options that belong to some commands only, and the commands they belong to.
struct CommandOption {
    // The long option name without its dashes, exactly as passed to parser.isSet.
    const char* name;
    unsigned commands;   ///< bit(Command) of each
    const char* owners;  ///< as the error message names them
};
/// Every command that talks to an encoder.
constexpr unsigned kEncoderCommands =
    bit(Command::Identify) | bit(Command::Read) | bit(Command::Zero) | bit(Command::ZeroMultiturn) |
    bit(Command::ResetFactory) | bit(Command::ResetStatus) | bit(Command::SelfCal) |
    bit(Command::Record) | bit(Command::MountCheck) | bit(Command::Commission);
/// The commands that change or unlock the encoder, and so write the service log.
constexpr unsigned kChangingCommands = bit(Command::Zero) | bit(Command::ZeroMultiturn) |
                                       bit(Command::ResetFactory) | bit(Command::ResetStatus) |
                                       bit(Command::SelfCal) | bit(Command::Record) |
                                       bit(Command::Commission);
// The two commands that run a mounting check; the limit options, --revolutions and --gap-nominal
// belong to both.
constexpr unsigned kCheckCommands = bit(Command::MountCheck) | bit(Command::Commission);

// foreignOption walks this table in order and reports the first listed option that is set but not
// allowed. Options missing from the table are not checked here, so any command passes this test
// with them: --format, --log, --baud, --port, --simulate, --serial and --position. History and the
// --serial rule check some of those separately.
constexpr auto kCommandOptions = std::to_array<CommandOption>({
    {"count", bit(Command::Read), "read"},
    {"seconds", bit(Command::Read) | bit(Command::Record), "read and record"},
    {"reconnect-wait", bit(Command::Read) | bit(Command::Record), "read and record"},
    {"interval",
     bit(Command::Read) | bit(Command::Record) | bit(Command::Zero) | bit(Command::ZeroMultiturn) |
         bit(Command::ResetFactory) | bit(Command::ResetStatus) | bit(Command::Commission),
     "the commands that poll"},
    {"arc", bit(Command::SelfCal) | bit(Command::Commission), "selfcal and commission"},
    {"timeout", bit(Command::SelfCal) | bit(Command::MountCheck), "selfcal and mount-check"},
    {"out", bit(Command::Record), "record"},
    {"expect-serial", kEncoderCommands, "the commands that talk to an encoder"},
    {"expect-part", kEncoderCommands, "the commands that talk to an encoder"},
    {"tolerance", bit(Command::Zero) | bit(Command::Commission), "zero and commission"},
    {"require-log", kChangingCommands, "the commands that change the encoder"},
    {"since", bit(Command::History), "history"},
    {"action", bit(Command::History), "history"},
    {"output", bit(Command::Report) | kCheckCommands, "report, mount-check and commission"},
    {"note", bit(Command::Report) | bit(Command::Commission), "report and commission"},
    {"page", bit(Command::Report) | bit(Command::Commission), "report and commission"},
    {"part", bit(Command::Report), "report"},
    {"check", bit(Command::Report), "report"},
    {"revolutions", kCheckCommands, "mount-check and commission"},
    {"gap-min", kCheckCommands, "mount-check and commission"},
    {"gap-max", kCheckCommands, "mount-check and commission"},
    {"gap-variation-max", kCheckCommands, "mount-check and commission"},
    {"signal-min", kCheckCommands, "mount-check and commission"},
    {"gap-nominal", kCheckCommands, "mount-check and commission"},
    {"steps", bit(Command::Commission), "commission"},
    {"profile", bit(Command::Commission), "commission"},
    {"customer", bit(Command::Commission), "commission"},
    {"machine", bit(Command::Commission), "commission"},
    {"axis", bit(Command::Commission), "commission"},
    {"operator", bit(Command::Commission), "commission"},
    {"still-timeout", bit(Command::Commission), "commission"},
});

// Handed to setApplicationDescription, so --help prints it above the option list. Its lines are
// wrapped by hand. The baud rates in its prose are typed in, not taken from kBaudRates, which is
// what baudList and readLineOptions use.
constexpr const char* kDescription =
    "\n"
    "Drives a Vemra-2 encoder from a shell, a script or a production line, with the same\n"
    "bytes, order and pauses on the serial line as the Turnscope window. Every command but\n"
    "ports, history and a report given --serial first searches for the encoder as the\n"
    "window does: on the system's serial ports (only those given with --port, or the\n"
    "simulated encoder of --simulate, when given), at the rates 115200, 128000, 230400,\n"
    "256000, 500000, 1000000 and 921600 in this order, or only at the rate --baud fixes.\n"
    "\n"
    "Commands:\n"
    "  ports           List the ports a search tries, one a line: device path and driver tag.\n"
    "  identify        Read the identification: port, baud rate, part number, serial number,\n"
    "                  firmware, resolution, counts per revolution, multiturn, code length,\n"
    "                  ring diameter.\n"
    "  read            Poll the encoder; print a row per full poll cycle: time_ms,\n"
    "                  position_counts, position_deg, multiturn, error, status,\n"
    "                  status_flags, speed, temperature_c, signal_level, air_gap_um (CSV\n"
    "                  with a header row unless --format says otherwise). Ends after\n"
    "                  --count N rows, after --seconds S, or when interrupted, with a\n"
    "                  summary on standard error (cycles, cycles per second, time-outs,\n"
    "                  reconnections). --interval MS: poll step interval, 10 to 1000\n"
    "                  (default 50). --reconnect-wait S: after a lost connection, look\n"
    "                  for the same unit again for S seconds and go on (default 0).\n"
    "  zero            \"Set zero here\": the present position becomes the encoder's zero\n"
    "                  and is stored; refused while the encoder reports an error. Prints\n"
    "                  what the next poll cycle reports, with how far from zero it reads\n"
    "                  (turns included; -1 is the last count of the turn before): at most\n"
    "                  --tolerance COUNTS either way (default 5; a still shaft reads a\n"
    "                  count or two off, before the zero and after it).\n"
    "  zero-multiturn  \"Multiturn 0\" of a multiturn encoder: its turn counter becomes 0.\n"
    "  reset-factory   \"Reset to Factory\": the encoder's factory settings.\n"
    "  reset-status    \"Reset\" of the persistent status (firmware minor version 9 or later).\n"
    "                  The four commands above print what the next poll cycle reports;\n"
    "                  --interval MS as for read.\n"
    "  selfcal         \"Start Self-Cal\" over --arc DEG (180 to 360, default 360) with\n"
    "                  --timeout S (1 to 40, default 10; sent to firmware 2.9 and later\n"
    "                  2.x). Progress goes to standard error; the result (counter, flags,\n"
    "                  eccentricity and its angle, radial shift, accuracy before and after)\n"
    "                  to standard output.\n"
    "  record          Unlock debug access and record a debug frame each poll step for\n"
    "                  --seconds S to a CSV file in the window's format: --out FILE, or the\n"
    "                  window's name TEST_<part>_<serial>_<timestamp>.csv in the current\n"
    "                  folder. --interval MS and --reconnect-wait S as for read. Prints\n"
    "                  the file name and the number of rows.\n"
    "  mount-check     The fitter's question answered over the whole revolution: while the\n"
    "                  shaft is turned (by hand, slowly), ask \"a\" back to back (every\n"
    "                  fiftieth a \"d\") and sort each reply into bins of one degree: air\n"
    "                  gap and signal level. Ends when every bin was read on --revolutions N\n"
    "                  passes (default 1), after --timeout S (1 to 3600, default 60) or when\n"
    "                  interrupted. Prints the verdict (PASS, FAIL naming each limit broken\n"
    "                  and where, INCOMPLETE; none for a complete check without limits), the\n"
    "                  coverage and the angles never read, \"turn slower\" with the shaft's\n"
    "                  speed and the highest the line allows when the shaft moved more than\n"
    "                  1 degree between two readings (a pause of the readings is reported\n"
    "                  as such), the smallest, largest and mean air gap and its peak to\n"
    "                  peak, the once-per-turn component (where the ring is closest) and\n"
    "                  the twice-per-turn one (from at least 240 degrees read with no gap\n"
    "                  over 120, else \"needs more of the turn\"), the lowest signal level,\n"
    "                  the estimate's +-20 um, and the advice: where and how far to move\n"
    "                  the ring, which way and how far the readhead, whether the ring is\n"
    "                  out of round. Limits: --gap-min UM, --gap-max UM,\n"
    "                  --gap-variation-max UM (peak to peak), --signal-min N; --gap-nominal\n"
    "                  UM, the gap the readhead is set to (default: the middle of --gap-min\n"
    "                  and --gap-max). --format csv prints one row per bin, json one object\n"
    "                  (figures, limits, verdict, advice, encoder, bins); --output FILE\n"
    "                  writes it there instead. Coverage goes to standard error as it\n"
    "                  grows. The check is written to the service log.\n"
    "  commission      A whole commissioning in one command, as the window's Commission...\n"
    "                  runs it: identify; mounting check; self-calibration; zero at the\n"
    "                  reference, once the shaft stands still (--still-timeout S, default\n"
    "                  30; --position COUNTS the reference reads afterwards, default 0;\n"
    "                  --tolerance COUNTS); a verifying check; then the certificate, PDF\n"
    "                  or --format json, to --output FILE (default\n"
    "                  <part>_<serial>_<date>_certificate.pdf in the current folder).\n"
    "                  --steps check,selfcal,zero,verify (default: all); the limits,\n"
    "                  --gap-nominal and --revolutions as mount-check takes them, --arc as\n"
    "                  selfcal does; --profile FILE (INI) holds them for a part number and\n"
    "                  the options given override it. --customer, --machine, --axis,\n"
    "                  --operator and --note go onto the certificate; --page a4 or letter.\n"
    "                  Progress goes to standard error; the service log gets a commission\n"
    "                  line (history --action commission).\n"
    "  history         Print the service log, oldest first: each change (zero, resets,\n"
    "                  self-calibration) paired with its outcome (\"no outcome recorded\"\n"
    "                  when the program ended in the middle), each debug unlock, recording\n"
    "                  and mounting check (its result: the verdict, or how it ended).\n"
    "                  Columns: time, action, front_end, host, user, port, baud,\n"
    "                  part_number, serial_number, firmware, inputs, before, result,\n"
    "                  reason, after, file, id. --serial SN (the encoder's serial number),\n"
    "                  --since DATE (UTC) and --action NAME choose the entries. Nothing is\n"
    "                  searched or opened but the log.\n"
    "  report          Make the commissioning report of one encoder from the service log:\n"
    "                  page 1 a summary, then who made it and when, the encoder's identity,\n"
    "                  the mounting check --check names (the air gap curve, figures,\n"
    "                  limits, verdict) and every check, its latest self-calibration and\n"
    "                  every change with its outcome, and its status flags when connected.\n"
    "                  --serial SN names the encoder (without it, the encoder the search\n"
    "                  finds); --format pdf (default) or json;\n"
    "                  --output FILE (default <part>_<serial>_<date>.pdf or .json in the\n"
    "                  current folder; - writes the JSON to standard output); --note TEXT;\n"
    "                  --page a4 or letter (default: the locale's); --part PN where two\n"
    "                  encoders share the serial number; --check latest, latest-complete\n"
    "                  (default; the latest when none is complete) or a check's id. With\n"
    "                  --serial and no --port or --simulate no port is opened.\n"
    "\n"
    "Service log: every change made to an encoder is written to the user's service log\n"
    "before its first frame is sent and again when it has ended (the window writes the same\n"
    "file), and so is every debug unlock and recording; --log FILE uses another file.\n"
    "\n"
    "Output: --format text (for people; the default but for read), csv (a header row, then\n"
    "a row per result) or json (one object per result and line). CSV and JSON write \".\" as\n"
    "the decimal separator whatever the locale. Messages go to standard error.\n"
    "\n"
    "Identity: every result names the encoder's serial number (text and JSON). With\n"
    "--expect-serial SN and/or --expect-part PN an encoder with another serial or part\n"
    "number is identified and left alone (nothing is sent after \"v\"): exit code 5. A\n"
    "read or record whose reconnection finds another encoder ends there (exit code 4).\n"
    "\n"
    "Ctrl+C, SIGTERM or SIGHUP, whenever it comes, ends a command cleanly: nothing more is\n"
    "sent than a sequence that has begun needs, a recording keeps every row and is closed,\n"
    "the port is closed, and the result and summary are printed. A zero or reset sequence\n"
    "that has begun runs to its end (about a second), so the encoder never keeps half of it;\n"
    "a self-calibration ends at once. The same signal again within half a second (as\n"
    "timeout sends it to the program and its group) counts once; a second request after\n"
    "that ends the program at once.\n"
    "\n"
    "Exit codes:\n"
    "  0  done (read and record also when interrupted after their first row)\n"
    "  1  the encoder answered, but the operation did not succeed: \"Set zero here\" refused\n"
    "     (error bit set) or the position not 0 afterwards, a self-calibration that changed\n"
    "     nothing or reports a flag, a recording that could not be written or got no frame,\n"
    "     a read that got no full poll cycle, a service log that history cannot read,\n"
    "     a mounting check that FAILed or whose result could not be written, a\n"
    "     commissioning with a step that failed (its certificate is written all the same)\n"
    "  2  wrong usage: unknown command or option, value out of range (one line on standard\n"
    "     error)\n"
    "  3  no encoder found (also when interrupted before or during the search); a line per\n"
    "     port says why: no such device, not a serial device, in use by another program,\n"
    "     permission denied, no answer\n"
    "  4  the connection was lost during the operation (and the unit not found again within\n"
    "     --reconnect-wait); also an interrupted self-calibration or maintenance command, a\n"
    "     read or record interrupted before its first row, a read or record that found\n"
    "     another encoder, and a commissioning that lost its encoder, found another one or\n"
    "     was interrupted\n"
    "  5  the encoder is not the one --expect-serial or --expect-part names; nothing was\n"
    "     sent to it after \"v\"\n"
    "  6  mount-check INCOMPLETE: not every bin was read (time-out, interrupted) and no\n"
    "     limit is broken in those that were; a check that broke a limit ends with 1, a\n"
    "     complete one with 0 (PASS, or no limit set), one whose connection was lost with 4;\n"
    "     commission INCOMPLETE: a step not run and none failed\n"
    "  7  report: the service log holds nothing for that serial number; nothing was\n"
    "     written";

// parseCommandLine and helpText both go through this, so the options the help lists are the
// options parsing accepts. The help lists options in the order they are added here.
void configure(QCommandLineParser& parser) {
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    // With these two options, parseCommandLine can return after --help or --version before it asks
    // for a command word.
    parser.addHelpOption();
    parser.addVersionOption();
    // This only names the positional argument in the help. The parser enforces no count, so
    // parseCommandLine rejects a missing or extra word itself.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("One of the commands above."),
                                 QStringLiteral("COMMAND"));
    // --format has a different set of valid words per command: readValues takes text, csv or json,
    // and readDocumentFormat takes pdf or json.
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("Output format: text, csv or json (default: text; csv for "
                                     "read); report: pdf or json (default pdf)."),
                      QStringLiteral("FORMAT")});
    // --count is the only row limit for read. readValues accepts 1 to 10^12 and refuses it
    // together with --seconds.
    parser.addOption({QStringLiteral("count"),
                      QStringLiteral("read: stop after N rows (full poll cycles)."),
                      QStringLiteral("N")});
    // --seconds goes through positiveSeconds, so fractions such as 0.5 are accepted but 0 is not.
    parser.addOption({QStringLiteral("seconds"),
                      QStringLiteral("read: stop after S seconds; record: record for S seconds "
                                     "(required)."),
                      QStringLiteral("S")});
    // --reconnect-wait is capped at kMaxReconnectWaitSeconds and stored in milliseconds by
    // readValues.
    parser.addOption({QStringLiteral("reconnect-wait"),
                      QStringLiteral("read, record: after a lost connection, look for the same "
                                     "unit again for S seconds and go on when it is back "
                                     "(default 0: the first search that misses it ends the "
                                     "command, exit code 4)."),
                      QStringLiteral("S")});
    // commission also accepts --interval: it is in its kCommandOptions mask and
    // readCommissionValues reads it with the same 10 to 1000 range.
    parser.addOption({QStringLiteral("interval"),
                      QStringLiteral("read, record, zero, zero-multiturn, reset-factory, "
                                     "reset-status: milliseconds between poll steps, 10 to "
                                     "1000 (default 50)."),
                      QStringLiteral("MS")});
    parser.addOption({QStringLiteral("arc"),
                      QStringLiteral("selfcal: partial arc in degrees, 180 to 360 (default 360)."),
                      QStringLiteral("DEG")});
    // A single option with two ranges. readValues picks the range by command, and the masks leave
    // only selfcal and mount-check to reach it.
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("selfcal: time-out in seconds, 1 to 40 (default 10); "
                                     "mount-check: 1 to 3600 (default 60)."),
                      QStringLiteral("S")});
    // --revolutions is stored in r.check for mount-check. For commission it becomes the profile
    // key check/revolutions.
    parser.addOption({QStringLiteral("revolutions"),
                      QStringLiteral("mount-check: read every bin on this many passes, 1 to "
                                     "100 (default 1)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("gap-min"),
                      QStringLiteral("mount-check: the air gap nowhere below this many um."),
                      QStringLiteral("UM")});
    parser.addOption({QStringLiteral("gap-max"),
                      QStringLiteral("mount-check: the air gap nowhere above this many um."),
                      QStringLiteral("UM")});
    parser.addOption({QStringLiteral("gap-variation-max"),
                      QStringLiteral("mount-check: the air gap's peak to peak over the turn at "
                                     "most this many um."),
                      QStringLiteral("UM")});
    parser.addOption({QStringLiteral("signal-min"),
                      QStringLiteral("mount-check: the signal level nowhere below N, 1 to "
                                     "65535."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("gap-nominal"),
                      QStringLiteral("mount-check: the air gap the readhead is set to, in um, "
                                     "for the advice (default: the middle of --gap-min and "
                                     "--gap-max when both are given)."),
                      QStringLiteral("UM")});
    parser.addOption({QStringLiteral("out"),
                      QStringLiteral("record: the file to write (replaced when it exists)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("expect-serial"),
                      QStringLiteral("Every command but ports and history: act only on the "
                                     "encoder with this serial number (exit code 5 for "
                                     "another)."),
                      QStringLiteral("SN")});
    parser.addOption({QStringLiteral("expect-part"),
                      QStringLiteral("Every command but ports and history: act only on an "
                                     "encoder with this part number (exit code 5 for "
                                     "another)."),
                      QStringLiteral("PN")});
    parser.addOption({QStringLiteral("tolerance"),
                      QStringLiteral("zero: counts either way the position may read off zero "
                                     "afterwards, 0 to 1000 (default 5)."),
                      QStringLiteral("COUNTS")});
    // A bare flag, since no value name is given. Readers only ask whether it is set.
    parser.addOption({QStringLiteral("require-log"),
                      QStringLiteral("The commands that change the encoder: when the service log "
                                     "cannot be written, send nothing and end with exit code "
                                     "1.")});
    // --log is not in kCommandOptions, so every command takes it. All three readers refuse an
    // empty file name.
    parser.addOption({QStringLiteral("log"),
                      QStringLiteral("The service log to write to and, for history, to read "
                                     "(default: service-log.jsonl in the user's Turnscope "
                                     "data folder)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("since"),
                      QStringLiteral("history: only from this UTC date (2026-12-13) or date "
                                     "and time (2026-12-13T09:46:27) on."),
                      QStringLiteral("DATE")});
    parser.addOption({QStringLiteral("action"),
                      QStringLiteral("history: only this action: zero, zero-multiturn, "
                                     "reset-factory, reset-status, selfcal, debug-unlock, "
                                     "recording, mount-check, another-unit, commission (one "
                                     "row per procedure: time, part and serial number, "
                                     "verdict, operator, ...) or judgement (a check judged "
                                     "again by other limits)."),
                      QStringLiteral("NAME")});
    // --output is read differently per reader. Report additionally accepts "-" for JSON on
    // standard output; the others only refuse an empty name.
    parser.addOption({QStringLiteral("output"),
                      QStringLiteral("report: the file to write (replaced when it exists); - "
                                     "writes the JSON to standard output. mount-check: write "
                                     "the result to this file (replaced when it exists) "
                                     "instead of standard output."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("note"),
                      QStringLiteral("report and commission: a note of your own for the report "
                                     "or certificate."),
                      QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("part"),
                      QStringLiteral("report: the encoder's part number, where two encoders share "
                                     "the serial number."),
                      QStringLiteral("PN")});
    parser.addOption({QStringLiteral("check"),
                      QStringLiteral("report: the mounting check to show: latest, "
                                     "latest-complete (default; the latest when none is "
                                     "complete) or a check's id."),
                      QStringLiteral("WHICH")});
    // readPage lower-cases the value before checking it, so "A4" and "Letter" pass as well.
    parser.addOption({QStringLiteral("page"),
                      QStringLiteral("report and commission: the PDF's page size, a4 or letter "
                                     "(default: the locale's)."),
                      QStringLiteral("SIZE")});
    parser.addOption({QStringLiteral("steps"),
                      QStringLiteral("commission: the steps to run, from check, selfcal, zero "
                                     "and verify (default: all)."),
                      QStringLiteral("LIST")});
    // Only the file name is read here. readCommissionValues refuses an empty name but opens
    // nothing.
    parser.addOption({QStringLiteral("profile"),
                      QStringLiteral("commission: the profile (INI file) with the limits, the "
                                     "nominal gap, the steps and the zero; the options given "
                                     "override its keys."),
                      QStringLiteral("FILE")});
    // These four options share a help pattern: "machine" yields "commission: the machine the
    // certificate names." Each value is copied as given, and is empty when absent.
    for (const char* who : {"customer", "machine", "axis", "operator"}) {
        parser.addOption({QString::fromLatin1(who),
                          QStringLiteral("commission: the ") + QString::fromLatin1(who) +
                              QStringLiteral(" the certificate names."),
                          QStringLiteral("TEXT")});
    }
    // --still-timeout becomes the profile key zero/still_timeout_s, validated by setProfileKey and
    // not by this file.
    parser.addOption({QStringLiteral("still-timeout"),
                      QStringLiteral("commission: how long the zero waits for the shaft to "
                                     "stand still, 1 to 3600 s (default 30); then the step "
                                     "fails."),
                      QStringLiteral("S")});
    // Supplies the help texts for --baud, --port and --simulate, in that order, and replaces the
    // texts of --position and --serial. Those two options are reused: commission reads --position,
    // and history reads --serial.
    addEncoderOptions(
        parser,
        QStringLiteral("Search at this rate only (one of the seven); with --simulate also the "
                       "simulated encoder's rate."),
        QStringLiteral("Search this serial device (repeatable; searched in the order given, "
                       "and the system's ports not at all)."),
        QStringLiteral("Serve a simulated encoder on a pseudo-terminal inside the program and "
                       "search only it (and the ports of --port); the simulator's options "
                       "below set it up."),
        {{"position", QStringLiteral("commission: the position, in counts, the reference reads "
                                     "after the zero (default 0). With --simulate also the "
                                     "simulated shaft's start position.")},
         {"serial", QStringLiteral("history: only the entries of the encoder with this serial "
                                   "number. With --simulate: the simulated encoder's serial "
                                   "number, up to 6 characters (default SIM001).")}});
}

// Parses the whole string as a base-10 integer and accepts it only within min to max, both
// included. from_chars allows a leading '-' but no '+' and no spaces. "12ms" stops at 'm' and is
// refused, and a number beyond int64 fails with an error code. For example, ("1000", 10, 1000)
// gives 1000 and ("5", 10, 1000) gives nullopt.
std::optional<std::int64_t> wholeNumber(const std::string& text, std::int64_t min,
                                        std::int64_t max) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // An empty string, a failed conversion or any text left after the number all count as not a
    // number.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (v < min || v > max) return std::nullopt;
    return v;
}

/// The longest --reconnect-wait: a day.
constexpr double kMaxReconnectWaitSeconds = 86400;

/// A number of seconds from `min` to `max`, both included.
std::optional<double> secondsFrom(const std::string& text, double min, double max) {
    // from_chars for double accepts forms such as "2.5", "1e3", "inf" and "nan", but no leading
    // '+'.
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // isfinite turns away "inf" and "nan", which from_chars parses successfully, before the range
    // test.
    if (!std::isfinite(v) || v < min || v > max) return std::nullopt;
    return v;
}

// Seconds strictly above zero, up to 10^6. "0" and "-0" both pass secondsFrom, since -0.0 is not
// below 0.0, and are refused by the test below. "0.001" is kept.
std::optional<double> positiveSeconds(const std::string& text) {
    const std::optional<double> v = secondsFrom(text, 0.0, 1e6);
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

// Gives an empty string for an option not given, because no option here has a default. The copies
// of customer, note and the like depend on that.
std::string valueOf(const QCommandLineParser& parser, const char* name) {
    return parser.value(QString::fromLatin1(name)).toStdString();
}

// Builds the usual one-line refusal. For example, ("arc", "degrees from 180 to 360", "90") gives
// "--arc expects degrees from 180 to 360, not '90'".
std::string rejected(const char* option, const std::string& expects, const std::string& value) {
    return std::string("--") + option + " expects " + expects + ", not '" + value + "'";
}

// Joins kBaudRates with ", " and puts " or " before the last: three rates a, b, c read "a, b or
// c". A single rate stands alone.
std::string baudList() {
    std::string out;
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        if (i > 0) out += i + 1 == kBaudRates.size() ? " or " : ", ";
        out += std::to_string(kBaudRates[i]);
    }
    return out;
}

// The same joining over historyActionNames, used as the "expects" part when --action names an
// unknown action.
std::string actionList() {
    const std::vector<std::string_view> names = historyActionNames();
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

// Declared ahead because readReportValues and readCommissionValues end with it before its
// definition.
std::string readLineOptions(CliRequest& r);

/// The first option given that `command` does not take, in words; empty when there is none.
std::string foreignOption(const QCommandLineParser& parser, Command command) {
    // Returns at the first set option whose mask lacks this command's bit. When several are
    // foreign, only the one listed first in kCommandOptions is named.
    for (const CommandOption& option : kCommandOptions) {
        if (parser.isSet(QString::fromLatin1(option.name)) && (option.commands & bit(command)) == 0)
            return std::string("--") + option.name + " is an option of " + option.owners;
    }
    return {};
}

/// --format of the commands that write a document: pdf or json.
std::string readDocumentFormat(const QCommandLineParser& parser, bool& json) {
    // Leaves json untouched when --format is absent, so the caller's default stands. An empty
    // return means the value was accepted, the convention of every reader here.
    if (!parser.isSet(QStringLiteral("format"))) return {};
    const std::string f = valueOf(parser, "format");
    if (f != "pdf" && f != "json") return rejected("format", "pdf or json", f);
    json = f == "json";
    return {};
}

/// --page of the commands that write a document: a4 or letter, in any case.
std::string readPage(const QCommandLineParser& parser, bool& letter, bool& given) {
    if (!parser.isSet(QStringLiteral("page"))) return {};
    // Lower-cased through QString, so the refusal message shows the lowered text and not the text
    // as typed.
    const std::string page =
        QString::fromStdString(valueOf(parser, "page")).toLower().toStdString();
    if (page != "a4" && page != "letter") return rejected("page", "a4 or letter", page);
    letter = page == "letter";
    given = true;
    return {};
}

/// report: reads its own options, then those of the search (used when no --serial names the
/// encoder, or when --port or --simulate asks for its status).
std::string readReportValues(const QCommandLineParser& parser, CliRequest& r) {
    auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    ReportRequest& report = r.report;
    // In report, a bad --format is reported before a foreign option. readCommissionValues checks
    // the two the other way round.
    if (std::string why = readDocumentFormat(parser, report.json); !why.empty()) return why;
    if (std::string why = foreignOption(parser, Command::Report); !why.empty()) return why;
    // A number or a choice: given, and not blank.
    auto text = [&](const char* name, std::string& into) {
        if (!isSet(name)) return true;
        into = valueOf(parser, name);
        return !QString::fromStdString(into).trimmed().isEmpty();
    };
    // Whitespace-only values are refused, but an accepted value is stored untrimmed.
    if (!text("serial", report.serial)) return "--serial needs a serial number";
    if (isSet("output")) {
        report.output = valueOf(parser, "output");
        // This check needs report.json to be set already, which is why readDocumentFormat runs
        // first: "--output -" is refused unless --format json came earlier in this function.
        if (report.output.empty()) return "--output needs a file name, or - for standard output";
        if (report.output == "-" && !report.json)
            return "--output - writes to standard output with --format json only";
    }
    if (!text("part", report.part)) return "--part needs a part number";
    if (!text("check", report.check))
        return "--check expects latest, latest-complete or a check's id";
    // Empty when --note is absent. Unlike --serial or --part, a blank note is allowed.
    report.note = valueOf(parser, "note");
    if (std::string why = readPage(parser, report.letter, report.pageGiven); !why.empty())
        return why;
    if (isSet("log")) {
        r.logPath = valueOf(parser, "log");
        if (r.logPath.empty()) return "--log needs a file name";
    }
    // "serial" is passed by name because report reads --serial itself above, for the encoder to
    // report on.
    const std::string encoderError =
        readEncoderOptions(parser, r.encoder, {QStringLiteral("serial")});
    if (!encoderError.empty()) return encoderError;
    // The simulator's arguments and --baud are checked last, after everything the command reads
    // itself.
    return readLineOptions(r);
}

/// commission: its own options, those of the checks and the zero as profile keys over the
/// profile's, then those of the search.
std::string readCommissionValues(const QCommandLineParser& parser, CliRequest& r) {
    auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    CommissionRequest& c = r.commission;
    // The mask check comes first, so a mount-check-only option such as --timeout is reported
    // before any value is read.
    if (std::string why = foreignOption(parser, Command::Commission); !why.empty()) return why;
    if (std::string why = readDocumentFormat(parser, c.json); !why.empty()) return why;
    // Each a key of the profile, checked as the profile's file is.
    const std::pair<const char*, const char*> keys[] = {
        {"steps", "profile/steps"},
        {"gap-min", "limits/gap_min_um"},
        {"gap-max", "limits/gap_max_um"},
        {"gap-variation-max", "limits/gap_variation_max_um"},
        {"signal-min", "limits/signal_min"},
        {"gap-nominal", "limits/gap_nominal_um"},
        {"revolutions", "check/revolutions"},
        {"arc", "selfcal/arc_deg"},
        {"position", "zero/position_counts"},
        {"tolerance", "zero/tolerance_counts"},
        {"still-timeout", "zero/still_timeout_s"},
    };
    // Only a place to validate the values and compare gap-min with gap-max. It is local and
    // dropped on return; what is kept is the raw text in c.overrides.
    commission::Profile scratch;
    for (const auto& [option, key] : keys) {
        if (!isSet(option)) continue;
        const std::string v = valueOf(parser, option);
        std::string why;
        if (!commission::setProfileKey(scratch, key, v, why))
            return "--" + std::string(option) + " " + why;
        // The key and the text as typed, in the order of the keys table, to be laid over the
        // profile's own values.
        c.overrides.emplace_back(key, v);
    }
    // This only compares the two limits when both come from the command line; a limit from the
    // profile file is not compared here.
    if (scratch.limits.gapMinUm && scratch.limits.gapMaxUm &&
        *scratch.limits.gapMinUm > *scratch.limits.gapMaxUm) {
        return "--gap-min is above --gap-max";
    }
    if (isSet("profile")) {
        c.profilePath = valueOf(parser, "profile");
        if (c.profilePath.empty()) return "--profile needs a file name";
    }
    // These copies are empty when their options are absent, and blank text is kept as it is.
    c.customer = valueOf(parser, "customer");
    c.machine = valueOf(parser, "machine");
    c.axis = valueOf(parser, "axis");
    c.operatorName = valueOf(parser, "operator");
    c.note = valueOf(parser, "note");
    if (isSet("output")) {
        c.output = valueOf(parser, "output");
        if (c.output.empty()) return "--output needs a file name";
    }
    if (std::string why = readPage(parser, c.letter, c.pageGiven); !why.empty()) return why;
    // Same rule as in readValues: an empty serial or part number to expect is refused.
    if (isSet("expect-serial")) {
        r.expectSerial = valueOf(parser, "expect-serial");
        if (r.expectSerial.empty()) return "--expect-serial needs a serial number";
    }
    if (isSet("expect-part")) {
        r.expectPart = valueOf(parser, "expect-part");
        if (r.expectPart.empty()) return "--expect-part needs a part number";
    }
    r.requireLog = isSet("require-log");
    if (isSet("log")) {
        r.logPath = valueOf(parser, "log");
        if (r.logPath.empty()) return "--log needs a file name";
    }
    // Same parsing and range as readValues uses for --interval.
    if (isSet("interval")) {
        const std::string v = valueOf(parser, "interval");
        const auto ms = wholeNumber(v, 10, 1000);
        if (!ms) return rejected("interval", "milliseconds from 10 to 1000", v);
        r.intervalMs = static_cast<int>(*ms);
    }
    // Outside history, --serial belongs to the simulated encoder, so without --simulate it is
    // refused.
    if (isSet("serial") && !isSet("simulate")) {
        return "--serial is an option of the simulated encoder (with --simulate) and of history";
    }
    const std::string encoderError =
        readEncoderOptions(parser, r.encoder, {QStringLiteral("position")});
    if (!encoderError.empty()) return encoderError;
    return readLineOptions(r);
}

/// Reads the values of the options given; returns the reason they cannot be used.
std::string readValues(const QCommandLineParser& parser, CliRequest& r) {
    auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    // Report and commission have readers of their own. Everything below applies to the other
    // commands, history included.
    if (r.command == Command::Report) return readReportValues(parser, r);
    if (r.command == Command::Commission) return readCommissionValues(parser, r);

    // Any word other than text, csv or json is refused here, before the mask check.
    if (isSet("format")) {
        const std::string f = valueOf(parser, "format");
        if (f == "text") {
            r.format = Format::Text;
        } else if (f == "csv") {
            r.format = Format::Csv;
        } else if (f == "json") {
            r.format = Format::Json;
        } else {
            return rejected("format", "text, csv or json", f);
        }
    } else {
        // With no --format, read defaults to CSV and every other command to text.
        r.format = r.command == Command::Read ? Format::Csv : Format::Text;
    }

    // Runs after --format so that a bad format word is reported before a foreign option.
    if (std::string why = foreignOption(parser, r.command); !why.empty()) return why;
    if (isSet("count")) {
        const std::string v = valueOf(parser, "count");
        // Rows from 1 to 10^12. A count of 0 is refused, not treated as "no limit".
        r.count = wholeNumber(v, 1, 1'000'000'000'000);
        if (!r.count) return rejected("count", "a whole number of rows from 1", v);
    }
    if (isSet("seconds")) {
        const std::string v = valueOf(parser, "seconds");
        r.seconds = positiveSeconds(v);
        if (!r.seconds) return rejected("seconds", "a number of seconds above 0", v);
    }
    // Checked only after both values parsed, so a malformed value is reported before the clash.
    if (r.count && r.seconds) return "--count and --seconds exclude each other";
    if (isSet("reconnect-wait")) {
        const std::string v = valueOf(parser, "reconnect-wait");
        const std::optional<double> wait = secondsFrom(v, 0.0, kMaxReconnectWaitSeconds);
        if (!wait) {
            return rejected("reconnect-wait", "seconds from 0 to 86400", v);
        }
        // Rounded to whole milliseconds: 2.5 gives 2500, and 0.0004 gives 0 (0.4 + 0.5 truncates
        // to 0). The largest value, 86400, gives 86,400,000, which fits an int.
        r.reconnectWaitMs = static_cast<int>(*wait * 1000.0 + 0.5);
    }
    // Coming after the mask check, this fires only for record, which alone has no default
    // duration.
    if (r.command == Command::Record && !r.seconds) return "record needs --seconds";
    if (isSet("interval")) {
        const std::string v = valueOf(parser, "interval");
        const auto ms = wholeNumber(v, 10, 1000);
        if (!ms) return rejected("interval", "milliseconds from 10 to 1000", v);
        r.intervalMs = static_cast<int>(*ms);
    }
    if (isSet("arc")) {
        const std::string v = valueOf(parser, "arc");
        const auto arc = wholeNumber(v, 180, 360);
        if (!arc) return rejected("arc", "degrees from 180 to 360", v);
        r.arcDegrees = static_cast<int>(*arc);
    }
    // Only selfcal and mount-check get past the masks with --timeout. Mount-check stores 1 to 3600
    // as a double in r.check; selfcal gets 1 to 40 as an int in r.timeoutSeconds.
    if (isSet("timeout") && r.command == Command::MountCheck) {
        const std::string v = valueOf(parser, "timeout");
        const auto t = wholeNumber(v, 1, 3600);
        if (!t) return rejected("timeout", "seconds from 1 to 3600", v);
        r.check.timeoutSeconds = static_cast<double>(*t);
    } else if (isSet("timeout")) {
        const std::string v = valueOf(parser, "timeout");
        const auto t = wholeNumber(v, 1, 40);
        if (!t) return rejected("timeout", "seconds from 1 to 40", v);
        r.timeoutSeconds = static_cast<int>(*t);
    }
    if (isSet("revolutions")) {
        const std::string v = valueOf(parser, "revolutions");
        const auto n = wholeNumber(v, 1, 100);
        if (!n) return rejected("revolutions", "a whole number from 1 to 100", v);
        r.check.revolutions = static_cast<int>(*n);
    }
    // The limits as the mounting check's window takes them.
    for (const auto& [name, limit] :
         {std::pair{"gap-min", &r.check.limits.gapMinUm},
          std::pair{"gap-max", &r.check.limits.gapMaxUm},
          std::pair{"gap-variation-max", &r.check.limits.gapVariationMaxUm},
          std::pair{"gap-nominal", &r.check.gapNominalUm}}) {
        if (!isSet(name)) continue;
        const std::string v = valueOf(parser, name);
        *limit = mounting::gapValue(v);
        // On failure, *limit has already been set to the empty optional before the refusal
        // returns.
        if (!*limit) return rejected(name, "micrometres from 0 to 10000", v);
    }
    // Equal values pass; only a minimum above the maximum is refused.
    if (r.check.limits.gapMinUm && r.check.limits.gapMaxUm &&
        *r.check.limits.gapMinUm > *r.check.limits.gapMaxUm) {
        return "--gap-min is above --gap-max";
    }
    // Asked only when --gap-nominal is given; mounting::limitsConflict compares it with whichever
    // limits are set.
    if (r.check.gapNominalUm && mounting::limitsConflict(r.check.limits, r.check.gapNominalUm)) {
        return "--gap-nominal is outside --gap-min to --gap-max";
    }
    // mounting::signalValue decides validity; the refusal message names 1 to 65535.
    if (isSet("signal-min")) {
        const std::string v = valueOf(parser, "signal-min");
        const std::optional<int> n = mounting::signalValue(v);
        if (!n) return rejected("signal-min", "a signal level from 1 to 65535", v);
        r.check.limits.signalMin = *n;
    }
    // Both are file names for different commands: --output for mount-check and --out for record.
    // Each refuses empty text.
    if (isSet("output")) {
        r.output = valueOf(parser, "output");
        if (r.output.empty()) return "--output needs a file name";
    }
    if (isSet("out")) {
        r.out = valueOf(parser, "out");
        if (r.out.empty()) return "--out needs a file name";
    }
    if (isSet("expect-serial")) {
        r.expectSerial = valueOf(parser, "expect-serial");
        if (r.expectSerial.empty()) return "--expect-serial needs a serial number";
    }
    if (isSet("expect-part")) {
        r.expectPart = valueOf(parser, "expect-part");
        if (r.expectPart.empty()) return "--expect-part needs a part number";
    }
    if (isSet("tolerance")) {
        const std::string v = valueOf(parser, "tolerance");
        const auto t = wholeNumber(v, 0, 1000);
        if (!t) return rejected("tolerance", "counts from 0 to 1000", v);
        r.toleranceCounts = static_cast<int>(*t);
    }
    // A flag, so its mere presence sets it; the mask already limits it to the commands that change
    // the encoder.
    r.requireLog = isSet("require-log");
    if (isSet("log")) {
        r.logPath = valueOf(parser, "log");
        if (r.logPath.empty()) return "--log needs a file name";
    }
    if (isSet("since")) {
        const std::string v = valueOf(parser, "since");
        // parseSince gives an empty optional for text it cannot read, which is refused with the
        // accepted forms.
        r.history.since = parseSince(v);
        if (!r.history.since) {
            return rejected("since", "a UTC date (2026-12-13) or date and time (2026-12-13T09:46)",
                            v);
        }
    }
    if (isSet("action")) {
        r.history.action = valueOf(parser, "action");
        // An unknown action is refused with every known name, joined by actionList.
        if (!historyActionNamed(r.history.action)) {
            return rejected("action", actionList(), r.history.action);
        }
    }

    // History touches only the log. Any option outside its five is refused here, including search
    // options that kCommandOptions does not cover, such as --port or --baud.
    if (r.command == Command::History) {
        // The log is all history reads: no port, no simulated encoder. Its --serial (the
        // simulated encoder's option elsewhere) names the encoder to list.
        for (const QString& name : parser.optionNames()) {
            // optionNames lists the options as found on the command line, without dashes and
            // repeats included, so every occurrence is checked.
            const bool own = name == QLatin1String("format") || name == QLatin1String("log") ||
                             name == QLatin1String("serial") || name == QLatin1String("since") ||
                             name == QLatin1String("action");
            if (!own) return "--" + name.toStdString() + " is not an option of history";
        }
        // Here --serial filters the log entries. That is why this branch returns before the
        // --simulate rule below.
        if (isSet("serial")) {
            r.history.serial = valueOf(parser, "serial");
            if (r.history.serial.empty()) return "--serial needs a serial number";
        }
        return {};
    }

    // For the remaining commands, --serial names the simulated encoder's serial number, so it
    // needs --simulate.
    if (isSet("serial") && !isSet("simulate")) {
        return "--serial is an option of the simulated encoder (with --simulate) and of history";
    }
    // With no list of names, neither --serial nor --position gets a reading of its own here.
    const std::string encoderError = readEncoderOptions(parser, r.encoder);
    if (!encoderError.empty()) return encoderError;
    return readLineOptions(r);
}

/// The simulated encoder's options and --baud.
std::string readLineOptions(CliRequest& r) {
    // The simulator's arguments are checked only when --simulate was given, using the
    // r.encoder.simArgs that readEncoderOptions left.
    if (r.encoder.simulate) {
        // The simulated encoder's options are checked here, with the program's own: wrong
        // usage is one line and exit code 2 before anything starts.
        const sim::SimOptionsResult simulated = sim::parseSimOptions(r.encoder.simArgs);
        // A help or version request among the simulator's arguments is refused rather than
        // answered.
        if (simulated.asked()) return "--help and --version are the program's own options";
        if (!simulated.ok()) return simulated.error;
    }
    // The text only has to parse within 1 to 10^8; it is accepted only when it equals one of
    // kBaudRates. "9600" parses but is refused, with the list of allowed rates.
    if (!r.encoder.baud.empty()) {
        const auto baud = wholeNumber(r.encoder.baud, 1, 100'000'000);
        bool known = false;
        // known stays false when parsing failed, so *baud is never read unless it holds a value.
        // The dereference below runs only once known is true.
        for (std::uint32_t rate : kBaudRates) known = known || (baud && *baud == rate);
        if (!known) return rejected("baud", baudList(), r.encoder.baud);
        r.baud = static_cast<std::uint32_t>(*baud);
    }
    return {};
}

}  // namespace

// Order matters: parse, then help or version, then exactly one known command word, then the option
// values. The first failure fills out.error and returns. An empty error means the request is
// ready; on failure, the request may be partly filled.
ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    configure(parser);
    ParsedCommandLine out;
    // Unknown options and options missing their value fail here, with Qt's own error text.
    if (!parser.parse(arguments)) {
        out.error = parser.errorText().toStdString();
        return out;
    }
    // Checked before any command word is required, so "--help" alone works.
    out.help = parser.isSet(QStringLiteral("help"));
    out.version = parser.isSet(QStringLiteral("version"));
    if (out.help || out.version) return out;

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        out.error = "no command given (turnscope-cli --help lists them)";
        return out;
    }
    // Only the first positional word names the command; any second word is refused below.
    const std::string word = words.front().toStdString();
    bool known = false;
    // Compares against every entry without stopping, so known simply records whether any entry
    // matched.
    for (const CommandName& c : kCommands) {
        if (word == c.word) {
            out.request.command = c.command;
            known = true;
        }
    }
    if (!known) {
        out.error = "unknown command '" + word + "' (turnscope-cli --help lists them)";
        return out;
    }
    if (words.size() > 1) {
        out.error = "unexpected argument '" + words.at(1).toStdString() + "'";
        return out;
    }
    // readValues fills the request and returns the first reason to refuse it, or an empty string.
    out.error = readValues(parser, out.request);
    return out;
}

// A fresh parser with the same configure, so the text covers the description and every option
// without parsing any arguments.
std::string helpText() {
    QCommandLineParser parser;
    configure(parser);
    return parser.helpText().toStdString();
}

}  // namespace ts::cli
