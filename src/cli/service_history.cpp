#include "cli/service_history.h"

#include <QHash>
#include <QJsonDocument>
#include <QTimeZone>
#include <algorithm>

namespace ts::cli {

namespace {

const QString kKind = QStringLiteral("kind");
const QString kIntent = QStringLiteral("intent");
const QString kOutcome = QStringLiteral("outcome");
const QString kEvent = QStringLiteral("event");

/// A line of the log as read: its object and its time, or nothing when it is no such line.
std::optional<HistoryEntry> readLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    const QString kind = object.value(kKind).toString();
    if (kind != kIntent && kind != kOutcome && kind != kEvent) return std::nullopt;
    if (object.value(QStringLiteral("id")).toString().isEmpty()) return std::nullopt;
    const QDateTime time =
        QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    HistoryEntry entry;
    entry.time = time;
    if (kind == kOutcome) {
        entry.outcome = object;
    } else {
        entry.opening = object;
    }
    return entry;
}

bool blank(const QByteArray& line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

/// A serial number as compared: without the spaces and NULs that pad the encoder's field.
QString bareSerial(QString serial) {
    const auto padding = [](QChar c) { return c == QLatin1Char(' ') || c.unicode() == 0; };
    while (!serial.isEmpty() && padding(serial.back())) serial.chop(1);
    while (!serial.isEmpty() && padding(serial.front())) serial.remove(0, 1);
    return serial;
}

QJsonObject encoderOf(const HistoryEntry& entry) {
    return entry.opening.value(QStringLiteral("encoder")).toObject();
}

/// The entry's own line: the intent or event, or the outcome that stands alone.
const QJsonObject& mainLine(const HistoryEntry& entry) {
    return entry.opening.isEmpty() ? entry.outcome : entry.opening;
}

Value textOf(const QJsonValue& v) {
    if (!v.isString()) return std::monostate{};
    return v.toString().toStdString();
}

/// A nested object as compact JSON; nothing for null, an empty object or no object.
Value jsonOf(const QJsonValue& v) {
    if (!v.isObject() || v.toObject().isEmpty()) return std::monostate{};
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

History readHistory(const QByteArray& contents) {
    History history;
    QHash<QString, std::size_t> openIntents;  // id -> entry still waiting for its outcome
    for (const QByteArray& line : contents.split('\n')) {
        if (blank(line)) continue;
        std::optional<HistoryEntry> read = readLine(line);
        if (!read) {
            ++history.unreadable;
            continue;
        }
        const QJsonObject& own = mainLine(*read);
        const QString id = own.value(QStringLiteral("id")).toString();
        const QString kind = own.value(kKind).toString();
        if (kind == kOutcome) {
            const auto intent = openIntents.find(id);
            if (intent != openIntents.end()) {
                history.entries[intent.value()].outcome = read->outcome;
                openIntents.erase(intent);
                continue;
            }
        }
        if (kind == kIntent) openIntents.insert(id, history.entries.size());
        history.entries.push_back(std::move(*read));
    }
    std::stable_sort(history.entries.begin(), history.entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
    return history;
}

bool matches(const HistoryEntry& entry, const HistoryFilter& filter) {
    if (!filter.serial.empty()) {
        const QString serial = encoderOf(entry).value(QStringLiteral("serial_number")).toString();
        if (entry.opening.isEmpty() ||
            bareSerial(serial) != bareSerial(QString::fromStdString(filter.serial))) {
            return false;
        }
    }
    if (filter.since && entry.time < *filter.since) return false;
    if (!filter.action.empty() &&
        mainLine(entry).value(QStringLiteral("action")).toString().toStdString() != filter.action) {
        return false;
    }
    return true;
}

std::optional<QDateTime> parseSince(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (s.endsWith(QLatin1Char('Z')) || s.endsWith(QLatin1Char('z'))) s.chop(1);
    constexpr qsizetype kDateLength = 10;  // 2026-12-13
    const QString datePart = s.left(kDateLength);
    const QDate date = QDate::fromString(datePart, Qt::ISODate);
    if (datePart.size() != kDateLength || !date.isValid()) return std::nullopt;
    QTime time(0, 0);
    if (s.size() > kDateLength) {
        const QChar separator = s.at(kDateLength);
        if (separator != QLatin1Char('T') && separator != QLatin1Char(' ')) return std::nullopt;
        time = QTime::fromString(s.mid(kDateLength + 1), Qt::ISODateWithMs);
        if (!time.isValid()) return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

std::vector<Column> historyColumns() {
    return {{"time", "Time"},
            {"action", "Action"},
            {"front_end", "Front end"},
            {"host", "Host"},
            {"user", "User"},
            {"port", "Port"},
            {"baud", "Baud rate", "bit/s"},
            {"part_number", "Part number"},
            {"serial_number", "Serial number"},
            {"firmware", "Firmware"},
            {"inputs", "Inputs"},
            {"before", "Before"},
            {"result", "Result"},
            {"reason", "Reason"},
            {"after", "After"},
            {"file", "File"},
            {"id", "Id"}};
}

std::vector<Value> historyValues(const HistoryEntry& entry) {
    const QJsonObject& own = mainLine(entry);
    const QJsonObject& opening = entry.opening;
    const QJsonObject encoder = encoderOf(entry);
    const auto field = [](const QJsonObject& o, const char* key) {
        return o.value(QLatin1String(key));
    };

    Value baud = std::monostate{};
    if (field(opening, "baud").isDouble()) {
        baud = static_cast<std::int64_t>(field(opening, "baud").toDouble());
    }
    Value result = textOf(field(entry.outcome, "result"));
    if (entry.outcome.isEmpty() && field(opening, "kind").toString() == kIntent) {
        result = std::string("no outcome recorded");
    }
    // A mounting check: its verdict (or how it ended, when it has none) and, unless it
    // completed, how it ended.
    Value reason = textOf(field(entry.outcome, "reason"));
    const QJsonObject check = field(opening, "check").toObject();
    if (!check.isEmpty()) {
        const QJsonValue ended = field(check, "ended");
        result = textOf(field(check, "verdict").isString() ? field(check, "verdict") : ended);
        if (ended.toString() != QLatin1String("complete")) reason = textOf(ended);
    }
    return {textOf(field(own, "time")),
            textOf(field(own, "action")),
            textOf(field(opening, "front_end")),
            textOf(field(opening, "host")),
            textOf(field(opening, "user")),
            textOf(field(opening, "port")),
            baud,
            textOf(field(encoder, "part_number")),
            textOf(field(encoder, "serial_number")),
            textOf(field(encoder, "firmware")),
            jsonOf(field(opening, "inputs")),
            jsonOf(field(opening, "state")),
            result,
            reason,
            jsonOf(field(entry.outcome, "after")),
            textOf(field(opening, "file")),
            textOf(field(own, "id"))};
}

}  // namespace ts::cli
