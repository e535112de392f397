/*
 * Turns a mounting check's result into the service log's JSON. mountCheckJson builds the "check"
 * object from the result's figures, settings, judgement, advice and bins, and mountCheckDocument
 * wraps that object with the time, the encoder's identity, the port and the baud rate. The helpers
 * in the anonymous namespace round numbers to a tenth, fold angles into one turn and write absent
 * values as null, so every figure in the log goes through the same rounding. Nothing here keeps
 * state: each call reads only its arguments.
 */
#include "session/mount_check_json.h"

#include <QJsonArray>
#include <cmath>

#include "mounting/advice.h"
#include "mounting/check_texts.h"
#include "util/encoder_text.h"

namespace ts {

namespace {

using namespace mounting;

/// One decimal, as the log writes micrometres, angles and rates.
QJsonValue tenth(double v) {
    // A NaN or infinite value is written as null rather than as a number.
    if (!std::isfinite(v)) return QJsonValue::Null;
    // Rounds half away from zero to one decimal: 12.36 gives round(123.6) = 124, so 12.4. -0.04
    // gives round(-0.4) = -0, which the next line turns into 0.
    const double r = std::round(v * 10.0) / 10.0;
    return r == 0.0 ? 0.0 : r;  // no "-0"
}

// An absent optional is written as null. A present one goes through tenth, so a NaN inside it is
// also written as null.
QJsonValue tenthOr(const std::optional<double>& v) {
    return v ? tenth(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue angle(double degrees) {
    // If normalDegrees yields 359.96, rounding gives 360.0, and the check below writes that as 0.
    // The same direction never appears as both 0 and 360.
    const double r = std::round(normalDegrees(degrees) * 10.0) / 10.0;
    return r >= 360.0 ? 0.0 : r;
}

QJsonArray rangesJson(const std::vector<Range>& ranges) {
    QJsonArray out;
    // Each range becomes a two-element array [from, to], in the order the vector holds them.
    for (const Range& r : ranges) out.append(QJsonArray{r.from, r.to});
    return out;
}

QJsonObject valueAt(const char* value, const char* at, const std::optional<AngleValue>& v) {
    // The value and its angle are both null when there is no reading. The keys are passed in so
    // that the gap's min and max objects can be merged without their keys clashing.
    return {{QString::fromLatin1(value), v ? tenth(v->value) : QJsonValue(QJsonValue::Null)},
            {QString::fromLatin1(at), v ? angle(v->angleDegrees) : QJsonValue(QJsonValue::Null)}};
}

/// A harmonic: its angle only when the ring has it (Harmonic::found), all null from too little
/// of the turn, which `needs_more_of_turn` says.
QJsonObject harmonic(const char* at, const std::optional<Harmonic>& h, const Coverage& c) {
    const QJsonValue none(QJsonValue::Null);
    // Amplitude and uncertainty are written whenever the harmonic exists, but the angle only when
    // found() holds. needs_more_of_turn is true only when some degrees were read but not enough,
    // so a check that read nothing reports false.
    return {{QStringLiteral("amplitude_um"), h ? tenth(h->amplitudeUm) : none},
            {QString::fromLatin1(at), h && h->found() ? angle(h->closestDegrees) : none},
            {QStringLiteral("uncertainty_um"), h ? tenth(h->uncertaintyUm) : none},
            {QStringLiteral("needs_more_of_turn"), c.readDegrees > 0 && !c.enough()}};
}

QString text(std::string_view t) {
    // Builds from the pointer and the length, so the view need not be null-terminated.
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QJsonArray texts(const std::vector<std::string>& lines) {
    QJsonArray out;
    for (const std::string& line : lines) out.append(text(line));
    return out;
}

/// The advice: each piece null when there is none, and every piece in words.
QJsonObject adviceJson(const Advice& a) {
    const QJsonValue none(QJsonValue::Null);
    // The text field of each piece comes from adviceLine for that piece, while "lines" holds the
    // full list from adviceLines.
    auto line = [&](AdvicePiece piece) { return text(adviceLine(a, piece)); };
    QJsonValue readhead = none;
    // Each of the three pieces stays null unless the advice holds it. A present piece carries its
    // figures together with its sentence.
    if (a.readhead) {
        readhead = QJsonObject{{QStringLiteral("direction"), text(moveName(a.readhead->move))},
                               {QStringLiteral("distance_um"), tenth(a.readhead->distanceUm)},
                               {QStringLiteral("nominal_um"), tenth(a.readhead->nominalUm)},
                               {QStringLiteral("text"), line(AdvicePiece::Readhead)}};
    }
    QJsonValue ring = none;
    if (a.ring) {
        ring = QJsonObject{{QStringLiteral("distance_um"), tenth(a.ring->distanceUm)},
                           {QStringLiteral("at_deg"), angle(a.ring->atDegrees)},
                           {QStringLiteral("text"), line(AdvicePiece::Ring)}};
    }
    QJsonValue roundness = none;
    if (a.roundness) {
        roundness = QJsonObject{{QStringLiteral("amplitude_um"), tenth(a.roundness->amplitudeUm)},
                                {QStringLiteral("closest_deg"), angle(a.roundness->closestDegrees)},
                                {QStringLiteral("text"), line(AdvicePiece::Roundness)}};
    }
    return {{QStringLiteral("readhead"), readhead},
            {QStringLiteral("ring"), ring},
            {QStringLiteral("roundness"), roundness},
            {QStringLiteral("lines"), texts(adviceLines(a))}};
}

QJsonObject binsJson(const Bins& bins) {
    QJsonArray count, gapMin, gapMean, gapMax, signalMin, signalMean, signalMax;
    // Fills seven parallel arrays indexed by bin, so index i in every array describes the same
    // bin.
    for (const Bin& b : bins) {
        count.append(static_cast<qint64>(b.count));
        // A bin never seen still gets its count, but all its gap and signal figures are null.
        // Signal min and max are written unrounded; only the signal mean goes through tenth.
        const bool seen = b.seen();
        const QJsonValue none(QJsonValue::Null);
        gapMin.append(seen ? tenth(b.gapMinUm) : none);
        gapMean.append(seen ? tenth(b.gapMeanUm()) : none);
        gapMax.append(seen ? tenth(b.gapMaxUm) : none);
        signalMin.append(seen ? QJsonValue(b.signalMin) : none);
        signalMean.append(seen ? tenth(b.signalMean()) : none);
        signalMax.append(seen ? QJsonValue(b.signalMax) : none);
    }
    return {{QStringLiteral("count"), count},          {QStringLiteral("gap_min"), gapMin},
            {QStringLiteral("gap_mean"), gapMean},     {QStringLiteral("gap_max"), gapMax},
            {QStringLiteral("signal_min"), signalMin}, {QStringLiteral("signal_mean"), signalMean},
            {QStringLiteral("signal_max"), signalMax}};
}

}  // namespace

QJsonObject mountCheckJson(const CheckResult& r) {
    const Figures& f = r.figures;
    const Limits& l = r.settings.limits;
    QJsonArray failures;
    // Writes one object per failure, in the judgement's order, with the limit's name, its sentence
    // and the angle ranges where it failed.
    for (const Failure& failure : r.judgement.failures) {
        const std::string_view name = limitName(failure.limit);
        failures.append(
            QJsonObject{{QStringLiteral("limit"), QString::fromLatin1(name.data(), name.size())},
                        {QStringLiteral("text"), QString::fromStdString(failureText(failure))},
                        {QStringLiteral("ranges_deg"), rangesJson(failure.ranges)}});
    }
    const std::string_view ended = endName(r.ended);
    // The verdict stays null when the judgement has none.
    QJsonValue verdict(QJsonValue::Null);
    if (r.judgement.verdict) {
        const std::string_view v = verdictName(*r.judgement.verdict);
        verdict = QString::fromLatin1(v.data(), v.size());
    }
    // Min and max are built separately with distinct keys and then merged. This gives min,
    // min_deg, max and max_deg, followed by mean and peak_to_peak.
    QJsonObject gap = valueAt("min", "min_deg", f.gapMin);
    const QJsonObject max = valueAt("max", "max_deg", f.gapMax);
    for (auto it = max.begin(); it != max.end(); ++it) gap.insert(it.key(), it.value());
    gap.insert(QStringLiteral("mean"), tenthOr(f.gapMeanUm));
    gap.insert(QStringLiteral("peak_to_peak"), tenthOr(f.gapPeakToPeakUm));
    auto limit = [](const std::optional<double>& v) { return tenthOr(v); };
    // fastest_rpm is null unless it is positive. longest_pause_ms is rounded to whole milliseconds
    // rather than to tenths. read_deg and revolutions are written unrounded, and the signal's min
    // and its angle are null together when no signal reading exists.
    return {
        {QStringLiteral("ended"), QString::fromLatin1(ended.data(), ended.size())},
        {QStringLiteral("verdict"), verdict},
        {QStringLiteral("revolutions"), r.settings.revolutions},
        {QStringLiteral("timeout_s"), tenth(r.settings.timeoutSeconds)},
        {QStringLiteral("duration_s"), tenth(r.durationSeconds)},
        {QStringLiteral("exchanges"), static_cast<qint64>(r.exchanges)},
        {QStringLiteral("exchanges_per_s"), tenth(r.exchangesPerSecond)},
        {QStringLiteral("coverage_pct"), tenth(r.coveragePercent)},
        {QStringLiteral("missing_deg"), rangesJson(r.missing)},
        {QStringLiteral("turn_slower"), r.turnSlower},
        {QStringLiteral("max_speed_rpm"), tenth(r.highestSpeedRpm)},
        {QStringLiteral("fastest_rpm"), r.fastestRpm > 0.0 ? tenth(r.fastestRpm) : QJsonValue()},
        {QStringLiteral("longest_pause_ms"), std::round(r.longestPauseMs)},
        {QStringLiteral("read_deg"), f.coverage.readDegrees},
        {QStringLiteral("gap_um"), gap},
        {QStringLiteral("once_per_turn"), harmonic("closest_deg", f.oncePerTurn, f.coverage)},
        {QStringLiteral("twice_per_turn"), harmonic("angle_deg", f.twicePerTurn, f.coverage)},
        {QStringLiteral("signal"),
         QJsonObject{
             {QStringLiteral("min"), f.signalMin ? QJsonValue(f.signalMin->value) : QJsonValue()},
             {QStringLiteral("min_deg"),
              f.signalMin ? angle(f.signalMin->angleDegrees) : QJsonValue()}}},
        {QStringLiteral("uncertainty_um"), kGapUncertaintyUm},
        {QStringLiteral("limits"),
         QJsonObject{
             {QStringLiteral("gap_min_um"), limit(l.gapMinUm)},
             {QStringLiteral("gap_max_um"), limit(l.gapMaxUm)},
             {QStringLiteral("gap_variation_max_um"), limit(l.gapVariationMaxUm)},
             {QStringLiteral("signal_min"), l.signalMin ? QJsonValue(*l.signalMin) : QJsonValue()},
             {QStringLiteral("gap_nominal_um"), limit(r.settings.gapNominalUm)}}},
        {QStringLiteral("failures"), failures},
        {QStringLiteral("advice"), adviceJson(r.advice)},
        {QStringLiteral("notes"), texts(checkNotes(r))},
        {QStringLiteral("status_seen"), statusWordText(r.statusSeen)},
        {QStringLiteral("error_replies"), static_cast<qint64>(r.errorReplies)},
        {QStringLiteral("bins"), binsJson(r.bins)},
    };
}

QJsonObject mountCheckDocument(const MountCheckReport& report, const QDateTime& time) {
    QJsonObject check = mountCheckJson(report.result);
    // The reason key is added only when the reason is not empty, so a check without one carries no
    // reason key at all.
    if (!report.reason.empty()) {
        check.insert(QStringLiteral("reason"), QString::fromStdString(report.reason));
    }
    // The time is converted to UTC before it is written with milliseconds, so logs from different
    // time zones read alike.
    return {{QStringLiteral("kind"), QStringLiteral("mount-check")},
            {QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("encoder"),
             QJsonObject{{QStringLiteral("part_number"), latin1(report.encoder.partNumber)},
                         {QStringLiteral("serial_number"), latin1(report.encoder.serialNumber)},
                         {QStringLiteral("firmware"), latin1(report.encoder.firmware)}}},
            {QStringLiteral("port"), QString::fromStdString(report.port)},
            {QStringLiteral("baud"), static_cast<qint64>(report.baud)},
            {QStringLiteral("check"), check}};
}

}  // namespace ts
