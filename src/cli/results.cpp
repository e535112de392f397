/*
 * Builds, for each kind of result the command line prints, a column list and a matching values
 * builder, in the same order, for ResultWriter. The values builders turn empty optionals into
 * not-reported values, convert Latin-1 encoder texts to UTF-8 and fix the decimals of each number.
 * namingEncoder and the zero builders add columns only outside CSV, so the columns and the values
 * of one result must be built with the same format.
 */
#include "cli/results.h"

#include <array>
#include <cstdio>

#include "protocol/status_flags.h"
#include "session/encoder_identity.h"
#include "util/encoder_text.h"

namespace ts::cli {

namespace {

template <class T>
Value optionalInteger(const std::optional<T>& v) {
    // An empty optional becomes a not-reported value: "-" in text, an empty CSV field, or null in
    // JSON.
    if (!v) return std::monostate{};
    return static_cast<std::int64_t>(*v);
}

// Passing through std::int64_t puts every integer argument in Value's std::int64_t alternative.
Value integer(std::int64_t v) {
    return v;
}

/// The captions of the flags of `table` whose mask is set in `word`, in table order, joined
/// by "|".
template <class Table>
std::string setFlagNames(unsigned word, const Table& table) {
    std::string out;
    for (const auto& flag : table) {
        // Each flag whose mask meets the word adds its caption; two matching flags give "A|B" in
        // table order.
        if ((word & flag.mask) == 0) continue;
        if (!out.empty()) out += '|';
        out += flag.caption;
    }
    return out;
}

}  // namespace

std::string statusFlagNames(std::uint16_t word) {
    return setFlagNames(word, protocol::kStatusFlags);
}

std::string selfCalFlagNames(std::uint8_t byte2) {
    return setFlagNames(byte2, maintenance::kSelfCalFlagPanels);
}

std::string firmwareText(const protocol::Identification& id) {
    return identityOf(id).firmware;
}

std::vector<Column> cycleColumns(bool withTime) {
    std::vector<Column> c;
    if (withTime) c.push_back({"time_ms", "Time", "ms", 7});
    c.push_back({"position_counts", "Position", "counts"});
    c.push_back({"position_deg", "Angle", "\u00B0"});
    c.push_back({"multiturn", "Multiturn", "turns"});
    c.push_back({"error", "Error"});
    c.push_back({"status", "Status"});
    c.push_back({"status_flags", "Status flags", "", 14});
    c.push_back({"speed", "Speed", "", 6});
    c.push_back({"temperature_c", "Temperature", "\u00B0C"});
    c.push_back({"signal_level", "Signal level"});
    c.push_back({"air_gap_um", "Air gap", "\u00B5m"});
    return c;
}

std::vector<Value> cycleValues(const CycleRow& row, bool withTime, std::uint32_t timeMs) {
    std::vector<Value> v;
    if (withTime) v.push_back(integer(timeMs));
    v.push_back(integer(row.singleTurnCounts));
    // In extended precision, as the window works the degrees out.
    const long double degrees = row.countsPerRevolution != 0
                                    ? static_cast<long double>(row.singleTurnCounts) * 360.0L /
                                          static_cast<long double>(row.countsPerRevolution)
                                    : 0.0L;
    v.push_back(Decimal{static_cast<double>(degrees), 4});
    v.push_back(integer(row.turnCount));
    v.push_back(row.encoderError);
    if (row.status) {
        v.push_back(statusWordText(*row.status).toStdString());
        v.push_back(statusFlagNames(*row.status));
    } else {
        v.push_back(std::monostate{});
        v.push_back(std::monostate{});
    }
    v.push_back(optionalInteger(row.speed));
    v.push_back(optionalInteger(row.temperature));
    v.push_back(optionalInteger(row.signalLevel));
    if (row.airGap) {
        v.push_back(Decimal{*row.airGap, 1});
    } else {
        v.push_back(std::monostate{});
    }
    return v;
}

std::vector<Column> identificationColumns() {
    return {{"port", "Port"},
            {"baud", "Baud rate", "bit/s"},
            {"part_number", "Part number"},
            {"serial_number", "Serial number"},
            {"firmware", "Firmware"},
            {"resolution_bits", "Resolution", "bit"},
            {"counts_per_revolution", "Counts per revolution"},
            {"multiturn", "Multiturn"},
            {"code_length", "Code length"},
            {"ring_diameter", "Ring diameter", "mm"}};
}

std::vector<Value> identificationValues(const std::string& port, std::uint32_t baud,
                                        const protocol::Identification& id) {
    return {port,
            integer(baud),
            latin1ToUtf8(id.partNumber),
            latin1ToUtf8(id.serialNumber),
            firmwareText(id),
            integer(id.params.resolutionBits),
            integer(id.params.countsPerRevolution),
            id.params.multiturn == 1,
            integer(id.params.codeLength),
            Decimal{id.params.ringDiameter, -1}};
}

std::vector<Column> selfCalColumns() {
    return {{"counter", "Counter"},
            {"flags", "Flags"},
            {"finished", "Procedure finished"},
            {"successful", "Calibration successful"},
            {"eccentricity_um", "Ring eccentricity", "\u00B5m"},
            {"eccentricity_angle_deg", "Eccentricity angle", "deg"},
            {"radial_shift_um", "Readhead radial shift", "\u00B5m"},
            {"accuracy_before_deg", "Est. accuracy before calib. (\u00B1)", "\u00B0"},
            {"accuracy_after_deg", "Est. accuracy after calib. (\u00B1)", "\u00B0"}};
}

bool selfCalSucceeded(bool changed, const maintenance::SelfCalStatus& status) {
    // Success needs both a change of status and a zero flags field; an unchanged status is never a
    // success.
    return changed && status.flags == 0;
}

std::vector<Value> selfCalValues(bool changed, const maintenance::SelfCalStatus& status,
                                 const maintenance::AccuracyEstimate& accuracy) {
    return {integer(status.counter),
            selfCalFlagNames(status.byte2),
            changed,
            selfCalSucceeded(changed, status),
            integer(status.E),
            integer(status.A),
            integer(status.S),
            Decimal{accuracy.before, 3},
            Decimal{accuracy.after, 3}};
}

std::vector<Column> recordingColumns() {
    return {{"file", "File"}, {"rows", "Rows"}};
}

std::vector<Column> namingEncoder(std::vector<Column> columns, Format format) {
    // "Encoder s/n" is no wider than the labels of a poll cycle: their column stays put.
    if (format != Format::Csv) columns.push_back({"serial_number", "Encoder s/n"});
    return columns;
}

std::vector<Value> namingEncoder(std::vector<Value> values, Format format,
                                 const std::string& serialNumber) {
    // The serial number comes from the encoder as Latin-1, so it is converted like the
    // identification texts.
    if (format != Format::Csv) values.push_back(latin1ToUtf8(serialNumber));
    return values;
}

std::vector<Column> zeroColumns(Format format) {
    std::vector<Column> columns = namingEncoder(cycleColumns(false), format);
    // CSV keeps the columns of read.
    if (format != Format::Csv) columns.push_back({"residual_counts", "From zero", "counts"});
    return columns;
}

std::vector<Value> zeroValues(const CycleRow& row, Format format, const std::string& serialNumber,
                              std::int64_t residual) {
    std::vector<Value> values = namingEncoder(cycleValues(row, false), format, serialNumber);
    if (format != Format::Csv) values.push_back(residual);
    return values;
}

std::vector<Column> portColumns() {
    return {{"path", "Path"}, {"tag", "Tag"}};
}

}  // namespace ts::cli
