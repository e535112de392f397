#include "report/log_scan.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "report/check_figures.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

/// Reads one line of at most kLongestLogLine bytes; a longer one is read to its end and
/// given back empty with `tooLong` set. False at the end of the input.
bool readLine(QIODevice& in, QByteArray& line, bool& tooLong) {
    tooLong = false;
    if (in.atEnd()) return false;
    line = in.readLine(kLongestLogLine + 1);
    if (line.isEmpty() && in.atEnd()) return false;
    if (line.endsWith('\n') || in.atEnd()) return true;
    // The line goes on: skip the rest of it, a block at a time.
    tooLong = true;
    line.clear();
    while (!in.atEnd()) {
        const QByteArray rest = in.readLine(64 * 1024);
        if (rest.isEmpty() || rest.endsWith('\n')) break;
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

}  // namespace

LogScan scanLog(QIODevice& log, const QString& serial, const std::function<bool()>& cancelled) {
    LogScan scan;
    const QString wanted = bareSerial(serial);
    if (wanted.isEmpty()) return scan;  // a blank serial number names no encoder

    QHash<QString, std::size_t> openIntents;  // id -> change waiting for its outcome
    QDateTime identityTime;
    QByteArray line;
    bool tooLong = false;
    int lines = 0;
    while (readLine(log, line, tooLong)) {
        if (cancelled && (++lines % 1024) == 0 && cancelled()) break;
        if (tooLong) {
            ++scan.unreadableLines;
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
            ++scan.unreadableLines;
            continue;
        }
        const QString action = o.value(QStringLiteral("action")).toString();

        if (kind == QStringLiteral("outcome")) {
            // Outcomes name no encoder: one belongs to the report when its intent does.
            const auto intent = openIntents.find(id);
            if (intent == openIntents.end()) continue;
            Change& c = scan.changes[intent.value()];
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
        if (bareSerial(lineSerial) != wanted) continue;

        if (!scan.identity || time >= identityTime) {
            scan.identity =
                identityOf(encoder.value(QStringLiteral("part_number")).toString(), lineSerial,
                           encoder.value(QStringLiteral("firmware")).toString());
            identityTime = time;
        }
        if (kind == QStringLiteral("event") && action == QStringLiteral("mount-check")) {
            if (!scan.check || time >= scan.check->time) {
                scan.check =
                    MountingCheck{time, originOf(o), cleanCheck(o.value(QStringLiteral("check")))};
            }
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
        if (!c.event) openIntents.insert(id, scan.changes.size());
        scan.changes.push_back(std::move(c));
    }
    std::stable_sort(scan.changes.begin(), scan.changes.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    return scan;
}

}  // namespace ts::report
