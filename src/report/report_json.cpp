/*
 * Builds the report's JSON from a Report. jsonTime and jsonText turn invalid times and empty texts
 * into null, so an absent value reads as null rather than as an empty string. Changes, checks and
 * judgements each get their own object builder. The shown check and every judgement start from the
 * logged object, with time, id and origin keys added on top. reportJsonBytes writes the whole as
 * one compact line.
 */
#include "report/report_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "report/check_figures.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

QJsonValue timeValue(const QDateTime& t) {
    return jsonTime(t);
}

QJsonValue textOrNull(const QString& s) {
    return jsonText(s);
}

// Null for an empty optional, else the value as QJsonValue holds it: resolutionBits 17 becomes 17,
// and none becomes null.
template <typename T>
QJsonValue optional(const std::optional<T>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

void addOrigin(QJsonObject& o, const Origin& origin) {
    o.insert(QStringLiteral("front_end"), textOrNull(origin.frontEnd));
    o.insert(QStringLiteral("host"), textOrNull(origin.host));
    o.insert(QStringLiteral("user"), textOrNull(origin.user));
    o.insert(QStringLiteral("port"), textOrNull(origin.port));
    o.insert(QStringLiteral("baud"), optional(origin.baud));
}

QJsonObject changeJson(const Change& c) {
    // "result" is the outcome in words ("done", "no outcome recorded", the logged result, or "-"
    // when that is empty), not the raw field. "id" stays a string even when empty, unlike the
    // textOrNull fields.
    QJsonObject o{{QStringLiteral("time"), timeValue(c.time)},
                  {QStringLiteral("action"), c.action},
                  {QStringLiteral("result"), outcomeText(c)},
                  {QStringLiteral("reason"), textOrNull(c.reason)},
                  {QStringLiteral("outcome_time"), timeValue(c.endTime)},
                  {QStringLiteral("inputs"), c.inputs},
                  {QStringLiteral("before"), c.before},
                  {QStringLiteral("after"), c.after},
                  {QStringLiteral("file"), textOrNull(c.file)},
                  {QStringLiteral("id"), c.id}};
    addOrigin(o, c.origin);
    return o;
}

/// A check as the list of every check holds it: when, its id, verdict, how it ended and
/// its coverage, and the judgement that stands (null when never judged again).
QJsonObject checkSummaryJson(const MountingCheck& c) {
    // Only the judgement that stands is summarized here, or null (a default QJsonValue) without
    // one; the full list goes only with the shown check.
    const Judgement* judged = c.judged();
    return {{QStringLiteral("time"), timeValue(c.time)},
            {QStringLiteral("id"), c.id},
            {QStringLiteral("verdict"), c.check.value(QStringLiteral("verdict"))},
            {QStringLiteral("ended"), c.check.value(QStringLiteral("ended"))},
            {QStringLiteral("coverage_pct"), c.check.value(QStringLiteral("coverage_pct"))},
            {QStringLiteral("revolutions_read"), revolutionsRead(c.check)},
            {QStringLiteral("judgement"),
             judged != nullptr ? QJsonValue(judgementJson(*judged)) : QJsonValue()}};
}

QJsonArray texts(const QStringList& list) {
    QJsonArray out;
    for (const QString& s : list) out.append(s);
    return out;
}

}  // namespace

QJsonObject judgementJson(const Judgement& j) {
    // Keys are inserted over the logged judgement, so they replace any key of the same name in it.
    QJsonObject o = j.judgement;
    o.insert(QStringLiteral("time"), timeValue(j.time));
    o.insert(QStringLiteral("id"), j.id);
    o.insert(QStringLiteral("front_end"), textOrNull(j.origin.frontEnd));
    o.insert(QStringLiteral("host"), textOrNull(j.origin.host));
    o.insert(QStringLiteral("user"), textOrNull(j.origin.user));
    // The C locale makes the numbers in the text read the same on any machine.
    o.insert(QStringLiteral("text"), judgementText(j.judgement, QLocale::c()));
    return o;
}

QJsonArray judgementsJson(const MountingCheck& check) {
    QJsonArray out;
    for (const Judgement& j : check.judgements) out.append(judgementJson(j));
    return out;
}

QJsonValue jsonTime(const QDateTime& t) {
    if (!t.isValid()) return QJsonValue::Null;
    // Converted to UTC first, so the text always carries the UTC offset marker and milliseconds,
    // whatever the time's own zone.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue jsonText(const QString& s) {
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

QJsonObject reportJson(const Report& r) {
    const Header& h = r.header;
    QJsonObject out;
    // Program, version, host, user and log path stay strings even when empty; only the note
    // becomes null.
    out.insert(QStringLiteral("report"),
               QJsonObject{{QStringLiteral("program"), h.program},
                           {QStringLiteral("version"), h.version},
                           {QStringLiteral("created"), timeValue(h.created)},
                           {QStringLiteral("host"), h.host},
                           {QStringLiteral("user"), h.user},
                           {QStringLiteral("note"), textOrNull(h.note)},
                           {QStringLiteral("service_log"), h.serviceLog}});
    const Identity& id = r.identity;
    out.insert(
        QStringLiteral("encoder"),
        QJsonObject{{QStringLiteral("part_number"), id.partNumber},
                    {QStringLiteral("serial_number"), id.serialNumber},
                    {QStringLiteral("firmware"), id.firmware},
                    {QStringLiteral("resolution_bits"), optional(id.resolutionBits)},
                    {QStringLiteral("counts_per_revolution"), optional(id.countsPerRevolution)},
                    {QStringLiteral("multiturn"), optional(id.multiturn)}});
    if (r.status) {
        out.insert(
            QStringLiteral("status"),
            QJsonObject{{QStringLiteral("time"), timeValue(r.status->time)},
                        {QStringLiteral("status"), statusWordText(r.status->word)},
                        {QStringLiteral("persistent"), r.status->persistent},
                        {QStringLiteral("flags"), texts(statusFlagCaptions(r.status->word))}});
    } else {
        out.insert(QStringLiteral("status"), QJsonValue::Null);
    }
    if (r.check) {
        // The copy of the logged check gets time, id, origin and the judgements array added on
        // top; a logged key of the same name is replaced.
        QJsonObject check = r.check->check;
        check.insert(QStringLiteral("time"), timeValue(r.check->time));
        check.insert(QStringLiteral("id"), r.check->id);
        addOrigin(check, r.check->origin);
        check.insert(QStringLiteral("judgements"), judgementsJson(*r.check));
        out.insert(QStringLiteral("mounting_check"), check);
    } else {
        out.insert(QStringLiteral("mounting_check"), QJsonValue::Null);
    }
    out.insert(QStringLiteral("check_shown"), checkShownText(r));
    QJsonArray checks;
    // Every check goes into the list in summary form, the shown one included.
    for (const MountingCheck& c : r.checks) checks.append(checkSummaryJson(c));
    out.insert(QStringLiteral("checks"), checks);
    if (const Change* c = latestSelfCalibration(r)) {
        // This is the self-calibration the PDF shows. Its "after" values are reduced by
        // cleanSelfCal before time, result and inputs are added, and the flag names come from the
        // cleaned flags.
        QJsonObject cal = cleanSelfCal(c->after);
        cal.insert(QStringLiteral("time"), timeValue(c->time));
        cal.insert(QStringLiteral("result"), outcomeText(*c));
        cal.insert(QStringLiteral("inputs"), c->inputs);
        cal.insert(QStringLiteral("flag_names"),
                   texts(selfCalFlagCaptions(cal.value(QStringLiteral("flags")))));
        out.insert(QStringLiteral("self_calibration"), cal);
    } else {
        out.insert(QStringLiteral("self_calibration"), QJsonValue::Null);
    }
    QJsonArray changes;
    for (const Change& c : r.changes) changes.append(changeJson(c));
    out.insert(QStringLiteral("changes"), changes);
    out.insert(QStringLiteral("unreadable_lines"), r.unreadableLines);
    return out;
}

QByteArray reportJsonBytes(const Report& report) {
    // Compact JSON ends without a line end, so one newline is appended to close the line.
    return QJsonDocument(reportJson(report)).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace ts::report
