/*
 * Tests the text form of a commissioning profile. profileText writes a Profile as [section] blocks
 * of "key = value" lines, and parseProfile reads such text back or returns nothing with a message
 * in `error`. setProfileKey sets one "section/key" the way the command line does. A read-back is
 * checked by comparing whole Profile values with ==, and a failed parse by its exact message,
 * which names the line, section and key.
 */
#include "commission/profile.h"

#include <gtest/gtest.h>

namespace ts::commission {
namespace {

TEST(Profile, AFileRoundTripsAndEveryKeyIsWritten) {
    Profile p;
    p.name = "KR106, line 3";
    p.partNumber = "KR106BAA19M00000";
    p.limits = {150.0, 250.5, 40.0, 500};
    p.gapNominalUm = 200.0;
    p.steps = {Step::Check, Step::Zero};
    p.revolutions = 2;
    p.checkTimeoutSeconds = 90;
    p.selfCalArcDegrees = 200;
    p.selfCalTimeoutSeconds = 20;
    p.zeroPositionCounts = 1234;
    p.zeroToleranceCounts = 3;
    p.stillTimeoutSeconds = 12;
    const std::string text = profileText(p);
    // profileKeys gives "section/key", while the file holds only the part after '/':
    // "limits/gap_min_um" is looked for as "gap_min_um = ". For a key with no '/', find returns
    // npos and npos + 1 wraps to 0, so the whole key is searched.
    for (const std::string_view key : profileKeys()) {
        EXPECT_NE(text.find(std::string(key.substr(key.find('/') + 1)) + " = "), std::string::npos)
            << key;
    }
    std::string error;
    const std::optional<Profile> back = parseProfile(text, error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, p);
    // Defaults: all steps, no limits.
    const std::optional<Profile> empty = parseProfile("", error);
    ASSERT_TRUE(empty.has_value()) << error;
    EXPECT_EQ(*empty, Profile{});
}

TEST(Profile, AKeyIsSetAsTheCommandLineSetsIt) {
    Profile p;
    std::string error;
    // Exponent notation is accepted: "1.5e2" reads as 150.
    EXPECT_TRUE(setProfileKey(p, "limits/gap_min_um", "1.5e2", error)) << error;
    EXPECT_EQ(p.limits.gapMinUm, 150.0);
    // An empty value clears an optional limit rather than failing.
    EXPECT_TRUE(setProfileKey(p, "limits/gap_min_um", "", error));
    EXPECT_FALSE(p.limits.gapMinUm.has_value());
    // Steps come back in their fixed order whatever order the text lists them in, and a space
    // after a comma is allowed.
    EXPECT_TRUE(setProfileKey(p, "profile/steps", "verify, check", error));
    EXPECT_EQ(p.steps, (std::vector<Step>{Step::Check, Step::Verify}));
    EXPECT_FALSE(setProfileKey(p, "limits/signal_min", "0", error));
    // A message from setProfileKey carries no line or section; parseProfile adds those, as the
    // next test's cases show.
    EXPECT_EQ(error, "expects a signal level from 1 to 65535, not '0'");
    // identify cannot be chosen: only check, selfcal, zero and verify are accepted.
    EXPECT_FALSE(setProfileKey(p, "profile/steps", "check,identify", error));
    EXPECT_FALSE(setProfileKey(p, "limits/colour", "red", error));
    EXPECT_EQ(error, "no such key");
}

TEST(Profile, ABadFileSaysWhatAndWhereAndGivesNoProfile) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The two "cannot hold together" messages have no line number, so the limits are checked
    // against each other only after the whole text is read. A value must be whole: "12x" fails
    // rather than reading as 12.
    const Case cases[] = {
        {"[limits]\ngap_min_um = -5\n",
         "line 2: [limits] gap_min_um: expects micrometres from 0 to 10000, not '-5'"},
        {"[limits]\ngap_mni_um = 5\n", "line 2: [limits] gap_mni_um: no such key"},
        {"; a comment\n[limts]\n", "line 2: no section [limts] in a profile"},
        {"gap_min_um = 5\n", "line 1: gap_min_um stands before any section"},
        {"[limits\n", "line 1: a section's name ends with ]"},
        {"[check]\nrevolutions\n", "line 2: expects key = value"},
        {"[limits]\ngap_min_um = 260\ngap_max_um = 250\n",
         "the limits cannot hold together: the least air gap is above the largest"},
        {"[limits]\ngap_max_um = 250\ngap_nominal_um = 300\n",
         "the limits cannot hold together: the nominal gap is above the largest air gap"},
        {"[zero]\nposition_counts = 12x\n",
         "line 2: [zero] position_counts: expects a position in counts from 0, not '12x'"},
        // A profile that runs nothing would certify nothing.
        {"[profile]\nname = KR106\nsteps =\n",
         "line 3: [profile] steps: expects steps from check, selfcal, zero and verify, not ''"},
        {"[profile]\nsteps = check,,zero\n",
         "line 2: [profile] steps: expects steps from check, selfcal, zero and verify, not "
         "'check,,zero'"},
        // The command line's range: a fitter's tolerance, not the width of a turn.
        {"[zero]\ntolerance_counts = 1001\n",
         "line 2: [zero] tolerance_counts: expects counts from 0 to 1000, not '1001'"},
        // The mark counts no line; an error after it is still where an editor shows it.
        {"\xEF\xBB\xBF[limts]\n", "line 1: no section [limts] in a profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        // Any error gives no profile at all, not one filled in up to the bad line.
        EXPECT_FALSE(parseProfile(c.text, error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(Profile, AFileSavedWithAByteOrderMarkIsRead) {
    // As Windows' Notepad saves UTF-8: the mark, then the text with CR LF line ends.
    const std::string text =
        "\xEF\xBB\xBF[profile]\r\nname = Linie 3 \xC3\xBC\r\n[limits]\r\ngap_min_um = 150\r\n";
    // The mark is dropped and so is each CR before a line end, so the name below ends in its last
    // letter, not in a CR.
    std::string error;
    const std::optional<Profile> p = parseProfile(text, error);
    ASSERT_TRUE(p.has_value()) << error;
    EXPECT_EQ(p->name, "Linie 3 \xC3\xBC");
    EXPECT_EQ(p->limits.gapMinUm, 150.0);
    // Written back, it reads the same with or without the mark.
    const std::optional<Profile> back = parseProfile("\xEF\xBB\xBF" + profileText(*p), error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, *p);
}

}  // namespace
}  // namespace ts::commission
