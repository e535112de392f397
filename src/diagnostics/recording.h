#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/debug_frame.h"

namespace ts::diagnostics {

/// A local date and time as the clock gives it: year 0..9999, month 1..12, day 1..31,
/// hour 0..23, minute 0..59, second 0..60 (a leap second included).
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// "YYYYMMDDhhmmss": exactly 14 digits. Throws std::out_of_range for a field outside the
/// ranges of DateTime.
std::string recordingTimestamp(const DateTime& t);

/// A text from the encoder made safe as part of a file name: every path separator (/ \),
/// control character (codes below 32 and 127) and character not allowed in a Windows file
/// name (< > : " | ? *) becomes "_". Every other character, bytes above 127 included, stays.
std::string safeFileNamePart(std::string_view text);

/// folder + "TEST_" + part + "_" + serial + "_" + timestamp + ".csv". A non-empty folder
/// without a trailing "/" or "\" gets a "/"; an empty folder means the working directory.
/// Part and serial number pass through safeFileNamePart, so the name stays in the folder.
std::string recordingFileName(const std::string& folder, std::string_view partNumber,
                              std::string_view serialNumber, const DateTime& start);

/// Lines of a recording end with this; the builders below return lines without it.
inline constexpr std::string_view kLineEnd = "\r\n";

/// The header line, without line end: 75 fields, each followed by ";", the last "MIS56".
std::string recordingHeader();

/// The poll-reply values written into every row.
struct PollValues {
    std::string lastReplyHex;  ///< last decoded poll reply, upper-case hex, no separators
    std::int16_t turnCount = 0;
    std::int32_t singleTurnCounts = 0;
    std::uint16_t signalLevel = 0;
    std::int8_t temperature = 0;
};

/// One row, without line end: the 75 fields of the header in its order, each followed
/// by ";". `elapsedMs` is the time since the recording started.
std::string recordingRow(std::uint32_t elapsedMs, const PollValues& poll, const DebugRecord& rec);

/// Whole seconds of a recording that lasted `elapsedMs`: elapsedMs / 1000 rounded half to
/// even (499 -> 0, 2500 -> 2, 3500 -> 4). Take `elapsedMs` from ticksSince(), which stays
/// right across a wrap of the tick counter.
std::uint32_t recordDurationSeconds(std::uint32_t elapsedMs);

/// "Record duration: " + seconds + " sec."
std::string recordDurationLine(std::uint32_t seconds);

/// The recording file. Each line goes to the disk before writeLine() returns, so a crash
/// loses no line already written, and the file always ends with a whole line: a write that
/// fails part way (a full disk) is cut back off. Every failure throws std::system_error
/// carrying the operating system's text for the error and the file name; the file is then
/// closed. File names are UTF-8 text on every system.
class RecordingFile {
  public:
    RecordingFile() = default;
    /// Closes an open file; errors are ignored here (call close() to see them).
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    /// Creates `fileName` for writing, replacing a file of that name, and writes the header
    /// line. Closes a file that is still open first. On failure no file is open.
    void open(const std::string& fileName);
    /// Appends `line` and kLineEnd and pushes both to the disk. Throws std::logic_error
    /// when no file is open.
    void writeLine(std::string_view line);
    /// Closes the file; does nothing when none is open. No file is open afterwards,
    /// also when closing failed.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    /// Name of the open file, or of the last one opened.
    const std::string& fileName() const { return fileName_; }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;  ///< bytes of whole lines in the file
    std::string fileName_;
};

}  // namespace ts::diagnostics
