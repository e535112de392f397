// The one rule for the encoder's part and serial numbers: padding that does not count, control
// characters shown escaped, and a blank serial number that is no unit's.
#include <gtest/gtest.h>

#include <string>

#include "session/encoder_identity.h"

namespace ts {
namespace {

using namespace std::string_literals;

TEST(EncoderNumber, PaddingGoesControlCharactersAreShownEscaped) {
    struct Case {
        std::string raw;
        std::string bare;
        std::string shown;
    };
    const Case cases[] = {
        {"SN0042", "SN0042", "SN0042"},
        {"SN7   ", "SN7", "SN7"},
        {"SN7\0\0\0"s, "SN7", "SN7"},
        {"SN7 \0 \0"s, "SN7", "SN7"},
        {"  4711", "4711", "4711"},
        {"A B", "A B", "A B"},          // a space inside stays
        {"A\0B"s, "A\0B"s, "A\\x00B"},  // a NUL inside is shown
        {"SN\r\n\x1B[", "SN\r\n\x1B[", "SN\\x0D\\x0A\\x1B["},
        {"SN\x7F", "SN\x7F", "SN\\x7F"},
        {"\xC9T\xC9", "\xC9T\xC9", "\xC9T\xC9"},  // Latin-1 bytes stay as they are
        {"      ", "", ""},
        {"\0\0\0\0\0\0"s, "", ""},
        {"", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        EXPECT_EQ(bareNumber(k.raw), k.bare);
        EXPECT_EQ(shownNumber(k.raw), k.shown);
        EXPECT_EQ(describeEncoder({"KR106  ", k.raw, "2.9.1.300"}),
                  "s/n " + (k.shown.empty() ? "(blank)"s : k.shown) + " (p/n KR106)");
    }
}

TEST(EncoderNumber, ABlankSerialNumberIsNoUnitsAndNeverTheSameAsAnother) {
    const EncoderIdentity a{"KR106BAA19M00000", "SN0042", "2.9.1.300"};
    struct Case {
        EncoderIdentity other;
        bool same;
    };
    const Case cases[] = {
        {{"KR106BAA19M00000", "SN0042", "2.9.1.301"}, true},  // the firmware is no part of it
        {{"KR106BAA19M00000", "SN0042\0"s, ""}, true},
        {{"KR106BAA19M00000  ", "SN0042", ""}, true},
        {{"KR106BAA19M00000", "SN0043", ""}, false},
        {{"KR106BAA18X00000", "SN0042", ""}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(sameEncoder(a, k.other), k.same) << k.other.serialNumber;
        EXPECT_EQ(sameEncoder(k.other, a), k.same) << k.other.serialNumber;
    }
    for (const std::string& blank : {"      "s, "\0\0\0\0\0\0"s, ""s}) {
        const EncoderIdentity unknown{"KR106BAA19M00000", blank, "2.9.1.300"};
        EXPECT_FALSE(serialKnown(unknown));
        EXPECT_FALSE(sameEncoder(unknown, unknown));
        EXPECT_FALSE(sameEncoder(unknown, a));
        EXPECT_EQ(shownSerial(unknown), "(blank)");
    }
    EXPECT_TRUE(serialKnown(a));
}

TEST(EncoderNumber, WhatAUserTypesMatchesTheNumberAsMessagesShowIt) {
    struct Case {
        std::string raw;    ///< the encoder's bytes (Latin-1)
        std::string typed;  ///< UTF-8
        bool match;
    };
    const Case cases[] = {
        {"SN7  \0"s, "SN7", true},
        {"SN7  \0"s, " SN7 ", true},  // spaces around what is typed do not count either
        {"SN77", "SN7", false},
        {"SN7", "sn7", false},
        {"A\x01Z", "A\\x01Z", true},               // typed as the message showed it
        {"A\x01Z", "A\x01Z", true},                // or with the control character itself
        {"\xC9T\xC9", "\xC3\x89T\xC3\x89", true},  // ÉTÉ
        {"\xC9T\xC9", "\xC9T\xC9", false},         // Latin-1 is no UTF-8
        {"      ", "", false},                     // blank: no unit
        {"      ", " ", false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(numberMatches(k.raw, k.typed), k.match) << k.raw << " / " << k.typed;
    }
}

}  // namespace
}  // namespace ts
