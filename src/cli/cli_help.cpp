// turnscope-cli's options and its help: every option declared once, with the words --help
// prints for it, in the order the help lists them. Each command reads the options it takes
// beside its own code (command_*.cpp); parseCommandLine() reads those every command shares.
// A new option of a command: declared here, named in its command's CommandSpec::own (which
// the errors for the other commands are made from) and read by that command's reader; a value
// a profile takes too: its range in commission::settings, for both.
#include "cli/cli_help.h"

#include "cmdline/encoder_options.h"

namespace ts::cli {

namespace {

// One help text built from adjacent literals that the compiler joins into a single string; its
// leading newline sets it apart from the usage line --help prints above it. It repeats ranges and
// defaults that the option texts below state too (the poll interval of 10 to 1000, default 50,
// appears in both), and nothing ties the two together, so a changed range or default means
// changing both places as well as the command that reads the value.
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

}  // namespace

// Declares every option on the parser and reads no value; it has to run before the parser parses
// or processes the arguments, since QCommandLineParser treats any name not added by then as
// unknown. None of the options gets a parser default, so each default lives in the command that
// reads the value, and the text here only states it.
void declareOptions(QCommandLineParser& parser) {
    // The description becomes the block that --help prints between the usage line and the option
    // list.
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    // Adds Qt's standard help option, which prints the description and then the options in the
    // order they are added here. That order is why related options sit next to each other.
    parser.addHelpOption();
    // Adds Qt's standard version option, which prints the application's version. It takes the
    // short name -v, so no option declared here may claim that letter.
    parser.addVersionOption();
    // The only positional argument: the usage line shows it as COMMAND, and the command's name is
    // read from it.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("One of the commands above."),
                                 QStringLiteral("COMMAND"));
    // Each option is given as {name, description, value name}. The value name makes the option
    // take a value and is what --help shows after it. One --format serves every command, with a
    // default that differs by command, so the reader chooses the default and checks the value.
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("Output format: text, csv or json (default: text; csv for "
                                     "read); report: pdf or json (default pdf)."),
                      QStringLiteral("FORMAT")});
    // Counts rows, not replies: one row is one full poll cycle.
    parser.addOption({QStringLiteral("count"),
                      QStringLiteral("read: stop after N rows (full poll cycles)."),
                      QStringLiteral("N")});
    // One name with two meanings, an optional limit for read and a required length for record. The
    // requirement is checked by record's reader, not by the parser.
    parser.addOption({QStringLiteral("seconds"),
                      QStringLiteral("read: stop after S seconds; record: record for S seconds "
                                     "(required)."),
                      QStringLiteral("S")});
    // With the default of 0, the first search after a lost connection that misses the unit ends
    // the command with exit code 4. A positive value keeps searching for that long.
    parser.addOption({QStringLiteral("reconnect-wait"),
                      QStringLiteral("read, record: after a lost connection, look for the same "
                                     "unit again for S seconds and go on when it is back "
                                     "(default 0: the first search that misses it ends the "
                                     "command, exit code 4)."),
                      QStringLiteral("S")});
    // Shared by read, record and the four maintenance commands, with one range. Its text and the
    // description above both state 10 to 1000 and a default of 50.
    parser.addOption({QStringLiteral("interval"),
                      QStringLiteral("read, record, zero, zero-multiturn, reset-factory, "
                                     "reset-status: milliseconds between poll steps, 10 to "
                                     "1000 (default 50)."),
                      QStringLiteral("MS")});
    // The range 180 to 360 is repeated in the description's selfcal entry.
    parser.addOption({QStringLiteral("arc"),
                      QStringLiteral("selfcal: partial arc in degrees, 180 to 360 (default 360)."),
                      QStringLiteral("DEG")});
    // One option with a range for each command: selfcal takes 1 to 40 and mount-check takes 1 to
    // 3600. Each command's reader checks its own range against the same value.
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("selfcal: time-out in seconds, 1 to 40 (default 10); "
                                     "mount-check: 1 to 3600 (default 60)."),
                      QStringLiteral("S")});
    // The value counts passes: with 2, every one-degree bin has to be read on two passes before
    // the check ends.
    parser.addOption({QStringLiteral("revolutions"),
                      QStringLiteral("mount-check: read every bin on this many passes, 1 to "
                                     "100 (default 1)."),
                      QStringLiteral("N")});
    // Like gap-max and gap-variation-max, this is a limit the check judges and not a bound on
    // reading. With none of them given, a complete check has no verdict, as the description says.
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
    // The help promises that, without this option, the nominal gap is the middle of the two limits
    // when both are given. For example, --gap-min 400 and --gap-max 600 would give 500. With only
    // one limit, the help names no default.
    parser.addOption({QStringLiteral("gap-nominal"),
                      QStringLiteral("mount-check: the air gap the readhead is set to, in um, "
                                     "for the advice (default: the middle of --gap-min and "
                                     "--gap-max when both are given)."),
                      QStringLiteral("UM")});
    // Record's file. It is a separate option from --output further down, which the report,
    // mount-check and commission commands read.
    parser.addOption({QStringLiteral("out"),
                      QStringLiteral("record: the file to write (replaced when it exists)."),
                      QStringLiteral("FILE")});
    // The identity check happens after the "v" exchange: an encoder with another serial number
    // gets nothing more and the command ends with exit code 5.
    parser.addOption({QStringLiteral("expect-serial"),
                      QStringLiteral("Every command but ports and history: act only on the "
                                     "encoder with this serial number (exit code 5 for "
                                     "another)."),
                      QStringLiteral("SN")});
    // Checked like --expect-serial. When both are given, the description's "and/or" means either
    // one that differs is enough to refuse the encoder.
    parser.addOption({QStringLiteral("expect-part"),
                      QStringLiteral("Every command but ports and history: act only on an "
                                     "encoder with this part number (exit code 5 for "
                                     "another)."),
                      QStringLiteral("PN")});
    // Read by zero and, as the description says, by commission's zero step. With the default of 5,
    // a reading from -5 to 5 counts as zero, and -1 is the last count of the turn before.
    parser.addOption({QStringLiteral("tolerance"),
                      QStringLiteral("zero: counts either way the position may read off zero "
                                     "afterwards, 0 to 1000 (default 5)."),
                      QStringLiteral("COUNTS")});
    // Declared without a value name, so it is a flag that takes no value and is read only as set
    // or not set.
    parser.addOption({QStringLiteral("require-log"),
                      QStringLiteral("The commands that change the encoder: when the service log "
                                     "cannot be written, send nothing and end with exit code "
                                     "1.")});
    // The same file serves as the log the changing commands write and the log that history reads.
    // Without this option the file in the user's data folder is used.
    parser.addOption({QStringLiteral("log"),
                      QStringLiteral("The service log to write to and, for history, to read "
                                     "(default: service-log.jsonl in the user's Turnscope "
                                     "data folder)."),
                      QStringLiteral("FILE")});
    // A date alone or a date and time, read as UTC. Parsing the value is left to history's reader.
    parser.addOption({QStringLiteral("since"),
                      QStringLiteral("history: only from this UTC date (2026-12-13) or date "
                                     "and time (2026-12-13T09:46:27) on."),
                      QStringLiteral("DATE")});
    // The names in this text have to match the action names that history's reader accepts and the
    // names the service log writes. A name added to one place and not the others would be rejected
    // or never match.
    parser.addOption({QStringLiteral("action"),
                      QStringLiteral("history: only this action: zero, zero-multiturn, "
                                     "reset-factory, reset-status, selfcal, debug-unlock, "
                                     "recording, mount-check, another-unit, commission (one "
                                     "row per procedure: time, part and serial number, "
                                     "verdict, operator, ...) or judgement (a check judged "
                                     "again by other limits)."),
                      QStringLiteral("NAME")});
    // "-" is taken as standard output only for report's JSON. For mount-check the value is always
    // a file, replaced when it exists.
    parser.addOption({QStringLiteral("output"),
                      QStringLiteral("report: the file to write (replaced when it exists); - "
                                     "writes the JSON to standard output. mount-check: write "
                                     "the result to this file (replaced when it exists) "
                                     "instead of standard output."),
                      QStringLiteral("FILE")});
    // Shared by report and commission: the same text goes onto the report or onto the certificate.
    parser.addOption({QStringLiteral("note"),
                      QStringLiteral("report and commission: a note of your own for the report "
                                     "or certificate."),
                      QStringLiteral("TEXT")});
    // Only used to tell apart two encoders that share a serial number in the log. With a unique
    // serial number it is not needed.
    parser.addOption({QStringLiteral("part"),
                      QStringLiteral("report: the encoder's part number, where two encoders share "
                                     "the serial number."),
                      QStringLiteral("PN")});
    // With the default, latest-complete falls back to the latest check when no check in the log is
    // complete, so a report always names a check when the log holds one.
    parser.addOption({QStringLiteral("check"),
                      QStringLiteral("report: the mounting check to show: latest, "
                                     "latest-complete (default; the latest when none is "
                                     "complete) or a check's id."),
                      QStringLiteral("WHICH")});
    // Without this option the page size follows the locale, in both report and commission.
    parser.addOption({QStringLiteral("page"),
                      QStringLiteral("report and commission: the PDF's page size, a4 or letter "
                                     "(default: the locale's)."),
                      QStringLiteral("SIZE")});
    // A list drawn from four step names. The default runs them all, and a step that is not run
    // makes commission INCOMPLETE (exit code 6) when no other step failed.
    parser.addOption({QStringLiteral("steps"),
                      QStringLiteral("commission: the steps to run, from check, selfcal, zero "
                                     "and verify (default: all)."),
                      QStringLiteral("LIST")});
    // The profile's keys are taken first and options given on the command line replace them. The
    // ranges the options and the profile share are set in one place, commission::settings.
    parser.addOption({QStringLiteral("profile"),
                      QStringLiteral("commission: the profile (INI file) with the limits, the "
                                     "nominal gap, the steps and the zero; the options given "
                                     "override its keys."),
                      QStringLiteral("FILE")});
    // Four options with the same form, each taking free text for the certificate. Each description
    // is built from the name, so "customer" gives "commission: the customer the certificate
    // names."
    for (const char* who : {"customer", "machine", "axis", "operator"}) {
        // The names are plain ASCII literals, so Latin-1 conversion gives them as written.
        parser.addOption({QString::fromLatin1(who),
                          QStringLiteral("commission: the ") + QString::fromLatin1(who) +
                              QStringLiteral(" the certificate names."),
                          QStringLiteral("TEXT")});
    }
    // The zero step waits up to this long for the shaft to stand still and then fails, which makes
    // commission end with exit code 1.
    parser.addOption({QStringLiteral("still-timeout"),
                      QStringLiteral("commission: how long the zero waits for the shaft to "
                                     "stand still, 1 to 3600 s (default 30); then the step "
                                     "fails."),
                      QStringLiteral("S")});
    // The options every command shares for finding the encoder, declared in one place with the
    // texts given here. Judging by their words, the three texts describe the rate, the port and
    // the simulation options. The pairs give the help for position and serial, names that both a
    // command and the simulator read, so each declaration carries both meanings.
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

}  // namespace ts::cli
