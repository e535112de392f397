/*
 * Builds the text of a semicolon-separated recording and writes it line by line through
 * RecordingFile. recordingFileName, recordingHeader, recordingRow and recordDurationLine produce
 * lines without an ending. RecordingFile adds kLineEnd, syncs each line and keeps a count of
 * whole-line bytes. When a write fails, it cuts the file back to that count and closes it. Header
 * and row hold the same 75 fields in the same order: 19 fixed ones, then 56 samples.
 */
#include "diagnostics/recording.h"

#include <cmath>
#include <stdexcept>
#include <system_error>

#include "diagnostics/native_file.h"
#include "util/text.h"

namespace ts::diagnostics {

namespace {

// Holds 19 fields, each already ending with ";", so the sample columns can follow directly.
constexpr std::string_view kFixedHeader =
    "Time(ms);RX;MT;ST;Error;Status;Supply;Signal;Temperature;CodeA;CodeB;ResetCnt;"
    "CycleTime(clks);DecodSelect;AbsPos;McuTemp;Vdda;DcdTrs;DcdWrn;";
// Header columns MIS1..MIS56 match rows written from sampleAt(1..56).
constexpr int kRecordedSamples = 56;

void checkRange(int value, int low, int high, const char* field) {
    if (value < low || value > high) {
        throw std::out_of_range(std::string("date-time ") + field + " " + std::to_string(value) +
                                " outside " + std::to_string(low) + ".." + std::to_string(high));
    }
}

void appendTwoDigits(std::string& out, int value) {
    // Takes only 0..99, which checkRange ensures: year 2024 becomes "20" then "24", and year 7
    // becomes "0007".
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// The caller casts to unsigned char, so bytes of multibyte UTF-8 (128 and above) count as safe and
// stay.
bool isUnsafe(unsigned char c) {
    if (c < 32 || c == 127) return true;
    switch (c) {
        case '/':
        case '\\':
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
            return true;
        default:
            return false;
    }
}

/// Appends `field` and its ";".
void add(std::string& line, const std::string& field) {
    line += field;
    line += ';';
}

}  // namespace

std::string recordingTimestamp(const DateTime& t) {
    checkRange(t.year, 0, 9999, "year");
    checkRange(t.month, 1, 12, "month");
    checkRange(t.day, 1, 31, "day");
    checkRange(t.hour, 0, 23, "hour");
    checkRange(t.minute, 0, 59, "minute");
    checkRange(t.second, 0, 60, "second");
    std::string out;
    appendTwoDigits(out, t.year / 100);
    appendTwoDigits(out, t.year % 100);
    appendTwoDigits(out, t.month);
    appendTwoDigits(out, t.day);
    appendTwoDigits(out, t.hour);
    appendTwoDigits(out, t.minute);
    appendTwoDigits(out, t.second);
    return out;
}

std::string safeFileNamePart(std::string_view text) {
    std::string out(text);
    // Replaces byte for byte, so the length never changes: "12/3" becomes "12_3".
    for (char& c : out) {
        if (isUnsafe(static_cast<unsigned char>(c))) c = '_';
    }
    return out;
}

std::string recordingFileName(const std::string& folder, std::string_view partNumber,
                              std::string_view serialNumber, const DateTime& start) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/' && name.back() != '\\') name += '/';
    name += "TEST_";
    name += safeFileNamePart(partNumber);
    name += '_';
    name += safeFileNamePart(serialNumber);
    name += '_';
    name += recordingTimestamp(start);
    name += ".csv";
    return name;
}

std::string recordingHeader() {
    std::string header(kFixedHeader);
    for (int i = 1; i <= kRecordedSamples; ++i) add(header, "MIS" + std::to_string(i));
    return header;
}

std::string recordingRow(std::uint32_t elapsedMs, const PollValues& poll, const DebugRecord& rec) {
    using std::to_string;
    std::string row;
    add(row, to_string(elapsedMs));
    add(row, poll.lastReplyHex);
    add(row, to_string(poll.turnCount));
    add(row, to_string(poll.singleTurnCounts));
    add(row, "xx");
    add(row, toBinaryText(16, rec.status));
    // The Supply column always gets "0", while rec.supply fills the Vdda column further on.
    add(row, "0");
    add(row, to_string(poll.signalLevel));
    // The cast makes the int8_t print as a number.
    add(row, to_string(static_cast<int>(poll.temperature)));
    add(row, toBinaryText(9, rec.codeA));
    add(row, toBinaryText(9, rec.codeB));
    add(row, to_string(rec.resetCount));
    add(row, to_string(rec.cycleTime));
    add(row, to_string(rec.decodeSelect));
    add(row, to_string(rec.absolutePosition));
    add(row, to_string(rec.mcuTemperature));
    add(row, to_string(rec.supply));
    add(row, to_string(rec.decoderThreshold));
    add(row, to_string(rec.decoderWarning));
    for (int k = 1; k <= kRecordedSamples; ++k) add(row, to_string(rec.sampleAt(k)));
    return row;
}

std::uint32_t recordDurationSeconds(std::uint32_t elapsedMs) {
    return static_cast<std::uint32_t>(std::nearbyint(elapsedMs / 1000.0));
}

std::string recordDurationLine(std::uint32_t seconds) {
    return "Record duration: " + std::to_string(seconds) + " sec.";
}

RecordingFile::~RecordingFile() {
    // Any error from closing is dropped, since a destructor must not throw.
    if (fd_ >= 0) native::closeFile(fd_);
}

void RecordingFile::open(const std::string& fileName) {
    // If closing the old file throws, nothing below runs, and fileName_ still names the old file.
    close();
    fileName_ = fileName;
    // Resetting the count lets a failed write cut back only within this file.
    size_ = 0;
    const native::Opened file =
        native::createFile(native::pathFromUtf8(fileName), native::Create::Replace);
    if (file.fd < 0) {
        throw std::system_error(file.error, std::generic_category(),
                                "Cannot create file " + fileName_);
    }
    fd_ = file.fd;
    // If the header cannot be written, writeLine closes the file and throws, so open leaves no
    // file open.
    writeLine(recordingHeader());
}

void RecordingFile::writeLine(std::string_view line) {
    if (fd_ < 0) throw std::logic_error("No recording file is open");
    std::string data(line);
    data += kLineEnd;
    int error = native::writeAll(fd_, data);
    // A sync failure is treated like a write failure: the line may not have reached the disk.
    if (error == 0) error = native::syncFile(fd_);
    if (error != 0) {
        // Part of the line may have reached the file: cut it back to the last whole line,
        // so whoever reads the file never finds half a row. Best effort: the write's own
        // error is the one to report.
        native::truncateFile(fd_, size_);
        native::syncFile(fd_);
        native::closeFile(fd_);
        fd_ = -1;
        throw std::system_error(error, std::generic_category(),
                                "Cannot write to file " + fileName_);
    }
    // Grows only after write and sync both succeeded, so it always counts whole lines on disk.
    size_ += data.size();
}

void RecordingFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before closing, so that after a throw the destructor does not close the descriptor a
    // second time.
    fd_ = -1;
    const int error = native::closeFile(fd);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "Cannot close file " + fileName_);
    }
}

}  // namespace ts::diagnostics
