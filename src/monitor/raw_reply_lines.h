#pragma once

#include <cstdint>
#include <string>

#include "util/bytes.h"

namespace ts::monitor {

/// The two raw-reply labels that share one place: one shows the lines of the last complete
/// poll cycle while the other, hidden, collects the current cycle.
struct RawReplyLines {
    /// 1: rawReplyLabel1 shown, rawReplyLabel2 collects; anything else: the other way round.
    /// 0 until the first cycle has ended.
    std::uint8_t activeLabel = 0;
    std::string label1 = "lblRxBuffer1";  ///< caption of rawReplyLabel1
    std::string label2 = "lblRxBuffer2";  ///< caption of rawReplyLabel2
    bool label1Visible = true;            ///< rawReplyLabel2 is visible exactly when this is false

    /// Records the reply to poll index k (1..8): shows the label activeLabel selects, empties
    /// the collecting one when k is 1, appends "<letter> HH HH ... \r\n" to it, and flips
    /// activeLabel after index 7. Throws std::out_of_range when k is outside 1..8 (before any
    /// change).
    void apply(int k, const ByteString& reply);
};

/// One raw-reply line: the command letter of index k, a space, each byte as two upper-case
/// hex digits followed by a space, then "\r\n". Throws std::out_of_range outside 1..8.
std::string rawReplyLine(int k, const ByteString& reply);

}  // namespace ts::monitor
