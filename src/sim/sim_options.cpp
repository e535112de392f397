/*
 * Turns command-line arguments into a SimConfig by looking each "--name" up in one static table
 * whose entries pair a value placeholder and help text with a setter. parseSimOptions walks the
 * arguments left to right, takes each value from after '=' or from the next argument, and lets the
 * setter parse, range-check and store it; the first refusal ends parsing with a message naming the
 * option and the rejected value. Setters share a Deferred record for values that can only be
 * converted once every option is read. The same table drives the wrapped help text and the entry
 * list, so both show options in table order.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>

namespace ts::sim {

namespace {

/// Values that options set only after every option has been read.
struct Deferred {
    // A speed in counts per second needs the resolution, which a later --resolution or
    // --part-number may change, so it waits here; a later --rpm clears it, so whichever of the two
    // speed options comes last wins.
    std::optional<double> countsPerSecond;
};

/// A setter returns the error text, empty when the value was taken.
using Setter = std::function<std::string(SimConfig&, Deferred&, const std::string&)>;

// One table row: a null `value` makes the option a flag that refuses "=value", and `set` does all
// parsing and storing for it.
struct OptionInfo {
    const char* name;   ///< without the leading "--"
    const char* value;  ///< placeholder; nullptr for a flag
    const char* help;
    Setter set;
};

/// A whole decimal, or hexadecimal after "0x", with an optional minus sign.
std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    // Requiring more than two characters keeps a bare "0x" in base 10, where from_chars stops at
    // the 'x' and the trailing-text check refuses it; "-0x10" reads as -16.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // Refuses trailing characters such as "12abc", an unsigned overflow, and a second sign such as
    // "--5", since the minus was already removed and from_chars on an unsigned type takes none.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    // A magnitude above the largest long long is refused even with a minus sign, so the negation
    // below cannot overflow.
    if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        return std::nullopt;
    }
    const long long v =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (v < min || v > max) return std::nullopt;
    return v;
}

std::optional<double> parseReal(const std::string& text) {
    // Without this check an empty text would pass, since strtod leaves `end` at the start, which
    // is then also the end, and 0.0 would be returned.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "3.5x" fails; isfinite turns away "inf", "nan" and
    // values that overflow to infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string rangeError(long long min, long long max) {
    return "expects a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

/// A setter that parses a whole number within [min, max] and stores it, as a T, in the
/// field that `target` picks out of the configuration.
template <typename T, typename Target>
Setter integerInto(Target target, long long min, long long max) {
    // The lambda holds its own copy of the field accessor and bounds; the cast to T happens only
    // after the range check, so the bounds each caller passes decide what reaches the field.
    return [=](SimConfig& c, Deferred&, const std::string& v) -> std::string {
        const auto n = parseInteger(v, min, max);
        if (!n) return rangeError(min, max);
        target(c) = static_cast<T>(*n);
        return {};
    };
}

/// An integer field of type T within [min, max].
template <typename T>
Setter integer(T SimConfig::*field, long long min, long long max) {
    // Adapts a pointer to a plain SimConfig member into the accessor integerInto expects.
    return integerInto<T>([field](SimConfig& c) -> T& { return c.*field; }, min, max);
}

/// An optional integer field of type T within [min, max].
template <typename T>
Setter optionalInteger(std::optional<T> SimConfig::*field, long long min, long long max) {
    // The accessor returns the std::optional itself, so assigning a T through it sets the option
    // to a value.
    return integerInto<T>([field](SimConfig& c) -> std::optional<T>& { return c.*field; }, min,
                          max);
}

/// An integer field of the fault, of type T within [min, max].
template <typename T>
Setter faultInteger(T SimFault::*field, long long min, long long max) {
    // Reaches one level down, into the fault settings inside the configuration.
    return integerInto<T>([field](SimConfig& c) -> T& { return c.fault.*field; }, min, max);
}

/// A real-valued field within [min, max]; `unit` names it in the error.
Setter real(double SimConfig::*field, double min, double max, const char* unit) {
    return [=](SimConfig& c, Deferred&, const std::string& v) -> std::string {
        const auto x = parseReal(v);
        if (!x || *x < min || *x > max) {
            std::ostringstream out;
            // With unit "um" the message reads "expects a number of um from 0 to 5000"; an empty
            // unit, as for --uneven, leaves out the "of ..." part.
            out << "expects a number " << (*unit != '\0' ? std::string("of ") + unit + " " : "")
                << "from " << min << " to " << max;
            return out.str();
        }
        c.*field = *x;
        return {};
    };
}

std::string setAirGap(SimConfig& c, Deferred&, const std::string& v) {
    const auto x = parseReal(v);
    // Same bounds and message as the --gap-ramp-to setter in the table.
    if (!x || *x < 1.0 || *x > 10000.0) return "expects a number of um from 1 to 10000";
    c.airGapUm = *x;
    return {};
}

Setter text(std::string SimConfig::*field, std::size_t maxLength, bool mayBeEmpty) {
    return [=](SimConfig& c, Deferred&, const std::string& v) -> std::string {
        // Length is checked before emptiness; --link and --frame-log pass mayBeEmpty false, so an
        // empty path is refused while an empty serial or header is taken.
        if (v.size() > maxLength) {
            return "expects at most " + std::to_string(maxLength) + " characters";
        }
        if (v.empty() && !mayBeEmpty) return "expects a text";
        c.*field = v;
        return {};
    };
}

Setter flag(bool SimConfig::*field, bool value) {
    // The value is ignored; the parser only calls flag setters with an empty value, since it
    // refuses "=value" for them.
    return [=](SimConfig& c, Deferred&, const std::string&) -> std::string {
        c.*field = value;
        return {};
    };
}

constexpr long long kU16 = 0xFFFF;
constexpr long long kU32 = 0xFFFFFFFFLL;
// Milliseconds in a day, the upper bound of every time option.
constexpr long long kDay = 86'400'000;

std::string setFirmware(SimConfig& c, Deferred&, const std::string& v) {
    const char* form = "expects MAJOR.MINOR.PROTOCOL.REVISION, for example 2.9.1.300";
    long long parts[4] = {};
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = v.find('.', from);
        // The first three pieces must end at a dot and the fourth must have none: "2.9.1" fails at
        // the third piece and "2.9.1.300.5" fails at the fourth. An empty piece, as in "2..1.300",
        // fails in parseInteger.
        if ((i < 3) == (dot == std::string::npos)) return form;
        const std::string piece = v.substr(from, i < 3 ? dot - from : std::string::npos);
        // The first three pieces are bytes (0..255) and the revision a 32-bit value; each piece
        // may also be written in hexadecimal.
        const auto n = parseInteger(piece, 0, i < 3 ? 255 : kU32);
        if (!n) return form;
        parts[i] = *n;
        // After the last piece `dot` is npos and `from` wraps to 0, but the loop ends before it is
        // used again.
        from = dot + 1;
    }
    // Fields are written only once all four pieces parse, so a refused version leaves the previous
    // firmware untouched.
    c.firmwareMajor = static_cast<std::uint8_t>(parts[0]);
    c.firmwareMinor = static_cast<std::uint8_t>(parts[1]);
    c.protocolVersion = static_cast<std::uint8_t>(parts[2]);
    c.firmwareRevision = static_cast<std::uint32_t>(parts[3]);
    return {};
}

std::string setWrongRate(SimConfig& c, Deferred&, const std::string& v) {
    // Only these two exact words are taken; case matters.
    if (v == "garbage") {
        c.wrongRate = WrongRateMode::Garbage;
    } else if (v == "silence") {
        c.wrongRate = WrongRateMode::Silence;
    } else {
        return "expects garbage or silence";
    }
    return {};
}

std::string setRpm(SimConfig& c, Deferred& d, const std::string& v) {
    const auto rpm = parseReal(v);
    if (!rpm || std::fabs(*rpm) > 1e6) return "expects a number of rpm from -1e6 to 1e6";
    c.speedRpm = *rpm;
    // Clearing the deferred speed lets "--counts-per-second 1000 --rpm 6" end up at 6 rpm.
    d.countsPerSecond.reset();
    return {};
}

std::string setCountsPerSecond(SimConfig&, Deferred& d, const std::string& v) {
    const auto cps = parseReal(v);
    if (!cps || std::fabs(*cps) > 1e12) return "expects a number of counts per second";
    // Stored unconverted; parseSimOptions turns it into rpm after the last option.
    d.countsPerSecond = *cps;
    return {};
}

std::string setSelfCalMs(SimConfig& c, Deferred&, const std::string& v) {
    if (v == "never") {
        // "never" empties the optional, which is how "no completion" is represented.
        c.selfCalMs.reset();
        return {};
    }
    const auto n = parseInteger(v, 0, kDay);
    if (!n) return "expects milliseconds (0 to 86400000) or never";
    c.selfCalMs = static_cast<std::uint32_t>(*n);
    return {};
}

std::string setSelfCalFlags(SimConfig& c, Deferred&, const std::string& v) {
    const auto n = parseInteger(v, 0, 255);
    // Only bits inside mask 0x7C may be set: 0x24 is taken, 0x01 or 0x80 is refused.
    if (!n || (*n & ~0x7CLL) != 0) return "expects a byte with only bits 2 to 6 (mask 0x7C)";
    c.selfCalFlags = static_cast<std::uint8_t>(*n);
    return {};
}

std::string setAdapterLatency(SimConfig& c, Deferred&, const std::string& v) {
    const auto n = parseInteger(v, 1, 255);
    if (!n) return "expects milliseconds from 1 to 255";
    c.line.adapterLatencyMs = static_cast<std::uint32_t>(*n);
    return {};
}

std::string setFault(SimConfig& c, Deferred&, const std::string& v) {
    const auto mode = faultModeFromName(v);
    // The names come from faultModeFromName; the message lists what it is expected to accept.
    if (!mode) return "expects none, silent, garbage, short, split, late or unplugged";
    c.fault.mode = *mode;
    return {};
}

std::string setFaultCommands(SimConfig& c, Deferred&, const std::string& v) {
    // Any text is taken, including an empty one, with no check of the letters.
    c.fault.commands = v;
    return {};
}

std::string setFaultFor(SimConfig& c, Deferred&, const std::string& v) {
    if (v == "ever") {
        // "ever" empties the optional, meaning the fault never ends by time.
        c.fault.forMs.reset();
        return {};
    }
    const auto n = parseInteger(v, 0, kDay);
    if (!n) return "expects milliseconds (0 to 86400000) or ever";
    c.fault.forMs = static_cast<std::uint64_t>(*n);
    return {};
}

const std::vector<OptionInfo>& optionTable() {
    // Built once, on first use, and shared by parsing and both help functions; its order is the
    // order of the help text.
    static const std::vector<OptionInfo> table{
        {"part-number", "TEXT",
         "Part number, up to 16 characters. Characters 1-5 name the ring (KR101..KR109, "
         "or KZ7 in 1-3), 9-10 the resolution in bits (16..21), 11 'M' a multiturn "
         "encoder. Default KR106BAA19M00000.",
         text(&SimConfig::partNumber, 16, true)},
        {"serial", "TEXT", "Serial number, up to 6 characters. Default SIM001.",
         text(&SimConfig::serialNumber, 6, true)},
        {"header", "TEXT",
         "Family header of the identification, up to 7 characters. Default Vemra-2; "
         "anything else is an encoder of another family.",
         text(&SimConfig::header, 7, true)},
        {"firmware", "MAJOR.MINOR.PROTOCOL.REVISION",
         "Firmware version: three bytes and a 32-bit revision. Default 2.9.1.300.", setFirmware},
        {"resolution", "BITS",
         "Single-turn resolution, 16..21 bits. Default: from the part number, 18 when "
         "it names none.",
         optionalInteger(&SimConfig::resolutionBits, 16, 21)},
        {"baud", "RATE", "The only line rate at which the device answers. Default 115200.",
         integer(&SimConfig::baudRate, 1, 100'000'000)},
        {"wrong-rate", "garbage|silence",
         "What a byte received at another rate gets: a 42-byte burst of garbage "
         "(never an identification), or nothing. Default garbage.",
         setWrongRate},
        {"wire", nullptr,
         "Bytes take their time on the line: ten bits each at the rate the host set, so a "
         "reply's bytes reach the host one byte time apart (87 us at 115200 bit/s) and a "
         "command byte reaches the device one byte time after it was written. Default: "
         "every reply at once, as a pseudo-terminal carries it.",
         [](SimConfig& c, Deferred&, const std::string&) -> std::string {
             // A flag, so the value is ignored.
             c.line.wire = true;
             return {};
         }},
        {"adapter-latency", "MS",
         "A USB-to-serial adapter with this latency timer (1..255 ms; FTDI's default is 16, "
         "1 with low latency): what the device sends waits in the adapter until the timer, "
         "started by a byte that finds it empty, runs out, or until 62 bytes wait. Default: "
         "no adapter.",
         setAdapterLatency},
        {"rpm", "RPM", "Shaft speed in revolutions per minute, signed. Default 6.", setRpm},
        {"counts-per-second", "CPS",
         "Shaft speed in single-turn counts per second, signed (instead of --rpm).",
         setCountsPerSecond},
        {"position", "COUNTS", "Single-turn position at start, in counts. Default 0.",
         integer(&SimConfig::startPosition, 0, kU32)},
        {"turns", "N", "Multiturn counter at start, -32768..32767. Default 0.",
         integer(&SimConfig::startTurns, -32768, 32767)},
        {"position-noise", "COUNTS",
         "Each position read lies up to this many counts either side of the shaft's, at "
         "random, as on a real still shaft; 0..1000. Default 0.",
         integer(&SimConfig::positionNoise, 0, 1000)},
        {"error", nullptr, "Report an encoder error: bit 1 of every position word is 0.",
         flag(&SimConfig::errorBit, true)},
        {"status", "WORD", "Status word bits live all the time. Default 0.",
         integer(&SimConfig::liveStatus, 0, kU16)},
        {"startup-status", "WORD",
         "Status word bits live only for a while after power-on; the persistent status "
         "keeps them until reset. Default 0x1000 (sensor init).",
         integer(&SimConfig::startupStatus, 0, kU16)},
        {"startup-status-ms", "MS", "How long the start-up bits stay live. Default 500.",
         integer(&SimConfig::startupStatusMs, 0, kDay)},
        {"temperature", "C", "Temperature in degrees Celsius, -128..127. Default 35.",
         integer(&SimConfig::temperatureC, -128, 127)},
        {"signal-level", "N", "Signal level, 0..65535. Default 2000.",
         integer(&SimConfig::signalLevel, 0, kU16)},
        {"step-after-ms", "MS",
         "A step in the values this long after start: the temperature and the signal level "
         "become --step-temperature and --step-signal-level (each only where given).",
         optionalInteger(&SimConfig::stepAfterMs, 0, kDay)},
        {"step-temperature", "C", "Temperature after the step, -128..127.",
         optionalInteger(&SimConfig::stepTemperatureC, -128, 127)},
        {"step-signal-level", "N", "Signal level after the step, 0..65535.",
         optionalInteger(&SimConfig::stepSignalLevel, 0, kU16)},
        {"air-gap", "UM",
         "Mean air gap between readhead and ring in um, 1..10000. The signal level is then "
         "worked out from the gap: the air-gap estimate of the part number and firmware "
         "turned round, exp((gap - N) / K). Default: the gap --signal-level stands for.",
         setAirGap},
        {"gap-ramp-to", "UM",
         "The fitter moves the readhead: the mean air gap moves steadily from its mean "
         "(--air-gap, or the gap --signal-level stands for) to this gap in um, 1..10000, over "
         "--gap-ramp-ms, starting --step-after-ms after start (at once without it), then "
         "stays there; the signal level follows it as for --air-gap.",
         [](SimConfig& c, Deferred&, const std::string& v) -> std::string {
             // Bounds match setAirGap, so both gap options accept the same range.
             const auto x = parseReal(v);
             if (!x || *x < 1.0 || *x > 10000.0) return "expects a number of um from 1 to 10000";
             c.gapRampToUm = *x;
             return {};
         }},
        {"gap-ramp-ms", "MS", "How long that move takes, 0..86400000 ms. Default 10000.",
         integer(&SimConfig::gapRampMs, 0, kDay)},
        {"ring-runout", "UM",
         "A ring mounted off centre: the air gap swings by this much either way over the "
         "turn, 0..5000 um, smallest at --ring-closest, and the signal level follows it as "
         "for --air-gap. Default 0 (a centred ring).",
         real(&SimConfig::ringRunoutUm, 0.0, 5000.0, "um")},
        {"ring-closest", "DEG",
         "Angle of the shaft (its position in the turn before any zero offset) at which "
         "that ring comes closest to the readhead, 0..360. Default 0.",
         real(&SimConfig::ringClosestDeg, 0.0, 360.0, "degrees")},
        {"uneven", "SHARE",
         "The shaft turned unevenly, as by hand: its speed swings by this share of --rpm "
         "either way, 0..10, once every --uneven-period-ms (the \"s\" reply follows it); "
         "above 1 it turns back for a while each time. Default 0 (a steady shaft).",
         real(&SimConfig::unevenness, 0.0, 10.0, "")},
        {"uneven-period-ms", "MS", "Period of that swing, 10..86400000 ms. Default 2000.",
         integer(&SimConfig::unevenPeriodMs, 10, kDay)},
        {"selfcal-ms", "MS|never",
         "Time a self-calibration takes, or never to let it never complete. A run longer "
         "than the time-out set by the host ends at the time-out with its flag set. "
         "Default 3000.",
         setSelfCalMs},
        {"selfcal-flags", "BYTE",
         "Flags (bits 2..6 of status byte 2) a completed calibration reports: 0x04 "
         "time-out, 0x08 out of range, 0x10 arc out of range, 0x20 no correction "
         "necessary, 0x40 user error map. Default 0.",
         setSelfCalFlags},
        {"selfcal-counter", "N", "Calibration counter before the first run, 0..3. Default 0.",
         integer(&SimConfig::selfCalCounter, 0, 3)},
        {"eccentricity", "UM",
         "Ring eccentricity a calibration reports, in um. Default: the --ring-runout, "
         "rounded, when one is given, else 12.",
         optionalInteger(&SimConfig::eccentricityUm, 0, kU16)},
        {"eccentricity-angle", "DEG",
         "Eccentricity angle a calibration reports. Default: the --ring-closest, rounded "
         "to 0..359, when a --ring-runout is given, else 135.",
         optionalInteger(&SimConfig::eccentricityAngleDeg, 0, kU16)},
        {"radial-shift", "UM",
         "Readhead radial shift a calibration reports, in um, signed. Default -8.",
         integer(&SimConfig::radialShiftUm, -32768, 32767)},
        {"debug-open", nullptr, "Answer \"D\" without the debug unlock and \"G\" first.",
         flag(&SimConfig::debugNeedsUnlock, false)},
        {"code-length", "L",
         "Order of the debug samples' sinusoid, 1..20. Default: from the ring (5..9).",
         optionalInteger(&SimConfig::codeLength, 1, 20)},
        {"debug-amplitude", "N", "Amplitude of the debug sinusoid. Default 600.",
         integer(&SimConfig::debugAmplitude, 0, 32767)},
        {"debug-noise", "N",
         "Largest deviation of the deterministic noise on the debug samples. Default 30.",
         integer(&SimConfig::debugNoise, 0, 32767)},
        {"decod-select", "N", "DecodSelect byte of the debug frame. Default 3.",
         integer(&SimConfig::decodSelect, 0, 255)},
        {"code-a", "WORD", "CodeA word of the debug frame. Default 0x00B5.",
         integer(&SimConfig::codeA, 0, kU16)},
        {"code-b", "WORD", "CodeB word of the debug frame. Default 0x004A.",
         integer(&SimConfig::codeB, 0, kU16)},
        {"mcu-temp", "WORD", "McuTemp word of the debug frame. Default 310.",
         integer(&SimConfig::mcuTemp, 0, kU16)},
        {"cycle-time", "WORD", "CycleTime word of the debug frame. Default 1000.",
         integer(&SimConfig::cycleTime, 0, kU16)},
        {"debug-status", "WORD", "Status word of the debug frame. Default 0.",
         integer(&SimConfig::debugStatus, 0, kU16)},
        {"vdda", "WORD", "Vdda word of the debug frame. Default 3300.",
         integer(&SimConfig::vdda, 0, kU16)},
        {"reset-count", "N",
         "ResetCnt of the debug frame at start; it counts up at every power cycle and "
         "factory reset. Default 0.",
         integer(&SimConfig::resetCount, 0, 255)},
        {"frame-gap-ms", "MS",
         "A programming frame whose next byte takes longer than this is dropped. "
         "Default 100.",
         integer(&SimConfig::frameGapMs, 1, kDay)},
        {"reply-delay-ms", "MS", "Time from a command's last byte to its reply. Default 0.",
         integer(&SimConfig::replyDelayMs, 0, kDay)},
        {"fault", "MODE",
         "none, silent (never answer), garbage, short (replies cut short), split "
         "(replies in pieces), late (replies after --late-ms) or unplugged (the device "
         "goes away). Default none.",
         setFault},
        {"fault-commands", "LETTERS",
         "Plain command letters whose replies the fault hits, e.g. D or vi. Default: all.",
         setFaultCommands},
        {"fault-after-ms", "MS", "The fault starts this long after start. Default 0.",
         faultInteger(&SimFault::afterMs, 0, kDay)},
        {"fault-for-ms", "MS|ever",
         "The fault lasts this long (for unplugged: until the cable is back). Default ever.",
         setFaultFor},
        {"short-by", "N", "Bytes a short reply lacks, 1..1000. Default 1.",
         faultInteger(&SimFault::shortBy, 1, 1000)},
        {"split-pieces", "N", "Pieces of a split reply, 2..1000. Default 3.",
         faultInteger(&SimFault::splitPieces, 2, 1000)},
        {"split-gap-ms", "MS", "Time between two pieces of a split reply. Default 20.",
         faultInteger(&SimFault::splitGapMs, 0, kDay)},
        {"late-ms", "MS", "Delay of a late reply; a host waits 300 ms. Default 400.",
         faultInteger(&SimFault::lateMs, 0, kDay)},
        {"link", "PATH",
         "Also make PATH a symbolic link to the device, re-pointed when the cable is "
         "plugged back in and removed at exit. An existing file that is no link is left "
         "alone and refused.",
         text(&SimConfig::link, 4096, false)},
        {"frame-log", "PATH",
         "Write every frame the device receives to PATH, one line each: milliseconds since "
         "start, a tab, the bytes in hexadecimal. Replaces the file.",
         text(&SimConfig::frameLog, 4096, false)},
    };
    return table;
}

const OptionInfo* findOption(const std::string& name) {
    // Linear search with exact, case-sensitive names; no abbreviations are accepted.
    for (const auto& option : optionTable()) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

/// `text` as lines of at most `width` characters, each starting with `indent`.
std::string wrapped(const std::string& text, const std::string& indent, std::size_t width) {
    std::istringstream words(text);
    std::string out;
    std::string line;
    std::string word;
    while (words >> word) {
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += indent + line + '\n';
    return out;
}

SimOptionsResult failure(const std::string& text) {
    // The configuration stays unset, so ok() is false for this result.
    SimOptionsResult r;
    r.error = text;
    return r;
}

}  // namespace

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
    SimConfig config;
    Deferred deferred;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help and version win only if reached before an error: "--help --bogus" shows help, but
        // "--bogus --help" fails on --bogus.
        if (arg == "--help" || arg == "-h") {
            SimOptionsResult r;
            r.help = true;
            return r;
        }
        if (arg == "--version" || arg == "-v") {
            SimOptionsResult r;
            r.version = true;
            return r;
        }
        // Anything not starting with "--" is refused except -h and -v; a bare "--" gives an empty
        // name and fails as an unknown option.
        if (arg.rfind("--", 0) != 0) return failure("unexpected argument '" + arg + "'");
        const std::size_t eq = arg.find('=');
        // For "--rpm=30", eq is 5 and the name is the three characters from index 2, "rpm";
        // without '=', npos takes the rest of the argument.
        const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
        const OptionInfo* option = findOption(name);
        if (!option) return failure("unknown option --" + name);
        std::string value;
        // A flag never takes the next argument, so "--error 5" fails on the stray "5".
        if (option->value == nullptr) {
            if (eq != std::string::npos) return failure("--" + name + " takes no value");
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so "--turns -5"
            // works, and "--serial --rpm" sets the serial to "--rpm".
            value = args[++i];
        } else {
            return failure("--" + name + " expects " + option->value);
        }
        const std::string problem = option->set(config, deferred, value);
        // For example "--turns expects a whole number from -32768 to 32767, not '40000'".
        if (!problem.empty()) return failure("--" + name + " " + problem + ", not '" + value + "'");
    }
    if (deferred.countsPerSecond) {
        // Counts per revolution is 2 to the power of the final resolution; at 18 bits, 262144
        // counts per second gives 262144 * 60 / 262144 = 60 rpm.
        const double cpr = std::ldexp(1.0, effectiveResolutionBits(config));
        config.speedRpm = *deferred.countsPerSecond * 60.0 / cpr;
    }
    SimOptionsResult r;
    r.config = config;
    return r;
}

SimOptionsResult parseSimOptions(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // argv[0], the program name, is skipped so the list holds only options.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseSimOptions(args);
}

std::vector<SimOptionEntry> simOptionEntries() {
    std::vector<SimOptionEntry> out;
    for (const auto& option : optionTable()) {
        // A flag gets an empty placeholder, where the table uses nullptr.
        out.push_back({option.name, option.value != nullptr ? option.value : "", option.help});
    }
    return out;
}

std::string simOptionsHelp() {
    std::ostringstream out;
    for (const auto& option : optionTable()) {
        out << "  --" << option.name;
        if (option.value != nullptr) out << ' ' << option.value;
        out << '\n' << wrapped(option.help, "      ", 80);
    }
    // Help and version are not table rows, so they are added here and never appear in
    // simOptionEntries().
    out << "  --help, -h\n      Show this help.\n";
    out << "  --version, -v\n      Print the version.\n";
    return out.str();
}

}  // namespace ts::sim
