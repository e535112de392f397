/*
 * Reduces check, judgement, commission and self-calibration records from the log to objects with
 * fixed keys. Each kept value has its expected JSON type or is null, and every list is capped. The
 * clean* functions build these objects from fields(), ranges(), texts() and bins(). The later
 * functions read them back, mostly by dotted path through valueAt, and turn values into text
 * (figureText, verdictText, revolutionsText, rangesText) or into a GapCurve for plotting. The
 * Figure tables give the label, path, unit and decimals for rows laid out elsewhere in the report
 * code.
 */
#include "report/check_figures.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "maintenance/self_calibration.h"
#include "protocol/status_flags.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

// Text and TextOrNull are treated alike by ofKind: both keep only strings and give null for
// anything else.
enum class Kind { Text, Number, Bool, TextOrNull };

// A key to keep and the kind its value must have.
struct Field {
    const char* key;
    Kind kind;
};

/// The most ranges and failures a report takes over from one check, and the most texts of
/// a list (advice, notes) and steps and attempts of a procedure.
constexpr qsizetype kMostRanges = 360;
// kMostFailures caps the failures in both cleanCheck and failureList. kMostSteps and kMostAttempts
// cap cleanCommission's steps and each step's attempts.
constexpr qsizetype kMostFailures = 16;
constexpr qsizetype kMostTexts = 32;
constexpr qsizetype kMostSteps = 16;
constexpr qsizetype kMostAttempts = 64;

// A number must also be finite, so a non-finite double becomes null. The return after the switch
// is reached only for a value outside the enum's four kinds.
QJsonValue ofKind(const QJsonValue& v, Kind kind) {
    switch (kind) {
        case Kind::Text:
        case Kind::TextOrNull:
            return v.isString() ? v : QJsonValue(QJsonValue::Null);
        case Kind::Number:
            return v.isDouble() && std::isfinite(v.toDouble()) ? v : QJsonValue(QJsonValue::Null);
        case Kind::Bool:
            return v.isBool() ? v : QJsonValue(QJsonValue::Null);
    }
    return QJsonValue::Null;
}

// Every key of list is written, so the output always has the same keys. A missing key, or a logged
// value that is not an object, gives null for each key.
QJsonObject fields(const QJsonValue& logged, std::initializer_list<Field> list) {
    const QJsonObject in = logged.toObject();
    QJsonObject out;
    for (const Field& f : list) {
        const QString key = QString::fromLatin1(f.key);
        out.insert(key, ofKind(in.value(key), f.kind));
    }
    return out;
}

/// [[from, to], ...] of whole degrees, each pair two numbers.
QJsonArray ranges(const QJsonValue& logged) {
    QJsonArray out;
    for (const QJsonValue& pair : logged.toArray()) {
        const QJsonArray p = pair.toArray();
        // A pair that is not exactly two numbers is skipped, not cut down. For example,
        // [[10,20],[5],[30,"x"],[40,50]] keeps [[10,20],[40,50]].
        if (p.size() != 2 || !p[0].isDouble() || !p[1].isDouble()) continue;
        out.append(QJsonArray{p[0], p[1]});
        // The stop counts only kept pairs, so skipped pairs do not use up the cap of kMostRanges.
        if (out.size() == kMostRanges) break;
    }
    return out;
}

/// The texts of a list, at most `most`; anything but a text left out.
QJsonArray texts(const QJsonValue& logged, qsizetype most) {
    QJsonArray out;
    for (const QJsonValue& v : logged.toArray()) {
        // Non-text entries are dropped without counting toward `most`.
        if (!v.isString()) continue;
        out.append(v);
        if (out.size() == most) break;
    }
    return out;
}

/// An object of `list`'s keys, or null when the log has no object there.
QJsonValue objectOrNull(const QJsonValue& logged, std::initializer_list<Field> list) {
    // Unlike fields(), an absent entry stays null rather than becoming an object of nulls, so "no
    // advice" stays apart from an advice with empty values.
    if (!logged.isObject()) return QJsonValue::Null;
    return fields(logged, list);
}

/// Exactly kBins numbers or nulls.
QJsonArray bins(const QJsonValue& logged) {
    const QJsonArray in = logged.toArray();
    QJsonArray out;
    // The result always has kBins entries. A shorter array is padded with null, a longer one is
    // cut, and any entry that is not a finite number becomes null.
    for (int i = 0; i < kBins; ++i) {
        out.append(i < in.size() ? ofKind(in[i], Kind::Number) : QJsonValue(QJsonValue::Null));
    }
    return out;
}

std::optional<double> number(const QJsonValue& v) {
    // Any JSON number gives a value. Everything else, including null and a missing key, gives no
    // value.
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

}  // namespace

// Keeps only the listed keys of a logged check, in the same nesting, so readers can rely on every
// key being present. Nested groups such as gap_um become objects of nulls when absent, the advice
// entries become null, and every list is capped.
QJsonObject cleanCheck(const QJsonValue& logged) {
    const QJsonObject in = logged.toObject();
    QJsonObject out = fields(in, {{"ended", Kind::Text},
                                  {"verdict", Kind::TextOrNull},
                                  {"revolutions", Kind::Number},
                                  {"timeout_s", Kind::Number},
                                  {"duration_s", Kind::Number},
                                  {"exchanges", Kind::Number},
                                  {"exchanges_per_s", Kind::Number},
                                  {"coverage_pct", Kind::Number},
                                  {"turn_slower", Kind::Bool},
                                  {"max_speed_rpm", Kind::Number},
                                  {"uncertainty_um", Kind::Number},
                                  {"read_deg", Kind::Number},
                                  {"longest_pause_ms", Kind::Number}});
    out.insert(QStringLiteral("missing_deg"), ranges(in.value(QStringLiteral("missing_deg"))));
    out.insert(QStringLiteral("gap_um"),
               fields(in.value(QStringLiteral("gap_um")), {{"min", Kind::Number},
                                                           {"min_deg", Kind::Number},
                                                           {"max", Kind::Number},
                                                           {"max_deg", Kind::Number},
                                                           {"mean", Kind::Number},
                                                           {"peak_to_peak", Kind::Number}}));
    out.insert(QStringLiteral("once_per_turn"), fields(in.value(QStringLiteral("once_per_turn")),
                                                       {{"amplitude_um", Kind::Number},
                                                        {"closest_deg", Kind::Number},
                                                        {"uncertainty_um", Kind::Number},
                                                        {"needs_more_of_turn", Kind::Bool}}));
    out.insert(QStringLiteral("twice_per_turn"), fields(in.value(QStringLiteral("twice_per_turn")),
                                                        {{"amplitude_um", Kind::Number},
                                                         {"angle_deg", Kind::Number},
                                                         {"uncertainty_um", Kind::Number},
                                                         {"needs_more_of_turn", Kind::Bool}}));
    // The advice object is rebuilt from scratch, so it always has its four keys even when the log
    // has no advice.
    const QJsonObject advice = in.value(QStringLiteral("advice")).toObject();
    out.insert(
        QStringLiteral("advice"),
        QJsonObject{
            {QStringLiteral("readhead"),
             objectOrNull(advice.value(QStringLiteral("readhead")), {{"direction", Kind::Text},
                                                                     {"distance_um", Kind::Number},
                                                                     {"nominal_um", Kind::Number},
                                                                     {"text", Kind::Text}})},
            {QStringLiteral("ring"),
             objectOrNull(
                 advice.value(QStringLiteral("ring")),
                 {{"distance_um", Kind::Number}, {"at_deg", Kind::Number}, {"text", Kind::Text}})},
            {QStringLiteral("roundness"), objectOrNull(advice.value(QStringLiteral("roundness")),
                                                       {{"amplitude_um", Kind::Number},
                                                        {"closest_deg", Kind::Number},
                                                        {"text", Kind::Text}})},
            {QStringLiteral("lines"), texts(advice.value(QStringLiteral("lines")), kMostTexts)}});
    out.insert(QStringLiteral("notes"), texts(in.value(QStringLiteral("notes")), kMostTexts));
    out.insert(QStringLiteral("signal"),
               fields(in.value(QStringLiteral("signal")),
                      {{"min", Kind::Number}, {"min_deg", Kind::Number}}));
    out.insert(QStringLiteral("limits"),
               fields(in.value(QStringLiteral("limits")), {{"gap_min_um", Kind::Number},
                                                           {"gap_max_um", Kind::Number},
                                                           {"gap_variation_max_um", Kind::Number},
                                                           {"signal_min", Kind::Number}}));
    // Failures that are not objects are skipped. Each one kept has its limit, its text and its
    // capped ranges, and at most kMostFailures are kept.
    QJsonArray failures;
    for (const QJsonValue& f : in.value(QStringLiteral("failures")).toArray()) {
        if (!f.isObject()) continue;
        QJsonObject failure = fields(f, {{"limit", Kind::Text}, {"text", Kind::Text}});
        failure.insert(QStringLiteral("ranges_deg"),
                       ranges(f.toObject().value(QStringLiteral("ranges_deg"))));
        failures.append(failure);
        if (failures.size() == kMostFailures) break;
    }
    out.insert(QStringLiteral("failures"), failures);
    // Each of the seven bin series is always an array of kBins entries, even when the log has no
    // bins object at all.
    const QJsonObject loggedBins = in.value(QStringLiteral("bins")).toObject();
    QJsonObject cleanBins;
    for (const char* key :
         {"count", "gap_min", "gap_mean", "gap_max", "signal_min", "signal_mean", "signal_max"}) {
        const QString k = QString::fromLatin1(key);
        cleanBins.insert(k, bins(loggedBins.value(k)));
    }
    out.insert(QStringLiteral("bins"), cleanBins);
    return out;
}

namespace {

/// The limits a check or a judgement names, with the nominal gap.
QJsonObject limitFields(const QJsonValue& logged) {
    // Holds the four limits that cleanCheck keeps, plus the nominal gap.
    return fields(logged, {{"gap_min_um", Kind::Number},
                           {"gap_max_um", Kind::Number},
                           {"gap_variation_max_um", Kind::Number},
                           {"signal_min", Kind::Number},
                           {"gap_nominal_um", Kind::Number}});
}

QJsonArray failureList(const QJsonValue& logged) {
    QJsonArray failures;
    for (const QJsonValue& f : logged.toArray()) {
        if (!f.isObject()) continue;
        QJsonObject failure = fields(f, {{"limit", Kind::Text}, {"text", Kind::Text}});
        failure.insert(QStringLiteral("ranges_deg"),
                       ranges(f.toObject().value(QStringLiteral("ranges_deg"))));
        failures.append(failure);
        if (failures.size() == kMostFailures) break;
    }
    return failures;
}

}  // namespace

// Keeps the new verdict and limits beside "was", the verdict and limits from before. judgementText
// compares the two sets of limits key by key.
QJsonObject cleanJudgement(const QJsonValue& logged) {
    const QJsonObject in = logged.toObject();
    QJsonObject out = fields(in, {{"of", Kind::Text}, {"verdict", Kind::TextOrNull}});
    out.insert(QStringLiteral("limits"), limitFields(in.value(QStringLiteral("limits"))));
    out.insert(QStringLiteral("failures"), failureList(in.value(QStringLiteral("failures"))));
    const QJsonObject advice = in.value(QStringLiteral("advice")).toObject();
    out.insert(QStringLiteral("advice"),
               QJsonObject{{QStringLiteral("lines"),
                            texts(advice.value(QStringLiteral("lines")), kMostTexts)}});
    const QJsonValue was = in.value(QStringLiteral("was"));
    // A missing "was" still yields an object whose verdict and limits are null.
    QJsonObject before = fields(was, {{"verdict", Kind::TextOrNull}});
    before.insert(QStringLiteral("limits"),
                  limitFields(was.toObject().value(QStringLiteral("limits"))));
    out.insert(QStringLiteral("was"), before);
    return out;
}

// Names only the limits whose value changed, each with its old value, and then the new verdict.
QString judgementText(const QJsonObject& judgement, const QLocale& locale) {
    static const struct {
        const char* key;
        const char* name;
        const char* unit;
    } kLimits[] = {{"gap_min_um", "gap min", " \u00B5m"},
                   {"gap_max_um", "gap max", " \u00B5m"},
                   {"gap_variation_max_um", "gap variation max", " \u00B5m"},
                   {"signal_min", "signal min", ""},
                   {"gap_nominal_um", "nominal gap", " \u00B5m"}};
    const QJsonObject now = judgement.value(QStringLiteral("limits")).toObject();
    const QJsonObject before = judgement.value(QStringLiteral("was"))
                                   .toObject()
                                   .value(QStringLiteral("limits"))
                                   .toObject();
    // A number as typed into a limit: no more decimals than it has, no grouping.
    const auto number = [&locale](const QJsonValue& v) {
        // Formats with one decimal and drops a trailing zero decimal: 150 becomes "150.0" and then
        // "150", while 150.5 stays "150.5". Group separators are removed so that 1500 never reads
        // "1,500". A value that is not a number reads "none".
        if (!v.isDouble()) return QStringLiteral("none");
        QString text = locale.toString(v.toDouble(), 'f', 1);
        text.remove(locale.groupSeparator());
        const QString zero = locale.decimalPoint() + locale.zeroDigit();
        if (text.endsWith(zero)) text.chop(zero.size());
        return text;
    };
    QStringList changed;
    for (const auto& l : kLimits) {
        const QJsonValue a = now.value(QLatin1String(l.key));
        const QJsonValue b = before.value(QLatin1String(l.key));
        // QJsonValue equality compares type and value, so null against null counts as unchanged
        // and is skipped, while a limit that went from none to 150 counts as changed.
        if (a == b) continue;
        // The unit follows only the new value, and only when it is a number. For example, 150 now
        // and 120 before gives "gap min 150 µm (was 120)".
        changed << QString::fromLatin1(l.name) + QLatin1Char(' ') + number(a) +
                       (a.isDouble() ? QString::fromUtf8(l.unit) : QString()) +
                       QStringLiteral(" (was ") + number(b) + QLatin1Char(')');
    }
    // With no changed limit the text reads "judged again under the limits it ran with: " followed
    // by the verdict.
    const QString under = changed.isEmpty() ? QStringLiteral("the limits it ran with")
                                            : changed.join(QStringLiteral(", "));
    return QStringLiteral("judged again under ") + under + QStringLiteral(": ") +
           judgedVerdictText(judgement);
}

QString judgedVerdictText(const QJsonObject& judgement) {
    const QJsonValue verdict = judgement.value(QStringLiteral("verdict"));
    // A check that is judged at all has ended; with no limit its verdict is none.
    return verdict.isString() ? shownText(verdict.toString())
                              : QStringLiteral("none (no limit set)");
}

// Keeps the typed texts, the profile, the zero position and the limits. It also keeps at most
// kMostSteps steps, each with at most kMostAttempts attempt ids kept as texts, and the step's
// change id as text.
QJsonObject cleanCommission(const QJsonValue& logged) {
    const QJsonObject in = logged.toObject();
    QJsonObject out = fields(in, {{"verdict", Kind::Text},
                                  {"started", Kind::Text},
                                  {"customer", Kind::Text},
                                  {"machine", Kind::Text},
                                  {"axis", Kind::Text},
                                  {"operator", Kind::Text},
                                  {"note", Kind::Text},
                                  {"profile", Kind::TextOrNull},
                                  {"zero_position_counts", Kind::Number}});
    out.insert(QStringLiteral("limits"),
               fields(in.value(QStringLiteral("limits")), {{"gap_min_um", Kind::Number},
                                                           {"gap_max_um", Kind::Number},
                                                           {"gap_variation_max_um", Kind::Number},
                                                           {"signal_min", Kind::Number},
                                                           {"gap_nominal_um", Kind::Number}}));
    QJsonArray steps;
    for (const QJsonValue& s : in.value(QStringLiteral("steps")).toArray()) {
        if (!s.isObject()) continue;
        QJsonObject step = fields(s, {{"step", Kind::Text},
                                      {"result", Kind::Text},
                                      {"reason", Kind::Text},
                                      {"change", Kind::Text}});
        step.insert(QStringLiteral("attempts"),
                    texts(s.toObject().value(QStringLiteral("attempts")), kMostAttempts));
        steps.append(step);
        if (steps.size() == kMostSteps) break;
    }
    out.insert(QStringLiteral("steps"), steps);
    return out;
}

const std::vector<Figure>& checkFigures() {
    // Each row gives a label, a dotted path into a cleaned check, a unit and decimals. Five rows
    // add a second path to the angle at which the value was found. The table is static, so it is
    // built once and the returned reference stays valid.
    static const std::vector<Figure> figures{
        {"Ended", "ended", "", 0},
        {"Revolutions", "revolutions", "", 0},
        {"Time-out", "timeout_s", "s", 0},
        {"Duration", "duration_s", "s", 1},
        {"Exchanges", "exchanges", "", 0},
        {"Exchanges per second", "exchanges_per_s", "", 1},
        {"Angle coverage", "coverage_pct", "%", 1},
        {"Turned too fast (turn slower)", "turn_slower", "", 0},
        {"Highest speed", "max_speed_rpm", "rpm", 1},
        {"Smallest air gap", "gap_um.min", "\u00B5m", 1, "gap_um.min_deg"},
        {"Largest air gap", "gap_um.max", "\u00B5m", 1, "gap_um.max_deg"},
        {"Mean air gap", "gap_um.mean", "\u00B5m", 1},
        {"Air gap variation (peak to peak)", "gap_um.peak_to_peak", "\u00B5m", 1},
        {"Once per turn, amplitude (closest at)", "once_per_turn.amplitude_um", "\u00B5m", 1,
         "once_per_turn.closest_deg"},
        {"Twice per turn, amplitude", "twice_per_turn.amplitude_um", "\u00B5m", 1,
         "twice_per_turn.angle_deg"},
        {"Lowest signal level", "signal.min", "", 0, "signal.min_deg"},
        {"Uncertainty of the air gap (\u00B1)", "uncertainty_um", "\u00B5m", 0},
    };
    return figures;
}

const std::vector<Figure>& checkLimits() {
    // These are the four limits that cleanCheck keeps; the nominal gap is not among them.
    static const std::vector<Figure> limits{
        {"Air gap at least", "limits.gap_min_um", "\u00B5m", 1},
        {"Air gap at most", "limits.gap_max_um", "\u00B5m", 1},
        {"Air gap variation at most", "limits.gap_variation_max_um", "\u00B5m", 1},
        {"Signal level at least", "limits.signal_min", "", 0},
    };
    return limits;
}

const std::vector<Figure>& selfCalFigures() {
    // The paths are the keys that cleanSelfCal keeps, in the same order.
    static const std::vector<Figure> figures{
        {"Counter", "counter", "", 0},
        {"Flags", "flags", "", 0},
        {"Procedure finished", "finished", "", 0},
        {"Calibration successful", "successful", "", 0},
        {"Ring eccentricity", "eccentricity_um", "\u00B5m", 0},
        {"Eccentricity angle", "eccentricity_angle_deg", "\u00B0", 0},
        {"Readhead radial shift", "radial_shift_um", "\u00B5m", 0},
        {"Est. accuracy before calib. (\u00B1)", "accuracy_before_deg", "\u00B0", 3},
        {"Est. accuracy after calib. (\u00B1)", "accuracy_after_deg", "\u00B0", 3},
    };
    return figures;
}

QJsonObject cleanSelfCal(const QJsonObject& after) {
    // The flags are kept as text, which selfCalFlagCaptions parses.
    return fields(after, {{"counter", Kind::Number},
                          {"flags", Kind::Text},
                          {"finished", Kind::Bool},
                          {"successful", Kind::Bool},
                          {"eccentricity_um", Kind::Number},
                          {"eccentricity_angle_deg", Kind::Number},
                          {"radial_shift_um", Kind::Number},
                          {"accuracy_before_deg", Kind::Number},
                          {"accuracy_after_deg", Kind::Number}});
}

QStringList selfCalFlagCaptions(const QJsonValue& flags) {
    bool ok = false;
    // Base 0 lets toUInt take a prefix: "0x14" is read as hex, "024" as octal and "20" as decimal.
    // A text that does not parse, including an empty or missing one, gives an empty list.
    const uint byte2 = flags.toString().toUInt(&ok, 0);
    QStringList out;
    if (!ok) return out;
    // Each panel whose mask shares a bit with the value adds its caption, in the table's order.
    for (const auto& panel : maintenance::kSelfCalFlagPanels) {
        if ((byte2 & panel.mask) != 0)
            out << QString::fromLatin1(panel.caption.data(),
                                       static_cast<qsizetype>(panel.caption.size()));
    }
    return out;
}

QStringList statusFlagCaptions(std::uint16_t word) {
    QStringList out;
    // Each status flag whose mask shares a bit with the word adds its caption, in the table's
    // order. A word of 0 gives an empty list.
    for (const auto& flag : protocol::kStatusFlags) {
        if ((word & flag.mask) != 0)
            out << QString::fromLatin1(flag.caption.data(),
                                       static_cast<qsizetype>(flag.caption.size()));
    }
    return out;
}

// Walks a dotted path: "gap_um.min" reads object["gap_um"]["min"]. Reaching something that is not
// an object before a key gives Undefined, and a missing last key also gives Undefined through
// QJsonObject::value.
QJsonValue valueAt(const QJsonObject& object, const char* path) {
    const QStringList keys = QString::fromLatin1(path).split(QLatin1Char('.'));
    QJsonValue v = object;
    for (const QString& key : keys) {
        if (!v.isObject()) return QJsonValue(QJsonValue::Undefined);
        v = v.toObject().value(key);
    }
    return v;
}

QString figureText(const QJsonValue& value, const char* unit, int decimals, const QLocale& locale) {
    // The type decides the text: a bool becomes yes or no, a text is shown, and anything but a
    // number becomes "-".
    if (value.isBool()) return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (value.isString()) return shownText(value.toString());
    if (!value.isDouble()) return QStringLiteral("-");
    const QString u = QString::fromUtf8(unit);
    QString text = locale.toString(value.toDouble(), 'f', decimals);
    // Grouping would make 12345 read differently in another locale: none.
    text.remove(locale.groupSeparator());
    if (u.isEmpty()) return text;
    // Degree and percent units attach directly, as in "90.000°" and "87.5%"; any other unit
    // follows a space, as in "181.5 µm".
    if (u == QStringLiteral("\u00B0") || u == QStringLiteral("%")) return text + u;
    return text + QLatin1Char(' ') + u;
}

// A check without a verdict text reads "none (no limit set)" only when it ended "complete". An
// unfinished check without one reads "-".
QString verdictText(const QJsonObject& check) {
    const QJsonValue verdict = check.value(QStringLiteral("verdict"));
    if (verdict.isString()) return shownText(verdict.toString());
    if (check.value(QStringLiteral("ended")).toString() == QStringLiteral("complete"))
        return QStringLiteral("none (no limit set)");
    return QStringLiteral("-");
}

// A complete check read every revolution asked for. Otherwise a missed bin, shown by a missing
// range or coverage under 100%, gives 0. With nothing missed, the count read cannot be told, and
// null is returned.
QJsonValue revolutionsRead(const QJsonObject& check) {
    const QJsonValue asked = check.value(QStringLiteral("revolutions"));
    if (!asked.isDouble()) return QJsonValue::Null;
    if (check.value(QStringLiteral("ended")).toString() == QStringLiteral("complete")) return asked;
    const QJsonValue coverage = check.value(QStringLiteral("coverage_pct"));
    const bool binMissed = !check.value(QStringLiteral("missing_deg")).toArray().isEmpty() ||
                           (coverage.isDouble() && coverage.toDouble() < 100.0);
    return binMissed ? QJsonValue(0) : QJsonValue(QJsonValue::Null);
}

// Example with 10 asked: a complete check gives "10 of 10", an incomplete one with a missed bin
// gives "0 of 10", and an incomplete one with full coverage gives "at least 1 of 10". A fractional
// count is cut toward zero.
QString revolutionsText(const QJsonObject& check) {
    const QJsonValue asked = check.value(QStringLiteral("revolutions"));
    if (!asked.isDouble()) return QStringLiteral("-");
    const qint64 of = static_cast<qint64>(asked.toDouble());
    const QJsonValue read = revolutionsRead(check);
    if (read.isDouble()) {
        return QStringLiteral("%1 of %2").arg(static_cast<qint64>(read.toDouble())).arg(of);
    }
    return QStringLiteral("at least 1 of %1").arg(of);
}

QString rangesText(const QJsonValue& ranges) {
    QStringList out;
    for (const QJsonValue& pair : ranges.toArray()) {
        const QJsonArray p = pair.toArray();
        if (p.size() != 2) continue;
        // Whole degrees; a number far off the circle is shown bounded, never converted blindly.
        const auto degrees = [](double v) {
            return static_cast<qint64>(std::llround(std::clamp(v, -1e6, 1e6)));
        };
        // Example: [71.6, 123.2] gives "72-123°", while [5.4, 4.6] rounds to 5 at both ends and
        // gives "5°". An entry that is not a number reads as 0.
        const qint64 from = degrees(p[0].toDouble());
        const qint64 to = degrees(p[1].toDouble());
        out << (from == to ? QStringLiteral("%1\u00B0").arg(from)
                           : QStringLiteral("%1-%2\u00B0").arg(from).arg(to));
    }
    // Gives "-" when no pair was shown, which failureWords checks for before adding " at ".
    return out.isEmpty() ? QStringLiteral("-") : out.join(QStringLiteral(", "));
}

// True when no bin of the three series holds a value.
bool GapCurve::empty() const {
    for (int i = 0; i < kBins; ++i) {
        if (mean[i] || min[i] || max[i]) return false;
    }
    return true;
}

// Reads the three gap series from a cleaned check's bins. A missing array, or a position past an
// array's end, leaves that entry as the GapCurve was built, and an entry that is not a number
// gives no value. The lines for the least and most gap come from the check's own limits.
GapCurve gapCurve(const QJsonObject& check) {
    GapCurve curve;
    const QJsonObject b = check.value(QStringLiteral("bins")).toObject();
    const QJsonArray min = b.value(QStringLiteral("gap_min")).toArray();
    const QJsonArray mean = b.value(QStringLiteral("gap_mean")).toArray();
    const QJsonArray max = b.value(QStringLiteral("gap_max")).toArray();
    for (int i = 0; i < kBins; ++i) {
        if (i < min.size()) curve.min[i] = number(min[i]);
        if (i < mean.size()) curve.mean[i] = number(mean[i]);
        if (i < max.size()) curve.max[i] = number(max[i]);
    }
    curve.limitMin = number(valueAt(check, "limits.gap_min_um"));
    curve.limitMax = number(valueAt(check, "limits.gap_max_um"));
    return curve;
}

}  // namespace ts::report
