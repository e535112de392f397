#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts::report {

/// The angle bins of a mounting check: bin i holds angles [i, i+1) degrees.
inline constexpr int kBins = 360;

/// A mounting check's "check" object as logged, reduced to the keys a report knows, each
/// with a value of its kind or null (a number where a number belongs, a text where a text
/// does, and so on); arrays of bins are exactly kBins long, lists of ranges and failures
/// bounded. What the report writes and draws is read from this object only.
QJsonObject cleanCheck(const QJsonValue& logged);

/// A check's "judgement" object as logged, reduced the same way: "of" (the check's id), its
/// "verdict", "limits" (with "gap_nominal_um") and "failures" now, and "was" (the "verdict" and
/// "limits" it had before).
QJsonObject cleanJudgement(const QJsonValue& logged);

/// A commissioning procedure's "commission" object as logged, reduced the same way: its
/// verdict, start, the texts the user typed, profile, limits, zero position and steps
/// (each with its result, reason, attempts and change, texts where texts belong).
QJsonObject cleanCommission(const QJsonValue& logged);

/// One figure as the report lists it: a value at a dotted path of its object
/// ("gap_um.min"), its unit and decimals, and the angle that goes with it, when one does.
struct Figure {
    const char* label;
    const char* path;
    const char* unit;
    int decimals;
    const char* anglePath = nullptr;
};
/// The figures in the order the report lists them.
const std::vector<Figure>& checkFigures();
/// The limits, at paths under "limits".
const std::vector<Figure>& checkLimits();
/// The figures of a self-calibration's result (its outcome's "after").
const std::vector<Figure>& selfCalFigures();

/// A self-calibration's "after" as logged, reduced to the keys of selfCalFigures() with
/// values of their kinds (else null).
QJsonObject cleanSelfCal(const QJsonObject& after);
/// The captions of the self-calibration flags its "flags" ("0x24") has set, as the window's
/// panels name them.
QStringList selfCalFlagCaptions(const QJsonValue& flags);
/// The captions of the status panels a status word lights, from bit 15 down.
QStringList statusFlagCaptions(std::uint16_t word);

/// The value at a dotted path ("gap_um.min"); undefined when there is none.
QJsonValue valueAt(const QJsonObject& object, const char* path);

/// A value as the report shows it: "-" for null or none, "yes"/"no", a text through
/// shownText(), a number with `decimals` in `locale` and its unit.
QString figureText(const QJsonValue& value, const char* unit, int decimals, const QLocale& locale);

/// "PASS", "FAIL", "INCOMPLETE"; "none (no limit set)" for a complete check without a
/// verdict; "-" otherwise.
QString verdictText(const QJsonObject& check);

/// A judgement in words: "judged again under gap min 100 µm (was 190): PASS"; each limit
/// that differs from the one the check had ("gap max none (was 250)"), or "the limits it ran
/// with" when none does. Numbers in `locale`.
QString judgementText(const QJsonObject& judgement, const QLocale& locale);
/// The verdict of a judgement: "PASS", "FAIL", "INCOMPLETE"; "none (no limit set)".
QString judgedVerdictText(const QJsonObject& judgement);

/// The full revolutions a check read, as far as its line tells: all it was asked for when
/// complete, none when a bin was never read (a full pass reads every bin), else unknown
/// (null): at least one, fewer than asked.
QJsonValue revolutionsRead(const QJsonObject& check);
/// "1 of 1", "0 of 1", "at least 1 of 3"; "-" when the check names no revolutions.
QString revolutionsText(const QJsonObject& check);

/// Ranges of whole degrees, "10-20°, 200°" (inclusive), or "-" for none.
QString rangesText(const QJsonValue& ranges);

/// What the plot of a check draws: per bin the smallest, mean and largest air gap (empty
/// for a bin no reply fell in), and the limits of the air gap.
struct GapCurve {
    std::array<std::optional<double>, kBins> min{};
    std::array<std::optional<double>, kBins> mean{};
    std::array<std::optional<double>, kBins> max{};
    std::optional<double> limitMin;
    std::optional<double> limitMax;
    bool empty() const;
};
GapCurve gapCurve(const QJsonObject& check);

}  // namespace ts::report
