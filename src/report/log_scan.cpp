#include "report/log_scan.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>

#include "report/check_figures.h"
#include "report/report_text.h"
#include "util/encoder_number.h"

namespace ts::report {

namespace {

/// Reads one line of at most kLongestLogLine bytes; a longer one is read to its end and
/// given back empty with `tooLong` set. False at the end of the input. The end is where a
/// read gives nothing (a pipe's atEnd() says nothing about what is still to come). Read in
/// blocks: QIODevice::readLine() sets aside as much memory as it may read.
bool readLine(QIODevice& in, QByteArray& line, bool& tooLong) {
    constexpr qint64 kBlock = 64 * 1024;
    tooLong = false;
    line = in.readLine(kBlock);
    if (line.isEmpty()) return false;
    while (!line.endsWith('\n')) {
        QByteArray more = in.readLine(kBlock);
        if (more.isEmpty()) return true;  // the last line of the input, torn
        if (line.size() + more.size() > kLongestLogLine) {
            // Too long: skip the rest of it, a block at a time.
            tooLong = true;
            line.clear();
            while (!more.isEmpty() && !more.endsWith('\n')) more = in.readLine(kBlock);
            return true;
        }
        line += more;
    }
    return true;
}

bool blank(const QByteArray& line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

Origin originOf(const QJsonObject& line) {
    Origin o;
    o.frontEnd = line.value(QStringLiteral("front_end")).toString();
    o.host = line.value(QStringLiteral("host")).toString();
    o.user = line.value(QStringLiteral("user")).toString();
    o.port = line.value(QStringLiteral("port")).toString();
    const QJsonValue baud = line.value(QStringLiteral("baud"));
    if (baud.isDouble()) o.baud = static_cast<qint64>(baud.toDouble());
    return o;
}

/// The log's number (the encoder's bytes, read as Latin-1) as bytes again.
std::string rawBytes(const QString& logged) {
    return logged.toLatin1().toStdString();
}

/// What the log holds for one part number of the serial number.
struct Unit {
    LogScan scan;
    QDateTime identityTime;
    std::vector<Judgement> judgements;  ///< of its checks, as read
};

/// Gives each check the judgements that name it, oldest first; one that names no check of
/// the encoder has nothing to stand for and is left out.
void attachJudgements(std::vector<MountingCheck>& checks, std::vector<Judgement> judgements) {
    std::stable_sort(judgements.begin(), judgements.end(),
                     [](const Judgement& a, const Judgement& b) { return a.time < b.time; });
    QHash<QString, MountingCheck*> byId;
    for (MountingCheck& c : checks) byId.insert(c.id, &c);
    for (Judgement& j : judgements) {
        MountingCheck* check = byId.value(j.judgement.value(QStringLiteral("of")).toString());
        if (check != nullptr) check->judgements.push_back(std::move(j));
    }
}

}  // namespace

LogScan scanLog(QIODevice& log, const QString& serial, const QString& part,
                const std::function<bool()>& cancelled) {
    LogScan out;
    const std::string wantedSerial = serial.toUtf8().toStdString();
    const std::string wantedPart = part.toUtf8().toStdString();
    if (bareNumber(wantedSerial).empty()) return out;  // a blank serial number names no encoder

    // The units of the serial number by their bare part number, and the order they came in.
    std::map<std::string, Unit> units;
    std::vector<std::string> order;
    struct Open {
        std::string part;
        std::size_t index;
    };
    QHash<QString, Open> openIntents;  // id -> change waiting for its outcome
    QByteArray line;
    bool tooLong = false;
    int lines = 0;
    int unreadable = 0;
    bool stopped = false;
    while (readLine(log, line, tooLong)) {
        if (cancelled && (++lines % 1024) == 0 && cancelled()) {
            stopped = true;
            break;
        }
        if (tooLong) {
            ++unreadable;
            continue;
        }
        if (blank(line)) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        const QJsonObject o = doc.object();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        const QString id = o.value(QStringLiteral("id")).toString();
        const QDateTime time =
            QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        const bool known = kind == QStringLiteral("intent") || kind == QStringLiteral("outcome") ||
                           kind == QStringLiteral("event");
        if (error.error != QJsonParseError::NoError || !doc.isObject() || !known || id.isEmpty() ||
            !time.isValid()) {
            ++unreadable;
            continue;
        }
        const QString action = o.value(QStringLiteral("action")).toString();

        if (kind == QStringLiteral("outcome")) {
            // Outcomes name no encoder: one belongs to the report when its intent does.
            const auto intent = openIntents.find(id);
            if (intent == openIntents.end()) continue;
            Change& c = units[intent->part].scan.changes[intent->index];
            c.outcome = true;
            c.result = o.value(QStringLiteral("result")).toString();
            c.reason = o.value(QStringLiteral("reason")).toString();
            c.endTime = time;
            c.after = o.value(QStringLiteral("after")).toObject();
            openIntents.erase(intent);
            continue;
        }

        const QJsonObject encoder = o.value(QStringLiteral("encoder")).toObject();
        const QString lineSerial = encoder.value(QStringLiteral("serial_number")).toString();
        const QString linePart = encoder.value(QStringLiteral("part_number")).toString();
        if (!numberMatches(rawBytes(lineSerial), wantedSerial)) continue;
        if (!wantedPart.empty() && !numberMatches(rawBytes(linePart), wantedPart)) continue;

        const std::string unitKey = bareNumber(rawBytes(linePart));
        const auto [at, added] = units.try_emplace(unitKey);
        if (added) order.push_back(unitKey);
        Unit& unit = at->second;
        LogScan& scan = unit.scan;
        if (!scan.identity || time >= unit.identityTime) {
            scan.identity = identityOf(linePart, lineSerial,
                                       encoder.value(QStringLiteral("firmware")).toString());
            unit.identityTime = time;
        }
        if (kind == QStringLiteral("event") && action == QStringLiteral("mount-check")) {
            scan.checks.push_back(MountingCheck{
                time, originOf(o), cleanCheck(o.value(QStringLiteral("check"))), id, {}});
            continue;
        }
        if (kind == QStringLiteral("event") && action == QStringLiteral("judgement")) {
            // Not a check of its own: it goes with the check it names, once all are read.
            unit.judgements.push_back(Judgement{
                time, id, originOf(o), cleanJudgement(o.value(QStringLiteral("judgement")))});
            continue;
        }
        if (kind == QStringLiteral("event") && action == QStringLiteral("commission")) {
            scan.commissions.push_back(Commission{
                time, id, originOf(o), cleanCommission(o.value(QStringLiteral("commission")))});
            continue;
        }
        Change c;
        c.time = time;
        c.id = id;
        c.action = action;
        c.event = kind == QStringLiteral("event");
        c.inputs = o.value(QStringLiteral("inputs")).toObject();
        c.before = o.value(QStringLiteral("state"));
        if (!c.before.isObject()) c.before = QJsonValue::Null;
        c.file = o.value(QStringLiteral("file")).toString();
        c.origin = originOf(o);
        if (!c.event) openIntents.insert(id, Open{unitKey, scan.changes.size()});
        scan.changes.push_back(std::move(c));
    }

    if (units.size() > 1 && wantedPart.empty()) {
        // Two encoders share the serial number: which one is meant must be said.
        for (const std::string& key : order) {
            out.parts << shownText(
                QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
        }
    } else if (!units.empty()) {
        Unit& unit = units.begin()->second;
        out = std::move(unit.scan);
        attachJudgements(out.checks, std::move(unit.judgements));
        const auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
        std::stable_sort(out.changes.begin(), out.changes.end(), byTime);
        std::stable_sort(out.checks.begin(), out.checks.end(), byTime);
        std::stable_sort(out.commissions.begin(), out.commissions.end(), byTime);
        if (!out.checks.empty()) out.check = out.checks.back();
    }
    out.unreadableLines = unreadable;
    out.cancelled = stopped;
    return out;
}

}  // namespace ts::report
