/*
 * Shows self-calibration progress on an error stream: on a terminal it redraws a 30-character bar
 * in place, otherwise it writes one line for each new whole second. finish() is needed after the
 * last position so the redrawn line ends with a newline.
 */
#include "cli/selfcal_progress.h"

#include <algorithm>

namespace ts::cli {

namespace {

constexpr int kBarWidth = 30;

std::string tenthsText(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

SelfCalProgress::SelfCalProgress(std::ostream& err, bool terminal, int maximum)
    : err_(err), terminal_(terminal), maximum_(maximum > 0 ? maximum : 1) {}

std::string SelfCalProgress::bar(int position, int maximum) {
    maximum = std::max(maximum, 1);
    position = std::clamp(position, 0, maximum);
    // Integer division rounds down: position 45 of 120 tenths fills 45*30/120 = 11 marks.
    const int filled = position * kBarWidth / maximum;
    return "self-calibration [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
           tenthsText(position) + " s of " + tenthsText(maximum) + " s";
}

void SelfCalProgress::setPosition(int tenths) {
    tenths = std::clamp(tenths, 0, maximum_);
    if (terminal_) {
        // Carriage return and erase to the end of the line: the bar is redrawn in place.
        err_ << '\r' << bar(tenths, maximum_) << "\x1b[K" << std::flush;
        drawn_ = true;
        return;
    }
    const int seconds = tenths / 10;
    // Skips a second already printed, and also positions under one second, where the count is
    // still 0.
    if (seconds == shownSeconds_ || seconds == 0) return;
    shownSeconds_ = seconds;
    err_ << "self-calibration: " << seconds << " s of " << tenthsText(maximum_) << " s\n"
         << std::flush;
}

void SelfCalProgress::finish() {
    if (drawn_) err_ << '\n' << std::flush;
    drawn_ = false;
}

}  // namespace ts::cli
