#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output.h"
#include "session/cycle_rows.h"
#include "maintenance/self_calibration.h"
#include "protocol/identification.h"

namespace ts::cli {

/// The names of the set bits of a status word, as the window's status panels name them,
/// from bit 15 down, joined by "|"; empty when none is set.
std::string statusFlagNames(std::uint16_t word);

/// The names of the self-calibration flags (bits 2 to 6 of status byte 2) that are set, as
/// the window's panels name them, joined by "|"; empty when none is set.
std::string selfCalFlagNames(std::uint8_t byte2);

/// "M.m.p.r" as the window's information line shows the firmware.
std::string firmwareText(const protocol::Identification& id);

/// A row of `read`: time_ms, position_counts, position_deg, multiturn, error, status,
/// status_flags, speed, temperature_c, signal_level, air_gap_um. Without `withTime` the
/// first column is left out (what a maintenance command prints afterwards).
std::vector<Column> cycleColumns(bool withTime);
std::vector<Value> cycleValues(const CycleRow& row, bool withTime, std::uint32_t timeMs = 0);

/// `identify`: port, baud, part_number, serial_number, firmware, resolution_bits,
/// counts_per_revolution, multiturn, code_length, ring_diameter.
std::vector<Column> identificationColumns();
std::vector<Value> identificationValues(const std::string& port, std::uint32_t baud,
                                        const protocol::Identification& id);

/// `selfcal`: counter, flags, finished, successful, eccentricity_um, eccentricity_angle_deg,
/// radial_shift_um, accuracy_before_deg, accuracy_after_deg.
std::vector<Column> selfCalColumns();
std::vector<Value> selfCalValues(bool changed, const maintenance::SelfCalStatus& status,
                                 const maintenance::AccuracyEstimate& accuracy);
/// What the window calls "Calibration successfull": the status changed and no flag of bits
/// 2 to 5 is set.
bool selfCalSucceeded(bool changed, const maintenance::SelfCalStatus& status);

/// `record`: file, rows.
std::vector<Column> recordingColumns();

/// The encoder's serial number as the last column of text and JSON results, so that every
/// result says which unit it came from; CSV keeps its documented columns. The values of a
/// row are given the serial number in the same way.
std::vector<Column> namingEncoder(std::vector<Column> columns, Format format);
std::vector<Value> namingEncoder(std::vector<Value> values, Format format,
                                 const std::string& serialNumber);

/// `zero`: the columns of a maintenance command's cycle and the serial number, and in text and
/// JSON `residual_counts`, how far from zero the position reads.
std::vector<Column> zeroColumns(Format format);
std::vector<Value> zeroValues(const CycleRow& row, Format format, const std::string& serialNumber,
                              std::int64_t residual);

/// `ports`: path, tag.
std::vector<Column> portColumns();

}  // namespace ts::cli
