// Fuzz target: the self-calibration status reply and the result shown from it.
//
// Input: byte 1 picks the case (bit 0 the status changed, bits 1..4 the ring, bit 5
// firmware 2.5); the rest is the reply to "i".

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "maintenance/self_calibration.h"
#include "protocol/identification.h"
#include "util/bytes.h"
#include "util/number_format.h"

namespace {

/// Part numbers of every ring the identification knows, and one it does not.
const std::array<std::string, 11> kParts{"KR101", "KR102", "KR103", "KR104", "KR105", "KR106",
                                         "KR107", "KR108", "KR109", "KZ7",   "XX000"};

// Searching resumes one past each match, so overlapping matches each count.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts::maintenance;
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const ts::ByteString reply(data + 1, data + size);
    const bool changed = (selector & 0x01) != 0;
    // Bits 1..4 give 0..15, and the remainder by 11 picks a part, so 11..15 repeat the first five
    // and 10 selects the unknown "XX000".
    const float diameter = ts::protocol::ringDiameter(kParts[((selector >> 1) & 0x0F) % 11]);
    // Bit 5 set means firmware 2.5, minor version 5.
    const int minor = (selector & 0x20) != 0 ? 5 : 9;

    // The reference and live treatments need byte 2 only on firmware 2.5.
    ts::ByteString reference = reply;
    // Both treatments act on a copy. On firmware 2.5 byte 2 is cleared, so the copy differs from
    // the reply exactly when that byte was non-zero.
    try {
        treatReferenceStatus(reference, 2, minor);
        treatLiveStatus(reference, 2, minor);
        FUZZ_CHECK(reference.size() == reply.size());
        if (minor == 5) FUZZ_CHECK(reference[1] == 0);
        FUZZ_CHECK(statusChanged(reference, reply) == (minor == 5 && reply[1] != 0));
        const std::string counter = counterLine(reply);  // throws first on a short reply
        FUZZ_CHECK(counter == "Counter: " + std::to_string(reply[1] & kCounterMask));
    } catch (const std::out_of_range&) {
        // Any throw in the block means the reply is shorter than 2 bytes.
        FUZZ_CHECK(reply.size() < 2);
    }

    SelfCalStatus st;
    try {
        // Decoding needs 8 bytes; a shorter reply throws and ends the run.
        st = decodeSelfCalStatus(reply);
    } catch (const std::out_of_range&) {
        FUZZ_CHECK(reply.size() < 8);
        return 0;
    }
    FUZZ_CHECK(reply.size() >= 8);
    FUZZ_CHECK(st.byte2 == reply[1]);
    // The counter is the low two bits and the flags are bits 2..5: byte 0x27 gives counter 3 and
    // flags 0x24.
    FUZZ_CHECK(st.counter == (reply[1] & 0x03) && st.flags == (reply[1] & 0x3C));
    FUZZ_CHECK(st.E == ((reply[2] << 8) | reply[3]));
    FUZZ_CHECK(st.A == ((reply[4] << 8) | reply[5]));
    // E and A are unsigned big-endian pairs and S is signed: 0xFF 0xFE gives -2.
    FUZZ_CHECK(st.S == static_cast<std::int16_t>((reply[6] << 8) | reply[7]));

    const SelfCalPanels panels = selfCalPanelColours(changed, st);
    // What each panel should show; the last one lights only for a changed status with no flag set.
    const bool lit[kSelfCalPanelCount] = {
        changed,           st.timeoutExpired(), st.outOfRange(),         st.arcOutOfRange(),
        st.noCorrection(), st.userErrMap(),     changed && st.flags == 0};
    for (std::size_t i = 0; i < kSelfCalPanelCount; ++i) {
        FUZZ_CHECK(!panels[i].name.empty());
        // A panel is lit exactly when its colour is not grey.
        FUZZ_CHECK((panels[i].colour != ts::kGrey) == lit[i]);
    }

    const AccuracyEstimate acc = accuracyEstimate(st.E, diameter, st.flags);
    FUZZ_CHECK(std::isfinite(acc.before) && std::isfinite(acc.after));
    // Estimates stay between 0.015 and 90.015, the after value never exceeds the before value, and
    // with no correction the two are equal.
    FUZZ_CHECK(acc.before >= 0.015f && acc.before <= 90.015f);
    FUZZ_CHECK(acc.after >= 0.015f && acc.after <= acc.before);
    if (st.noCorrection()) FUZZ_CHECK(acc.after == acc.before);

    const std::string text = selfCalResultText(st, acc, ts::NumberFormat{".", ","});
    FUZZ_CHECK(text.rfind("Counter: " + std::to_string(st.counter) + "\r\n", 0) == 0);
    // The counter line opens the text, and the text has five line breaks in all.
    FUZZ_CHECK(countOf(text, "\r\n") == 5);
    FUZZ_CHECK(text.find("Readhead radial shift: " + std::to_string(st.S) + " \u00B5m") !=
               std::string::npos);
    return 0;
}
