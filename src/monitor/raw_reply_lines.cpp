/*
 * Builds one text line per poll reply and double-buffers the lines in two labels, so a complete
 * cycle stays on show while the next one is collected.
 */
#include "monitor/raw_reply_lines.h"

#include <stdexcept>

#include "protocol/frames.h"

namespace ts::monitor {

std::string rawReplyLine(int k, const ByteString& reply) {
    if (k < protocol::kFirstPollIndex || k > protocol::kLastPollIndex) {
        throw std::out_of_range("poll index outside 1..8");
    }
    std::string line(1, static_cast<char>(protocol::kPollCommands.at(static_cast<std::size_t>(k))));
    line += ' ';
    line += toHex(reply, " ");
    if (!reply.empty()) line += ' ';
    line += "\r\n";
    return line;
}

void RawReplyLines::apply(int k, const ByteString& reply) {
    const std::string line = rawReplyLine(k, reply);
    // Set before the flip below, so a cycle's last reply still shows the old label; the swap
    // appears on the next call.
    label1Visible = activeLabel == 1;
    std::string& collecting = label1Visible ? label2 : label1;
    if (k == 1) collecting.clear();
    collecting += line;
    if (k == protocol::kLastCycleIndex) activeLabel = activeLabel == 1 ? 2 : 1;
}

}  // namespace ts::monitor
