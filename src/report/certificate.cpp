/*
 * Builds a commissioning certificate from one scan of the service log and renders it as JSON, or
 * as text explaining why there is none. findCertificate scans through scanLogFile and lets
 * scanOutcome decide whether a usable commissioning was found. It then picks one procedure and
 * hands it to makeCertificate, which joins the procedure's step list to the mounting checks and
 * changes of the same scan by id. Certificate's accessors read the procedure's logged JSON object
 * and its joined steps. certificateJson flattens all of this into one object, and
 * foundCertificateProblem words every outcome other than Made.
 */
#include "report/certificate.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "report/change_words.h"
#include "report/check_figures.h"
#include "report/report_file.h"
#include "report/report_json.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

QJsonObject checkJson(const MountingCheck& c) {
    // Starts from the check as logged, so each key inserted below replaces any logged key of the
    // same name.
    QJsonObject o = c.check;
    o.insert(QStringLiteral("time"), jsonTime(c.time));
    o.insert(QStringLiteral("id"), c.id);
    o.insert(QStringLiteral("revolutions_read"), revolutionsRead(c.check));
    // Judged again under other limits: it stays this check, with its judgements.
    o.insert(QStringLiteral("judgements"), judgementsJson(c));
    return o;
}

Certificate makeCertificate(const Commission& procedure, const LogScan& scan, Header header) {
    Certificate cert;
    cert.header = std::move(header);
    if (scan.identity) cert.identity = *scan.identity;
    cert.procedure = procedure;
    cert.unreadableLines = scan.unreadableLines;
    // The lookups hold pointers into scan, which outlives this call. Every hit is copied into the
    // certificate, so the result does not depend on scan afterwards. When two entries share an id,
    // insert keeps the later one.
    QHash<QString, const MountingCheck*> checks;
    for (const MountingCheck& c : scan.checks) checks.insert(c.id, &c);
    QHash<QString, const Change*> changes;
    for (const Change& c : scan.changes) changes.insert(c.id, &c);
    // Steps keep the order of the procedure's "steps" array; a missing or non-array value gives no
    // steps.
    for (const QJsonValue& v : procedure.commission.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject s = v.toObject();
        CertificateStep step;
        step.step = s.value(QStringLiteral("step")).toString();
        step.result = s.value(QStringLiteral("result")).toString();
        step.reason = s.value(QStringLiteral("reason")).toString();
        for (const QJsonValue& id : s.value(QStringLiteral("attempts")).toArray()) {
            CertificateAttempt attempt{id.toString(), std::nullopt};
            // QHash::value yields nullptr for an id the scan does not hold, which leaves the
            // attempt with only its id; certificateJson later marks it as not logged.
            if (const MountingCheck* c = checks.value(attempt.id)) attempt.check = *c;
            step.attempts.push_back(std::move(attempt));
        }
        step.changeId = s.value(QStringLiteral("change")).toString();
        if (const Change* c = changes.value(step.changeId)) step.change = *c;
        cert.steps.push_back(std::move(step));
    }
    return cert;
}

}  // namespace

QString Certificate::verdict() const {
    // A missing or non-string verdict reads as an empty string, as does any absent key passed to
    // typed().
    return procedure.commission.value(QStringLiteral("verdict")).toString();
}

QString Certificate::typed(const char* key) const {
    return procedure.commission.value(QLatin1String(key)).toString();
}

const CertificateStep* Certificate::step(const QString& name) const {
    for (const CertificateStep& s : steps) {
        if (s.step == name) return &s;
    }
    return nullptr;
}

const MountingCheck* Certificate::finalCheck() const {
    // "verify" is preferred; "check" is searched only when there is no verify step or none of its
    // attempts has a logged check. Within a step, the search walks from the back, so the newest
    // attempt with a check wins.
    for (const char* name : {"verify", "check"}) {
        const CertificateStep* s = step(QLatin1String(name));
        if (s == nullptr) continue;
        for (auto a = s->attempts.rbegin(); a != s->attempts.rend(); ++a) {
            if (a->check) return &*a->check;
        }
    }
    return nullptr;
}

FoundCertificate findCertificate(const QString& logPath, const QString& serial, const QString& part,
                                 const QString& procedure, Header header,
                                 const std::function<bool()>& cancelled) {
    FoundCertificate found;
    // The log is read once. scanOutcome is told whether any commissioning of the encoder was
    // found, and the list of parts is kept for the ambiguity message.
    const LogFile log = scanLogFile(logPath, serial, part, cancelled);
    found.unreadableLines = log.scan.unreadableLines;
    found.state = scanOutcome(log, !log.scan.commissions.empty());
    found.error = log.error;
    found.parts = log.scan.parts;
    if (found.state == LogOutcome::Made) {
        const Commission* chosen = nullptr;
        // The loop does not stop at the first match. So "latest" ends on the last commissioning in
        // scan order, and an id logged more than once resolves to its last entry.
        for (const Commission& c : log.scan.commissions) {
            if (procedure == QStringLiteral("latest") || c.id == procedure) chosen = &c;
        }
        // When the log holds commissionings but none with the requested id, the result is
        // NoSuchItem instead of Made with no certificate.
        if (chosen == nullptr) {
            found.state = LogOutcome::NoSuchItem;
        } else {
            found.certificate = makeCertificate(*chosen, log.scan, std::move(header));
        }
    }
    return found;
}

QString foundCertificateProblem(const FoundCertificate& found, const QString& logPath,
                                const QString& serial, const QString& procedure) {
    const QString sn = shownText(bareLogNumber(serial));
    using State = FoundCertificate::State;
    switch (found.state) {
        case State::Made:
            return {};
        case State::NoLog:
            return QStringLiteral(
                       "there is no service log at %1: no certificate for s/n %2; no "
                       "certificate was written")
                .arg(logPath, sn);
        case State::NothingLogged:
            return QStringLiteral(
                       "the service log %1 holds no commissioning of s/n %2; no "
                       "certificate was written")
                .arg(logPath, sn);
        case State::NoSuchItem:
            return QStringLiteral(
                       "the service log %1 holds no commissioning with the id %2 for "
                       "s/n %3; no certificate was written")
                .arg(logPath, shownText(procedure), sn);
        case State::Ambiguous:
            return QStringLiteral(
                       "the service log %1 holds encoders with s/n %2 and the part "
                       "numbers %3: the part number names the one; no certificate "
                       "was written")
                .arg(logPath, sn, found.parts.join(QStringLiteral(" and ")));
        case State::Failed:
            return QStringLiteral("cannot read the service log %1: %2").arg(logPath, found.error);
        case State::Cancelled:
            return QStringLiteral("interrupted; no certificate was written");
    }
    // Reached only for a state value outside the listed enumerators.
    return {};
}

QString stepTitle(const QString& step) {
    static const struct {
        const char* step;
        const char* title;
    } kTitles[] = {{"identify", "Identify"},
                   {"check", "Mounting check"},
                   {"selfcal", "Self-calibration"},
                   {"zero", "Zero"},
                   {"verify", "Final check"}};
    for (const auto& t : kTitles) {
        if (step == QLatin1String(t.step)) return QString::fromLatin1(t.title);
    }
    // Any name outside the five is returned through shownText.
    return shownText(step);
}

QJsonObject certificateJson(const Certificate& c) {
    const Header& h = c.header;
    const QJsonObject& p = c.procedure.commission;
    // The verdict is copied as the logged JSON value, not converted to text.
    QJsonObject out{{QStringLiteral("verdict"), p.value(QStringLiteral("verdict"))}};
    out.insert(QStringLiteral("certificate"),
               QJsonObject{{QStringLiteral("program"), h.program},
                           {QStringLiteral("version"), h.version},
                           {QStringLiteral("created"), jsonTime(h.created)},
                           {QStringLiteral("host"), h.host},
                           {QStringLiteral("user"), h.user},
                           {QStringLiteral("service_log"), h.serviceLog}});
    QJsonObject procedure{{QStringLiteral("id"), c.procedure.id},
                          {QStringLiteral("time"), jsonTime(c.procedure.time)},
                          {QStringLiteral("front_end"), jsonText(c.procedure.origin.frontEnd)},
                          {QStringLiteral("host"), jsonText(c.procedure.origin.host)},
                          {QStringLiteral("user"), jsonText(c.procedure.origin.user)},
                          {QStringLiteral("port"), jsonText(c.procedure.origin.port)}};
    // These keys are copied exactly as logged, whatever their JSON type.
    for (const char* key : {"started", "customer", "machine", "axis", "operator", "note", "profile",
                            "limits", "zero_position_counts"}) {
        procedure.insert(QLatin1String(key), p.value(QLatin1String(key)));
    }
    out.insert(QStringLiteral("procedure"), procedure);
    const Identity& id = c.identity;
    // An identity field that was never read becomes JSON null.
    out.insert(
        QStringLiteral("encoder"),
        QJsonObject{{QStringLiteral("part_number"), id.partNumber},
                    {QStringLiteral("serial_number"), id.serialNumber},
                    {QStringLiteral("firmware"), id.firmware},
                    {QStringLiteral("resolution_bits"),
                     id.resolutionBits ? QJsonValue(*id.resolutionBits) : QJsonValue()},
                    {QStringLiteral("counts_per_revolution"),
                     id.countsPerRevolution ? QJsonValue(*id.countsPerRevolution) : QJsonValue()},
                    {QStringLiteral("multiturn"),
                     id.multiturn ? QJsonValue(*id.multiturn) : QJsonValue()}});
    QJsonArray steps;
    for (const CertificateStep& s : c.steps) {
        QJsonObject step{{QStringLiteral("step"), s.step},
                         {QStringLiteral("title"), stepTitle(s.step)},
                         {QStringLiteral("result"), s.result},
                         {QStringLiteral("reason"), jsonText(s.reason)}};
        QJsonArray attempts;
        for (const CertificateAttempt& a : s.attempts) {
            // An attempt whose check is not in the log still appears, as its id with "logged":
            // false, so the number of attempts matches the procedure line.
            attempts.append(a.check ? QJsonValue(checkJson(*a.check))
                                    : QJsonValue(QJsonObject{{QStringLiteral("id"), a.id},
                                                             {QStringLiteral("logged"), false}}));
        }
        step.insert(QStringLiteral("attempts"), attempts);
        if (s.change) {
            step.insert(QStringLiteral("change"),
                        QJsonObject{{QStringLiteral("id"), s.change->id},
                                    {QStringLiteral("time"), jsonTime(s.change->time)},
                                    {QStringLiteral("result"), outcomeText(*s.change)},
                                    {QStringLiteral("words"),
                                     changeWords(*s.change, c.identity, QLocale::c())},
                                    {QStringLiteral("inputs"), s.change->inputs},
                                    {QStringLiteral("after"), s.change->after}});
        } else {
            // This branch handles the last two of three cases: a change found in the log was
            // written in full above, a step naming no change gets null, and a named but unlogged
            // change gets its id with "logged": false.
            step.insert(QStringLiteral("change"),
                        s.changeId.isEmpty()
                            ? QJsonValue(QJsonValue::Null)
                            : QJsonValue(QJsonObject{{QStringLiteral("id"), s.changeId},
                                                     {QStringLiteral("logged"), false}}));
        }
        steps.append(step);
    }
    out.insert(QStringLiteral("steps"), steps);
    out.insert(QStringLiteral("unreadable_lines"), c.unreadableLines);
    return out;
}

QByteArray certificateJsonBytes(const Certificate& certificate) {
    // Compact output plus the newline keeps the whole certificate on one line.
    return QJsonDocument(certificateJson(certificate)).toJson(QJsonDocument::Compact) + '\n';
}

bool saveCertificateJson(const Certificate& certificate, const QString& path, QString& error) {
    return saveWhole(certificateJsonBytes(certificate), path, error);
}

QString defaultCertificateFileName(const Identity& identity, QDate date, const QString& suffix) {
    QString name = defaultReportFileName(identity, date, suffix);
    // Inserts just before the dot and suffix, so the name must end in "." plus the suffix. For
    // example, "P_S_D.pdf" with suffix "pdf" has size 9, so the insertion point is 9 - 3 - 1 = 5,
    // giving "P_S_D_certificate.pdf".
    name.insert(name.size() - suffix.size() - 1, QStringLiteral("_certificate"));
    return name;
}

}  // namespace ts::report
