// What the report shows of outside text, the names it gives its files, and what it reads
// from a part number.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "report/check_figures.h"
#include "report/report_text.h"

namespace ts::report {
namespace {

// Characters below 0x20, 0x7F and 0x85 become \xNN escapes in upper-case hex. Everything else,
// including markup and é (0xE9), is kept unchanged.
TEST(ReportText, ShowsControlCharactersAsEscapesAndKeepsEverythingElse) {
    const struct {
        QString in;
        QString shown;
    } cases[] = {
        {QStringLiteral("SIM001"), QStringLiteral("SIM001")},
        {QStringLiteral("<b>\"x\"&amp;</b>"), QStringLiteral("<b>\"x\"&amp;</b>")},
        {QString::fromLatin1("a\x01z\n\t\x1b[31m", 10),
         QStringLiteral("a\\x01z\\x0A\\x09\\x1B[31m")},
        {QString::fromLatin1("\x7f\x85\xe9", 3), QStringLiteral("\\x7F\\x85\u00E9")},
        {QString(QChar(0)) + QLatin1Char('x'), QStringLiteral("\\x00x")},
    };
    for (const auto& c : cases) EXPECT_EQ(shownText(c.in), c.shown) << c.in.toStdString();
}

// Only limits that differ from the ones the check ran with are listed, each followed by its old
// value. A missing limit reads "none", and decimals follow the locale. When nothing changed, the
// text says "the limits it ran with", and a null verdict reads "none (no limit set)".
TEST(ReportText, AJudgementSaysWhichLimitsItChangedFromWhatAndWhatItCameTo) {
    const auto limits = [](QJsonValue min, QJsonValue max, QJsonValue signal, QJsonValue nominal) {
        return QJsonObject{{"gap_min_um", min},
                           {"gap_max_um", max},
                           {"gap_variation_max_um", 40.0},
                           {"signal_min", signal},
                           {"gap_nominal_um", nominal}};
    };
    const QJsonValue none = QJsonValue::Null;
    // Every case's judgement records these limits and a FAIL verdict as what the check ran with.
    const QJsonObject ran = limits(190.0, 250.0, 1000, none);
    const struct {
        const char* name;
        QJsonObject now;
        QJsonValue verdict;
        QLocale locale;
        QString text;
    } cases[] = {
        {"a looser least gap", limits(100.0, 250.0, 1000, none), "PASS", QLocale::c(),
         QStringLiteral("judged again under gap min 100 \u00B5m (was 190): PASS")},
        {"a limit taken away, another changed", limits(190.0, none, 900, none), "FAIL",
         QLocale::c(),
         QStringLiteral("judged again under gap max none (was 250), signal min 900 (was 1000): "
                        "FAIL")},
        {"a nominal gap with decimals, where a comma is the decimal point",
         limits(190.0, 250.0, 1000, 200.5), "PASS", QLocale(QLocale::German),
         QStringLiteral("judged again under nominal gap 200,5 \u00B5m (was none): PASS")},
        {"the limits it ran with, and no verdict", ran, none, QLocale::c(),
         QStringLiteral("judged again under the limits it ran with: none (no limit set)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject judgement{{"verdict", c.verdict},
                                    {"limits", c.now},
                                    {"was", QJsonObject{{"verdict", "FAIL"}, {"limits", ran}}}};
        // The judgement passes through cleanJudgement before it is turned into text.
        EXPECT_EQ(judgementText(cleanJudgement(judgement), c.locale), c.text);
    }
}

// Path separators, reserved characters, controls and non-ASCII characters become "_". Leading dots
// are dropped, the result is cut to 40 characters, and a result with nothing usable becomes
// "unknown". For example, "../../etc/passwd" becomes ".._.._etc_passwd", then "_.._etc_passwd".
TEST(ReportText, MakesFileNamesThatCannotLeaveTheirFolder) {
    const struct {
        QString in;
        QString part;
    } cases[] = {
        {QStringLiteral("KR106BAA19M00000"), QStringLiteral("KR106BAA19M00000")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {QStringLiteral("..\\..\\x:y*?\"<>|"), QStringLiteral("_.._x_y______")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("SIM 01\u00E9"), QStringLiteral("SIM_01_")},
        {QString(QChar(0)) + QStringLiteral("\n/"), QStringLiteral("unknown")},
        {QString(), QStringLiteral("unknown")},
        {QString(60, QLatin1Char('A')), QString(40, QLatin1Char('A'))},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNamePart(c.in), c.part) << c.in.toStdString();

    // The serial is 8 bytes, ending in a NUL and a space. The quote and slash each become "_", and
    // the trailing padding is dropped, giving "SIM__1".
    Identity id =
        identityOf(QStringLiteral("KR106BAA19M00000"), QString::fromLatin1("SIM\"/1\0 ", 8), {});
    EXPECT_EQ(defaultReportFileName(id, QDate(2026, 12, 13), QStringLiteral("pdf")),
              QStringLiteral("KR106BAA19M00000_SIM__1_2026-12-13.pdf"));
}

// Characters 9 and 10 of the part number give the resolution in bits, with counts = 2^bits. The
// next letter gives the kind: M is multiturn, S is not. For example, "21" gives 2097152 counts. An
// unknown code leaves bits and counts unset but still reads the letter, and a part number too
// short for a field leaves that field unset.
TEST(ReportText, ReadsResolutionAndKindFromThePartNumber) {
    const struct {
        const char* part;
        std::optional<int> bits;
        std::optional<qint64> counts;
        std::optional<bool> multiturn;
    } cases[] = {
        {"KR106BAA19M00000", 19, 524288, true},
        {"KR101XYZ21S00000", 21, 2097152, false},
        {"KR106BAA16M", 16, 65536, true},
        {"KR106BAA99M00000", std::nullopt, std::nullopt, true},  // an unknown code
        {"KR106BAA18", 18, 262144, std::nullopt},
        {"KR106", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Identity id = identityOf(QString::fromLatin1(c.part), QStringLiteral("S"), {});
        EXPECT_EQ(id.resolutionBits, c.bits);
        EXPECT_EQ(id.countsPerRevolution, c.counts);
        EXPECT_EQ(id.multiturn, c.multiturn);
    }
}

}  // namespace
}  // namespace ts::report
