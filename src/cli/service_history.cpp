#include "cli/service_history.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QJsonDocument>
#include <QTimeZone>
#include <algorithm>
#include <limits>

#include "report/check_figures.h"
#include "session/change.h"
#include "session/encoder_identity.h"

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

/// Whether a serial number of the log (the encoder's bytes, read as Latin-1) is the one typed.
bool serialIs(const QJsonValue& serial, const std::string& typed) {
    if (!serial.isString()) return false;
    const QByteArray raw = serial.toString().toLatin1();
    return numberMatches(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())),
                         typed);
}

/// The lines of a device one at a time, without their line end, up to a number of bytes. A
/// line longer than HistoryReader::kLongestLine is skipped as it comes, never held whole.
class LineReader {
  public:
    /// `limit`: the bytes to read at most; negative: to the end.
    LineReader(QIODevice& device, qint64 limit) : device_(device), left_(limit) {}

    /// The next line; false at the end. `tooLong`: the line was skipped for its length.
    bool next(QByteArray& line, bool& tooLong) {
        tooLong = false;
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', pos_);
            if (end >= 0) {
                if (!tooLong) line = buffer_.mid(pos_, end - pos_);
                pos_ = end + 1;
                return true;
            }
            if (buffer_.size() - pos_ > HistoryReader::kLongestLine) {
                tooLong = true;  // the rest of it is dropped as it comes
                pos_ = buffer_.size();
            }
            if (!fill()) break;
        }
        if (pos_ >= buffer_.size() && !tooLong) return false;
        // The last line, without its line end (torn).
        if (!tooLong) line = buffer_.mid(pos_);
        pos_ = buffer_.size();
        return true;
    }
    /// The bytes read so far.
    qint64 consumed() const { return consumed_; }

  private:
    bool fill() {
        if (left_ == 0) return false;
        buffer_.remove(0, pos_);
        pos_ = 0;
        constexpr qint64 kChunk = 64 * 1024;
        const qint64 want = left_ < 0 ? kChunk : std::min(kChunk, left_);
        const QByteArray more = device_.read(want);
        if (more.isEmpty()) return false;
        buffer_ += more;
        consumed_ += more.size();
        if (left_ > 0) left_ -= more.size();
        return true;
    }

    QIODevice& device_;
    qint64 left_;
    qint64 consumed_ = 0;
    QByteArray buffer_;
    qsizetype pos_ = 0;
};

/// A line of the log with its kind and id, or nothing for a blank line or no line of the log.
struct Read {
    enum Kind { Blank, Unreadable, Intent, Outcome, Event } kind = Blank;
    QString id;
    HistoryEntry entry;
};

Read classify(const QByteArray& line, bool tooLong) {
    Read r;
    if (tooLong) {
        r.kind = Read::Unreadable;
        return r;
    }
    if (blank(line)) return r;
    std::optional<HistoryEntry> entry = readLine(line);
    if (!entry) {
        r.kind = Read::Unreadable;
        return r;
    }
    const QJsonObject& own = mainLine(*entry);
    r.id = own.value(QStringLiteral("id")).toString();
    const QString kind = own.value(kKind).toString();
    r.kind = kind == kIntent ? Read::Intent : kind == kOutcome ? Read::Outcome : Read::Event;
    r.entry = std::move(*entry);
    return r;
}

}  // namespace

void HistoryReader::noteEnd(std::int64_t endLine, const Key& key) {
    const auto block = static_cast<std::size_t>(endLine / kBlockLines);
    if (blockEarliest_.size() <= block) {
        blockEarliest_.resize(block + 1, Key{std::numeric_limits<std::int64_t>::max(), 0});
    }
    if (key < blockEarliest_[block]) blockEarliest_[block] = key;
}

void HistoryReader::scan(QIODevice& log) {
    scanned_ = true;
    unreadable_ = 0;
    blockEarliest_.clear();
    orphans_.clear();
    struct Waiting {
        Key key;
        bool passes = false;
    };
    QHash<QString, Waiting> waiting;  // intents still waiting for their outcome
    LineReader lines(log, -1);
    QByteArray line;
    bool tooLong = false;
    std::int64_t number = 0;
    // An intent that never gets its outcome ends on its own line.
    auto orphan = [&](const Waiting& w) {
        orphans_.push_back(w.key.line);
        if (w.passes) noteEnd(w.key.line, w.key);
    };
    while (lines.next(line, tooLong)) {
        ++number;
        Read r = classify(line, tooLong);
        if (r.kind == Read::Blank) continue;
        if (r.kind == Read::Unreadable) {
            ++unreadable_;
            continue;
        }
        const Key key{r.entry.time.toMSecsSinceEpoch(), number};
        const bool passes = matches(r.entry, filter_);
        if (r.kind == Read::Outcome) {
            const auto intent = waiting.find(r.id);
            if (intent != waiting.end()) {
                if (intent->passes) noteEnd(number, intent->key);
                waiting.erase(intent);
                continue;
            }
        }
        if (r.kind == Read::Intent) {
            // The same id again: the earlier intent is left without its outcome.
            const auto earlier = waiting.find(r.id);
            if (earlier != waiting.end()) orphan(*earlier);
            waiting.insert(r.id, Waiting{key, passes});
            continue;
        }
        if (passes) noteEnd(number, key);
    }
    for (const Waiting& w : waiting) orphan(w);
    std::sort(orphans_.begin(), orphans_.end());
    // Each block's entry then holds the earliest key of its own block and every later one.
    for (std::size_t i = blockEarliest_.size(); i-- > 1;) {
        if (blockEarliest_[i] < blockEarliest_[i - 1]) blockEarliest_[i - 1] = blockEarliest_[i];
    }
    scannedBytes_ = lines.consumed();
}

bool HistoryReader::entries(QIODevice& log, const Sink& sink) {
    struct Held {
        Key key;
        HistoryEntry entry;
    };
    // Latest on top of the heap is the wrong way round: the earliest key comes out first.
    auto later = [](const Held& a, const Held& b) { return b.key < a.key; };
    std::vector<Held> ready;
    struct Waiting {
        Key key;
        bool passes = false;
        HistoryEntry entry;  ///< only when it passes
    };
    QHash<QString, Waiting> waiting;
    std::size_t waitingHeld = 0;  ///< of them, the ones that pass (the others keep an id only)
    auto noteHeld = [&] { mostHeld_ = std::max(mostHeld_, ready.size() + waitingHeld); };
    auto hold = [&](Key key, HistoryEntry entry) {
        ready.push_back(Held{key, std::move(entry)});
        std::push_heap(ready.begin(), ready.end(), later);
        noteHeld();
    };
    // Hands on every entry held that is earlier than `before`.
    auto release = [&](const std::optional<Key>& before) {
        while (!ready.empty() && (!before || ready.front().key < *before)) {
            std::pop_heap(ready.begin(), ready.end(), later);
            const Held next = std::move(ready.back());
            ready.pop_back();
            if (!sink(next.entry)) return false;
        }
        return true;
    };
    auto isOrphan = [&](std::int64_t number) {
        return std::binary_search(orphans_.begin(), orphans_.end(), number);
    };

    if (!scanned_) unreadable_ = 0;
    LineReader lines(log, scanned_ ? scannedBytes_ : -1);
    QByteArray line;
    bool tooLong = false;
    std::int64_t number = 0;
    while (lines.next(line, tooLong)) {
        ++number;
        Read r = classify(line, tooLong);
        if (r.kind == Read::Unreadable && !scanned_) ++unreadable_;
        if (r.kind != Read::Blank && r.kind != Read::Unreadable) {
            const Key key{r.entry.time.toMSecsSinceEpoch(), number};
            const bool passes = matches(r.entry, filter_);
            bool done = false;
            if (r.kind == Read::Outcome) {
                const auto intent = waiting.find(r.id);
                if (intent != waiting.end()) {
                    if (intent->passes) {
                        --waitingHeld;
                        intent->entry.outcome = std::move(r.entry.outcome);
                        hold(intent->key, std::move(intent->entry));
                    }
                    waiting.erase(intent);
                    done = true;
                }
            } else if (r.kind == Read::Intent && !isOrphan(number)) {
                // Without a first pass, the same id again leaves the earlier intent alone.
                const auto earlier = waiting.find(r.id);
                if (earlier != waiting.end()) {
                    if (earlier->passes) {
                        --waitingHeld;
                        hold(earlier->key, std::move(earlier->entry));
                    }
                    waiting.erase(earlier);
                }
                Waiting w{key, passes, {}};
                if (passes) {
                    w.entry = std::move(r.entry);
                    ++waitingHeld;
                }
                waiting.insert(r.id, std::move(w));
                noteHeld();
                done = true;
            }
            if (!done && passes) hold(key, std::move(r.entry));
        }
        // At the end of a block: what no later line can come before goes out.
        if (scanned_ && number % kBlockLines == kBlockLines - 1) {
            const auto next = static_cast<std::size_t>(number / kBlockLines) + 1;
            if (next < blockEarliest_.size()) {
                if (!release(blockEarliest_[next])) return false;
            } else if (!release(std::nullopt)) {
                return false;
            }
        }
    }
    // What still waits for an outcome has none (the log ended, or changed since the scan).
    for (auto& w : waiting) {
        if (w.passes) hold(w.key, std::move(w.entry));
    }
    waiting.clear();
    return release(std::nullopt);
}

History readHistory(const QByteArray& contents) {
    History history;
    QByteArray copy = contents;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    HistoryReader reader{HistoryFilter{}};
    reader.scan(buffer);
    buffer.seek(0);
    reader.entries(buffer, [&](const HistoryEntry& entry) {
        history.entries.push_back(entry);
        return true;
    });
    history.unreadable = reader.unreadable();
    return history;
}

bool matches(const HistoryEntry& entry, const HistoryFilter& filter) {
    if (!filter.serial.empty()) {
        const QJsonObject previous = entry.opening.value(QStringLiteral("previous")).toObject();
        if (!serialIs(encoderOf(entry).value(QStringLiteral("serial_number")), filter.serial) &&
            !serialIs(previous.value(QStringLiteral("serial_number")), filter.serial)) {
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
    // A commissioning procedure: its verdict.
    const QJsonObject commission = field(opening, "commission").toObject();
    if (!commission.isEmpty()) result = textOf(field(commission, "verdict"));
    // A mounting check: its verdict (or how it ended, when it has none) and, unless it
    // completed, how it ended.
    Value reason = textOf(field(entry.outcome, "reason"));
    const QJsonObject check = field(opening, "check").toObject();
    if (!check.isEmpty()) {
        const QJsonValue ended = field(check, "ended");
        result = textOf(field(check, "verdict").isString() ? field(check, "verdict") : ended);
        if (ended.toString() != QLatin1String("complete")) reason = textOf(ended);
    }
    Value inputs = jsonOf(field(opening, "inputs"));
    // Another unit: the one before it.
    Value before = jsonOf(field(opening, "state")).index() != 0
                       ? jsonOf(field(opening, "state"))
                       : jsonOf(field(opening, "previous"));
    // A check judged again is no check of its own: its verdict now, in words how it came, the
    // limits it is judged by, and the check it names with what it was before.
    if (field(opening, "judgement").isObject()) {
        const QJsonObject judgement = report::cleanJudgement(field(opening, "judgement"));
        result = report::judgedVerdictText(judgement).toStdString();
        reason = report::judgementText(judgement, QLocale::c()).toStdString();
        inputs = jsonOf(QJsonObject{{QStringLiteral("limits"), field(judgement, "limits")}});
        QJsonObject was = field(judgement, "was").toObject();
        was.insert(QStringLiteral("check"), field(judgement, "of"));
        before = jsonOf(was);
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
            inputs,
            before,
            result,
            reason,
            jsonOf(field(entry.outcome, "after")),
            textOf(field(opening, "file")).index() != 0 ? textOf(field(opening, "file"))
                                                        : textOf(field(entry.outcome, "file")),
            textOf(field(own, "id"))};
}

bool historyActionNamed(std::string_view name) {
    return actionNamed(name).has_value() || name == kCommissionAction;
}

std::vector<std::string_view> historyActionNames() {
    std::vector<std::string_view> names(kActionNames.begin(), kActionNames.end());
    if (!actionNamed(kCommissionAction)) names.push_back(kCommissionAction);
    return names;
}

std::vector<Column> commissionColumns() {
    return {{"time", "Time"},
            {"part_number", "Part number"},
            {"serial_number", "Serial number"},
            {"verdict", "Verdict"},
            {"operator", "Operator"},
            {"customer", "Customer"},
            {"machine", "Machine"},
            {"axis", "Axis"},
            {"front_end", "Front end"},
            {"host", "Host"},
            {"id", "Id"}};
}

std::vector<Value> commissionValues(const HistoryEntry& entry) {
    const QJsonObject& line = mainLine(entry);
    const QJsonObject encoder = encoderOf(entry);
    const QJsonObject commission = line.value(QStringLiteral("commission")).toObject();
    const auto at = [](const QJsonObject& o, const char* key) {
        return textOf(o.value(QLatin1String(key)));
    };
    return {at(line, "time"),
            at(encoder, "part_number"),
            at(encoder, "serial_number"),
            at(commission, "verdict"),
            at(commission, "operator"),
            at(commission, "customer"),
            at(commission, "machine"),
            at(commission, "axis"),
            at(line, "front_end"),
            at(line, "host"),
            at(line, "id")};
}

}  // namespace ts::cli
