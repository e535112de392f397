/*
 * Builds single-line JSON service-log records for tests: a mounting check, and a later judgement
 * of such a check. LoggedCheck and LoggedJudgement hold defaults that a test overrides field by
 * field before passing them in. mountCheckLine draws a cosine curve into 360 one-degree bins and
 * computes the summary figures from those same bins, so the two always agree. judgementLine fills
 * a "was" block with the earlier verdict and minimum. Each call is independent: no state is shared
 * and no call order is needed.
 */
#pragma once

// Service log lines of a mounting check, as the mounting check writes them: one "event"
// line with action "mount-check" and its "check" object. The curve is a known shape, so a
// test can tell where it is drawn and which figures it gives. And a check judged again by
// other limits: one "event" line with action "judgement" and its "judgement" object.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cmath>

namespace ts::test {

struct LoggedCheck {
    QString time = QStringLiteral("2026-12-13T09:40:00.000Z");
    QString id = QStringLiteral("777-0badcafe-1");
    QString partNumber = QStringLiteral("KR106BAA19M00000");
    QString serialNumber = QStringLiteral("SIM001");
    QString firmware = QStringLiteral("2.9.1.300");
    QString ended = QStringLiteral("complete");
    // A QJsonValue, so it is written exactly as given, whatever its JSON type.
    QJsonValue verdict = QStringLiteral("PASS");
    double meanUm = 205.0;      ///< the mean of the curve
    double swingUm = 31.0;      ///< once per turn, amplitude
    double closestDeg = 215.0;  ///< where the gap is smallest
    /// Degrees [emptyFrom, emptyTo] got no reply (bins null), and are "missing".
    int emptyFrom = -1;
    // The range is inclusive at both ends. With both ends at -1, no bin from 0 up matches it, so
    // every bin is filled and missing_deg stays empty.
    int emptyTo = -1;
    // Copied into the check's limits as they are; nothing in the builder tests the curve against
    // them.
    QJsonValue gapMinLimit = 150.0;
    QJsonValue gapMaxLimit = 260.0;
};

// Rounds to the nearest tenth, with halves rounded away from zero. For example, 173.96 becomes
// 174.0 and 236.0012 becomes 236.0.
inline double oneDecimal(double v) {
    return std::round(v * 10.0) / 10.0;
}

/// The line, with its line end.
inline QByteArray mountCheckLine(const LoggedCheck& logged) {
    // Each array gets one entry per degree bin, 360 in all. An empty bin gets count 0 and null in
    // the six value arrays.
    QJsonArray count, gapMin, gapMean, gapMax, signalMin, signalMean, signalMax;
    // The sentinels ensure the first filled bin sets both extremes. If every bin is empty they are
    // never replaced.
    double lowest = 1e9, highest = -1e9, lowestAt = 0, highestAt = 0, sum = 0;
    int filled = 0;
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < 360; ++i) {
        // An empty bin skips the extremes, the sum and the filled count, so the summary covers
        // filled bins only.
        if (i >= logged.emptyFrom && i <= logged.emptyTo) {
            for (QJsonArray* a : {&gapMin, &gapMean, &gapMax, &signalMin, &signalMean, &signalMax})
                a->append(QJsonValue::Null);
            count.append(0);
            continue;
        }
        // The angle is taken at the bin centre i + 0.5 and is zero at closestDeg, where the cosine
        // is 1 and the gap smallest. With the defaults, bin 214 gives 205 - 31 * cos(-0.5°) =
        // 174.0 and bin 34 gives 236.0.
        const double angle = (i + 0.5 - logged.closestDeg) * kPi / 180.0;
        const double mean = oneDecimal(logged.meanUm - logged.swingUm * std::cos(angle));
        count.append(4);
        gapMean.append(mean);
        gapMin.append(oneDecimal(mean - 3.0));
        gapMax.append(oneDecimal(mean + 3.0));
        // Cycles through 1790 to 1796, so bins 0, 7, 14 and so on sit at the 1790 that the fixed
        // signal summary reports.
        signalMin.append(1790 + i % 7);
        signalMean.append(1850);
        signalMax.append(1900);
        // The strict comparison keeps the first bin among ties. Bins 214 and 215 both give 171.0,
        // so min_deg is 214.5. Likewise max is 239.0 at 34.5, and peak_to_peak is 68.0.
        if (mean - 3.0 < lowest) {
            lowest = oneDecimal(mean - 3.0);
            lowestAt = i + 0.5;
        }
        if (mean + 3.0 > highest) {
            highest = oneDecimal(mean + 3.0);
            highestAt = i + 0.5;
        }
        sum += mean;
        ++filled;
    }
    QJsonArray missing;
    // Only one missing range can be written, and only when emptyFrom is set.
    if (logged.emptyFrom >= 0) missing.append(QJsonArray{logged.emptyFrom, logged.emptyTo});
    // With degrees 10 to 19 empty, filled is 350 and coverage is 100 * 350 / 360 = 97.2.
    const double coverage = oneDecimal(100.0 * filled / 360.0);
    // Only ended, verdict, coverage, missing_deg, gap_um, once_per_turn, the two gap limits and
    // the bins come from the input. Every other figure is a fixed value.
    const QJsonObject check{
        {"ended", logged.ended},
        {"verdict", logged.verdict},
        {"revolutions", 3},
        {"timeout_s", 60},
        {"duration_s", 11.4},
        {"exchanges", 1440},
        {"exchanges_per_s", 126.3},
        {"coverage_pct", coverage},
        {"missing_deg", missing},
        {"turn_slower", false},
        {"max_speed_rpm", 18.6},
        {"gap_um", QJsonObject{{"min", lowest},
                               {"min_deg", lowestAt},
                               {"max", highest},
                               {"max_deg", highestAt},
                               {"mean", oneDecimal(sum / filled)},
                               {"peak_to_peak", oneDecimal(highest - lowest)}}},
        {"once_per_turn",
         QJsonObject{{"amplitude_um", logged.swingUm}, {"closest_deg", logged.closestDeg}}},
        {"twice_per_turn", QJsonObject{{"amplitude_um", 1.7}, {"angle_deg", 81.5}}},
        {"signal", QJsonObject{{"min", 1790}, {"min_deg", 7.5}}},
        {"uncertainty_um", 20},
        {"limits", QJsonObject{{"gap_min_um", logged.gapMinLimit},
                               {"gap_max_um", logged.gapMaxLimit},
                               {"gap_variation_max_um", 80.0},
                               {"signal_min", 1000}}},
        {"failures", QJsonArray{}},
        {"bins", QJsonObject{{"count", count},
                             {"gap_min", gapMin},
                             {"gap_mean", gapMean},
                             {"gap_max", gapMax},
                             {"signal_min", signalMin},
                             {"signal_mean", signalMean},
                             {"signal_max", signalMax}}}};
    // The envelope mirrors the judgement line's, so both land in the same log in the same shape.
    const QJsonObject line{{"time", logged.time},
                           {"id", logged.id},
                           {"kind", "event"},
                           {"front_end", "window"},
                           {"host", "line3-bench"},
                           {"user", "ana"},
                           {"action", "mount-check"},
                           {"port", "/dev/ttyUSB0"},
                           {"baud", 115200},
                           {"encoder", QJsonObject{{"part_number", logged.partNumber},
                                                   {"serial_number", logged.serialNumber},
                                                   {"firmware", logged.firmware}}},
                           {"check", check}};
    // Compact JSON holds no newlines, so the record is one line. The trailing '\n' ends it, and
    // lines can be concatenated into a log file.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

/// A check judged again: by `gapMin` where it ran with `wasGapMin` (the other limits as
/// LoggedCheck has them), with its verdict now and before.
struct LoggedJudgement {
    QString time = QStringLiteral("2026-12-13T09:45:00.000Z");
    QString id = QStringLiteral("777-0badcafe-9");
    // The id of the judged check. It defaults to LoggedCheck's default id, so the two default
    // lines refer to each other.
    QString of = QStringLiteral("777-0badcafe-1");
    QString serialNumber = QStringLiteral("SIM001");
    QString user = QStringLiteral("ana");
    QJsonValue verdict = QStringLiteral("PASS");
    QJsonValue wasVerdict = QStringLiteral("FAIL");
    QJsonValue gapMin = 100.0;
    QJsonValue wasGapMin = 190.0;
};

inline QByteArray judgementLine(const LoggedJudgement& j) {
    // Both limit sets differ only in gap_min_um. The other values match LoggedCheck's defaults of
    // 260, 80 and 1000, plus a null gap_nominal_um, which the check's own limits lack.
    auto limits = [](const QJsonValue& gapMin) {
        return QJsonObject{{"gap_min_um", gapMin},
                           {"gap_max_um", 260.0},
                           {"gap_variation_max_um", 80.0},
                           {"signal_min", 1000},
                           {"gap_nominal_um", QJsonValue::Null}};
    };
    // The failures and advice are always empty, whatever the verdict.
    const QJsonObject judgement{
        {"of", j.of},
        {"verdict", j.verdict},
        {"limits", limits(j.gapMin)},
        {"failures", QJsonArray{}},
        {"advice", QJsonObject{{"readhead", QJsonValue::Null},
                               {"ring", QJsonValue::Null},
                               {"roundness", QJsonValue::Null},
                               {"lines", QJsonArray{}}}},
        {"was", QJsonObject{{"verdict", j.wasVerdict}, {"limits", limits(j.wasGapMin)}}}};
    const QJsonObject line{{"time", j.time},
                           {"id", j.id},
                           {"kind", "event"},
                           {"front_end", "window"},
                           {"host", "line3-bench"},
                           {"user", j.user},
                           {"action", "judgement"},
                           {"port", "/dev/ttyUSB0"},
                           {"baud", 115200},
                           {"encoder", QJsonObject{{"part_number", "KR106BAA19M00000"},
                                                   {"serial_number", j.serialNumber},
                                                   {"firmware", "2.9.1.300"}}},
                           {"judgement", judgement}};
    // Written as one compact line with its line end, like mountCheckLine.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace ts::test
