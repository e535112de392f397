#pragma once

#include <ostream>
#include <string>

namespace ts::cli {

/// A self-calibration's progress for people, on standard error: on a terminal one bar
/// redrawn in place; otherwise (a log file, a pipe) one line for each second that passes.
/// Positions and the maximum are in tenths of a second, as the session reports them.
class SelfCalProgress {
  public:
    SelfCalProgress(std::ostream& err, bool terminal, int maximum);
    void setMaximum(int tenths) { maximum_ = tenths > 0 ? tenths : 1; }
    void setPosition(int tenths);
    /// Ends the bar's line; prints nothing when no progress was shown.
    void finish();

    /// The bar as drawn for `position` of `maximum` (tests).
    static std::string bar(int position, int maximum);

  private:
    std::ostream& err_;
    bool terminal_;
    int maximum_;
    int shownSeconds_ = -1;
    bool drawn_ = false;
};

}  // namespace ts::cli
