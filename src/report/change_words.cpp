/*
 * Puts logged changes and check failures into single English lines for reports. changeWords joins
 * the action's name from actionWords, the outcome, and changeDetails. For self-calibration,
 * changeDetails reads the inputs and the cleaned result. For any other action it reads what was
 * read afterwards and, when logged, the last read in the sequence and the raw count at which the
 * zero was taken. Each piece is added only when its key holds the expected JSON type, and the
 * pieces are joined with "; ".
 */
#include "report/change_words.h"

#include <QJsonArray>
#include <QStringList>

#include "report/check_figures.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

// A thin wrapper around figureText, so a value that is not a number reads "-" here as it does
// elsewhere.
QString number(const QJsonValue& v, const char* unit, int decimals, const QLocale& locale) {
    return figureText(v, unit, decimals, locale);
}

/// "0 counts (0.000°)", the degrees when the counts per revolution are known.
QString position(const QJsonValue& counts, const Identity& identity, const QLocale& locale) {
    QString text = number(counts, "counts", 0, locale);
    // Degrees are added only when the counts per revolution are known and positive, which also
    // keeps the division off zero. For example, 4096 counts at 16384 per revolution gives
    // 4096*360/16384 = 90, shown as "4096 counts (90.000°)".
    if (identity.countsPerRevolution && *identity.countsPerRevolution > 0) {
        const double degrees =
            counts.toDouble() * 360.0 / static_cast<double>(*identity.countsPerRevolution);
        text += QStringLiteral(" (") + figureText(degrees, "\u00B0", 3, locale) + QLatin1Char(')');
    }
    return text;
}

/// What a poll cycle read after a change, in words.
void readAfter(const QJsonObject& read, const Identity& identity, const QLocale& locale,
               const QString& when, QStringList& out) {
    // Each of the four reads is worded only when its key holds the right type, so a poll that read
    // nothing adds nothing to out. The `when` text goes between name and value, as in "position
    // afterwards 0 counts".
    if (read.value(QStringLiteral("position_counts")).isDouble())
        out << QStringLiteral("position %1 %2")
                   .arg(when,
                        position(read.value(QStringLiteral("position_counts")), identity, locale));
    if (read.value(QStringLiteral("multiturn")).isDouble())
        out << QStringLiteral("turns %1 %2")
                   .arg(when, number(read.value(QStringLiteral("multiturn")), "", 0, locale));
    if (read.value(QStringLiteral("status")).isString())
        out << QStringLiteral("status %1 %2")
                   .arg(when, shownText(read.value(QStringLiteral("status")).toString()));
    // toBool gives false for a missing key, so only a logged true adds these words.
    if (read.value(QStringLiteral("error")).toBool())
        out << QStringLiteral("the error bit set %1").arg(when);
}

void selfCalibration(const Change& c, const QLocale& locale, QStringList& out) {
    const QJsonValue arc = c.inputs.value(QStringLiteral("arc_deg"));
    const QJsonValue timeout = c.inputs.value(QStringLiteral("timeout_s"));
    // The settings line shows if either setting is a number. The other one then reads "-", because
    // number() shows "-" for anything else.
    if (arc.isDouble() || timeout.isDouble())
        out << QStringLiteral("arc %1, time-out %2")
                   .arg(number(arc, "\u00B0", 0, locale), number(timeout, "s", 0, locale));
    // The result is read through cleanSelfCal, so each key below is either its expected type or
    // null before it is tested.
    const QJsonObject r = cleanSelfCal(c.after);
    if (r.value(QStringLiteral("successful")).isBool())
        out << (r.value(QStringLiteral("successful")).toBool() ? QStringLiteral("successful")
                                                               : QStringLiteral("not successful"));
    // Only the amplitude decides whether this line is written; an angle that is missing then reads
    // "-".
    if (r.value(QStringLiteral("eccentricity_um")).isDouble())
        out << QStringLiteral("eccentricity %1 at %2")
                   .arg(number(r.value(QStringLiteral("eccentricity_um")), "\u00B5m", 0, locale),
                        number(r.value(QStringLiteral("eccentricity_angle_deg")), "\u00B0", 0,
                               locale));
    if (r.value(QStringLiteral("radial_shift_um")).isDouble())
        out << QStringLiteral("readhead radial shift %1")
                   .arg(number(r.value(QStringLiteral("radial_shift_um")), "\u00B5m", 0, locale));
    // Only the accuracy after decides whether this line is written; an accuracy before that is
    // missing then reads "-".
    if (r.value(QStringLiteral("accuracy_after_deg")).isDouble())
        out << QStringLiteral("accuracy \u00B1%1 before, \u00B1%2 after")
                   .arg(number(r.value(QStringLiteral("accuracy_before_deg")), "\u00B0", 3, locale),
                        number(r.value(QStringLiteral("accuracy_after_deg")), "\u00B0", 3, locale));
    // selfCalFlagCaptions gives an empty list when the flags do not parse as a number, and then no
    // flags line is written.
    const QStringList flags = selfCalFlagCaptions(r.value(QStringLiteral("flags")));
    if (!flags.isEmpty()) out << QStringLiteral("flags: ") + flags.join(QStringLiteral(", "));
}

}  // namespace

// Looks the action up by exact match in a fixed table of nine entries. Any other action, including
// a different spelling or case, is shown as logged.
QString actionWords(const QString& action) {
    static const struct {
        const char* action;
        const char* words;
    } kWords[] = {{"zero", "Zero here"},
                  {"zero-multiturn", "Multiturn zero"},
                  {"reset-factory", "Reset to factory settings"},
                  {"reset-status", "Reset of the persistent status"},
                  {"selfcal", "Self-calibration"},
                  {"debug-unlock", "Debug unlock"},
                  {"recording", "Recording"},
                  {"commission", "Commissioning"},
                  {"another-unit", "Another unit found"}};
    for (const auto& w : kWords) {
        if (action == QLatin1String(w.action)) return QString::fromLatin1(w.words);
    }
    return shownText(action);
}

QString changeDetails(const Change& c, const Identity& identity, const QLocale& locale) {
    QStringList out;
    // The reason goes first, so a refused change leads with why it was refused.
    if (!c.reason.isEmpty()) out << shownText(c.reason);
    // Self-calibration logs its settings and its result instead of a position read, so it takes
    // its own path and skips the reads below.
    if (c.action == QStringLiteral("selfcal")) {
        selfCalibration(c, locale, out);
    } else {
        readAfter(c.after, identity, locale, QStringLiteral("afterwards"), out);
        // A last_read_in_sequence that is missing or not an object becomes an empty object and is
        // skipped.
        const QJsonObject last = c.after.value(QStringLiteral("last_read_in_sequence")).toObject();
        if (!last.isEmpty())
            readAfter(last, identity, locale, QStringLiteral("read last in the sequence"), out);
        if (c.after.value(QStringLiteral("zero_taken_at_raw_counts")).isDouble())
            out << QStringLiteral("taken where the encoder counted %1")
                       .arg(number(c.after.value(QStringLiteral("zero_taken_at_raw_counts")), "", 0,
                                   locale));
    }
    // The frames matter where the change did not end as it should.
    if (c.outcome && c.result != QStringLiteral("done") &&
        c.after.value(QStringLiteral("frames_sent")).isDouble())
        out << QStringLiteral("%1 frame(s) sent")
                   .arg(number(c.after.value(QStringLiteral("frames_sent")), "", 0, locale));
    if (!c.file.isEmpty()) out << QStringLiteral("file ") + shownText(c.file);
    // Gives an empty text when nothing applied, which changeWords takes to mean no details.
    return out.join(QStringLiteral("; "));
}

QString changeWords(const Change& c, const Identity& identity, const QLocale& locale) {
    QString text = actionWords(c.action) + QStringLiteral(": ") + shownText(outcomeText(c));
    const QString details = changeDetails(c, identity, locale);
    // Details are appended after "; " only when there are any, so the line never ends in a bare
    // separator.
    if (!details.isEmpty()) text += QStringLiteral("; ") + details;
    return text;
}

QString failureWords(const QJsonObject& failure) {
    const QString text = failure.value(QStringLiteral("text")).toString();
    // A logged text is used as it is; the limit's name is only a fallback.
    if (!text.isEmpty()) return shownText(text);
    const QString limit = failure.value(QStringLiteral("limit")).toString();
    // A limit name that is unknown or missing falls back to "a limit broken".
    QString words = limit == QStringLiteral("gap_min")   ? QStringLiteral("air gap below its least")
                    : limit == QStringLiteral("gap_max") ? QStringLiteral("air gap above its most")
                    : limit == QStringLiteral("gap_variation_max")
                        ? QStringLiteral("air gap varies more than it may")
                    : limit == QStringLiteral("signal_min")
                        ? QStringLiteral("signal level below its least")
                        : QStringLiteral("a limit broken");
    const QString at = rangesText(failure.value(QStringLiteral("ranges_deg")));
    // rangesText gives "-" when there is no usable pair, so " at " is added only with at least one
    // range. For example, limit gap_min with [[72,123]] gives "air gap below its least at
    // 72-123°".
    if (at != QStringLiteral("-")) words += QStringLiteral(" at ") + at;
    return words;
}

}  // namespace ts::report
