#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mounting/check_result.h"

namespace ts::mounting {

/// One line of a check's result for people: "Air gap min: 180.2 µm at 45.0°".
struct TextLine {
    std::string label;
    std::string value;
};

/// The result for people, with `point` as the decimal separator: verdict, how it ended,
/// coverage and the angles never read, "turn slower", the air gap's figures and harmonics,
/// the lowest signal level, the limits and each limit broken.
std::vector<TextLine> resultLines(const CheckResult& result, std::string_view point = ".");

/// What a check's figures lack, for people: "needs more of the turn (62° read)" when the
/// harmonics and advice are held back, and each pause of the readings across which the shaft
/// went on ("readings paused for 400 ms at 212.0°: the bins there were read on the next
/// pass").
std::vector<std::string> checkNotes(const CheckResult& result, std::string_view point = ".");

/// One pause of the readings and what became of the bins the shaft passed meanwhile.
std::string pauseText(const Pause& pause, const Bins& bins, std::string_view point = ".");

/// "15.0 µm, closest at 135.0°" (twice per turn: "… and 315.0°"), "none found (at most
/// 1.0 µm)", "needs more of the turn (62° read)", or "-" when nothing was read.
std::string harmonicText(const Figures& figures, bool twice, std::string_view point = ".");

/// "PASS", "FAIL", "INCOMPLETE", or "none (no limit set)".
std::string verdictText(const CheckResult& result);

/// "Turn slower: at most 158.3 rpm for 1° bins (950.0 exchanges a second)".
std::string turnSlowerText(const CheckResult& result, std::string_view point = ".");

/// "coverage 45.3 %, 2.1 s of 60 s, 1200 exchanges", for progress lines.
std::string progressText(const CheckResult& result, std::string_view point = ".");

/// The column names of binsCsv(), in order.
inline constexpr std::string_view kBinsCsvHeader =
    "angle_deg,count,gap_min_um,gap_mean_um,gap_max_um,signal_min,signal_mean,signal_max";

/// The bins as CSV: the header, then one row per bin (its first degree, the readings, the air
/// gap's minimum, mean and maximum in µm and the signal level's, "." as the decimal point,
/// empty fields for a bin never read), each line ending in "\n".
std::string binsCsv(const Bins& bins);

}  // namespace ts::mounting
