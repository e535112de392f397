/*
 * Builds service log lines as ordered JSON fields and hands them to a writer thread owned by the
 * object. Each line begins with start() (time, id, kind); intents and events add origin()'s
 * fields, and each kind adds its own. append() turns the fields into one compact JSON line.
 * appendBytes() queues it on the WriterThread and, unless Wait::No, waits up to waitLimit_ for the
 * line to be Written, Failed or still Waiting. Lines that fail after their wait ended are counted
 * by the thread and reported through lateFailures(). Every public write catches exceptions into
 * `error`, and writeOutcome() reuses the id that writeIntent() gave out.
 */
#include "session/service_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "session/service_log_thread.h"
#include "util/account_name.h"
#include "util/encoder_text.h"
#include "util/stop_signal.h"

namespace ts {

namespace {

using namespace servicelog;

/// A sequence id no other writer of the file uses: this process's id, a random number
/// drawn once per process (process ids are used again) and a count of the ids it made.
std::string newId() {
    // Drawn once per process. The static initialisation runs once even when several threads call
    // at the same time.
    static const quint32 salt = QRandomGenerator::system()->generate();
    // Atomic, so concurrent callers never get the same count.
    static std::atomic<std::uint64_t> count{0};
    char id[64];
    // For example, pid 4242, salt 0x12ab34cd and the third id give "4242-12ab34cd-3". The longest
    // possible id is about 50 characters, so 64 bytes always hold it.
    std::snprintf(id, sizeof id, "%lld-%08x-%llu",
                  static_cast<long long>(QCoreApplication::applicationPid()),
                  static_cast<unsigned>(salt), static_cast<unsigned long long>(++count));
    return id;
}

QString utf8(const std::string& text) {
    // The size is passed explicitly, so the whole string is decoded without looking for a
    // terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// One of this file's own words ("zero", "done").
QString word(std::string_view text) {
    // Latin-1 turns each byte into one character, with no UTF-8 decoding.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The same three-field shape is used for "encoder" and for an event's "previous".
QJsonObject identity(const EncoderIdentity& encoder) {
    return {{QStringLiteral("part_number"), latin1(encoder.partNumber)},
            {QStringLiteral("serial_number"), latin1(encoder.serialNumber)},
            {QStringLiteral("firmware"), latin1(encoder.firmware)}};
}

QJsonValue state(const PolledState& s) {
    // No poll yet gives null rather than zeros, so the line never claims a position of 0.
    if (!s.known) return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("position_counts"), static_cast<qint64>(s.singleTurn)},
        {QStringLiteral("multiturn"), static_cast<int>(s.multiturn)},
        {QStringLiteral("status"),
         s.statusKnown ? QJsonValue(statusWordText(s.status)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("error"), s.error}};
}

/// `fields` as one compact JSON object and a line end. Qt escapes every value (quotes,
/// backslashes, control characters), so no text can end the line or the object early; the
/// keys are this file's own names.
QByteArray lineOf(const std::vector<std::pair<QString, QJsonValue>>& fields) {
    QByteArray out("{");
    for (const auto& [key, value] : fields) {
        if (out.size() > 1) out += ',';
        out += '"' + key.toLatin1() + "\":";
        // A value alone: the one element of an array, without the brackets.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Example: the value "a\"b" serialises as ["a\"b"], and dropping the first and last byte
        // leaves "a\"b". The object {"x":1} becomes [{"x":1}] and then {"x":1}.
        out += array.mid(1, array.size() - 2);
    }
    out += "}\n";
    return out;
}

// Always false, so callers can return its result directly.
bool writeFailed(const std::string& path, const char* reason, std::string& error) {
    error = "cannot write the service log " + path + ": " + reason;
    return false;
}

}  // namespace

// Host and user are read once here. The writer's thread only starts with the first write.
ServiceLog::ServiceLog(std::string path, std::string frontEnd)
    : path_(std::move(path)),
      frontEnd_(std::move(frontEnd)),
      host_(QSysInfo::machineHostName().toStdString()),
      user_(accountName().toStdString()),
      now_([] { return QDateTime::currentDateTimeUtc(); }),
      writer_(std::make_unique<servicelog::WriterThread>(path_)) {}

// Defined here, where WriterThread is a complete type. Destroying writer_ gives queued lines up to
// half a second to reach the disk.
ServiceLog::~ServiceLog() = default;

std::string ServiceLog::defaultPath() {
    // The generic data folder plus "Turnscope" is the application data folder of a program
    // named Turnscope, for the window and turnscope-cli alike.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty path makes appendBytes() refuse every write.
    if (data.isEmpty()) return {};
    const QString file = data + QStringLiteral("/Turnscope/service-log.jsonl");
    // cleanPath() removes doubled or trailing separators before the native separators are applied.
    return QDir::toNativeSeparators(QDir::cleanPath(file)).toStdString();
}

ServiceLog::Fields ServiceLog::start(const char* kind, const std::string& id) const {
    // An empty clock from setClock() falls back to the system clock.
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTimeUtc();
    // The time is converted to UTC again, so a test clock that returns local time still gets a UTC
    // stamp.
    return {{QStringLiteral("time"), now.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("id"), utf8(id)},
            {QStringLiteral("kind"), QString::fromLatin1(kind)}};
}

ServiceLog::Fields ServiceLog::origin(const char* kind, const std::string& id, Action action,
                                      const std::string& port, std::uint32_t baud,
                                      const EncoderIdentity& encoder) const {
    Fields line = start(kind, id);
    line.insert(line.end(), {{QStringLiteral("front_end"), utf8(frontEnd_)},
                             {QStringLiteral("host"), utf8(host_)},
                             {QStringLiteral("user"), utf8(user_)},
                             {QStringLiteral("action"), word(actionName(action))},
                             {QStringLiteral("port"), utf8(port)},
                             {QStringLiteral("baud"), static_cast<qint64>(baud)},
                             {QStringLiteral("encoder"), identity(encoder)}});
    return line;
}

bool ServiceLog::append(const Fields& line, std::string& error, Wait wait) {
    const QByteArray bytes = lineOf(line);
    return appendBytes(bytes.toStdString(), error, wait);
}

bool ServiceLog::probe(std::string& error) {
    // Empty bytes make the thread make the folder and only open (create) the file, without taking
    // the lock.
    return appendBytes({}, error, Wait::Bounded);
}

bool ServiceLog::flush(std::chrono::milliseconds wait) {
    // True once the queue is empty and the thread is idle within `wait`.
    return writer_->drain(wait);
}

bool ServiceLog::lateFailures(std::string& error) {
    std::string reason;
    // Reading resets the count, so each late failure is reported once.
    const int n = writer_->unreported(reason);
    if (n == 0) return false;
    // For example, n = 3 gives "3 lines held up by the storage could not be written after all:
    // <first reason>".
    const std::string what = std::to_string(n) + (n == 1 ? " line" : " lines") +
                             " held up by the storage could not be written after all: " + reason;
    // writeFailed() returns false, so the negation returns true when there were failures.
    return !writeFailed(path_, what.c_str(), error);
}

bool ServiceLog::appendBytes(std::string bytes, std::string& error, Wait wait) {
    using servicelog::LineState;
    using servicelog::WriterThread;
    try {
        // Checked before queuing, so nothing is handed to the thread without a file name.
        if (path_.empty()) {
            error = "cannot write the service log: the system names no folder for it";
            return false;
        }
        // The thread gives up on the lock a little before the wait ends, so that a lock held
        // elsewhere is reported as such rather than as a storage that does not answer.
        const std::chrono::milliseconds lockWait =
            std::max(std::chrono::milliseconds(0), waitLimit_ - std::chrono::milliseconds(100));
        // The line is queued in every case. The thread writes lines in the order they were handed
        // over.
        const auto line = writer_->write(std::move(bytes), lockWait);
        // Only waitFor() marks a line unwatched, so a line not waited for never counts towards
        // lateFailures().
        if (wait == Wait::No) {
            error.clear();
            return true;
        }
        std::string reason;
        // When this returns Waiting, the line is marked unwatched, and its later failure is
        // counted for lateFailures().
        switch (WriterThread::waitFor(line, waitLimit_, stop_, reason)) {
            case LineState::Written:
                error.clear();
                return true;
            case LineState::Failed:
                return writeFailed(path_, reason.c_str(), error);
            case LineState::Waiting:
                break;
        }
        // Closing: the line goes when it can, and nothing is to be reported any more.
        if (stop_ != nullptr && stop_->raised()) {
            error.clear();
            return true;
        }
        // Lock contention ends 100 ms before the wait, as Failed, so reaching this point means the
        // storage itself did not answer. For example: "the storage did not answer within 1000 ms".
        const std::string waited =
            "the storage did not answer within " + std::to_string(waitLimit_.count()) + " ms";
        return writeFailed(path_, waited.c_str(), error);
    } catch (const std::exception& e) {
        return writeFailed(path_, e.what(), error);
    }
}

bool ServiceLog::writeIntent(const Intent& intent, std::string& id, std::string& error, Wait wait) {
    try {
        // `id` is set first, so the caller holds it even when building or writing the line fails.
        id = newId();
        Fields line = origin("intent", id, intent.action, intent.port, intent.baud, intent.encoder);
        line.emplace_back(QStringLiteral("inputs"), intent.inputs);
        line.emplace_back(QStringLiteral("state"), state(intent.state));
        return append(line, error, wait);
    } catch (const std::exception& e) {
        return writeFailed(path_, e.what(), error);
    }
}

bool ServiceLog::writeOutcome(const std::string& id, const Outcome& outcome, std::string& error,
                              Wait wait) {
    try {
        // An outcome carries no origin fields; readers join it to its intent through the id.
        Fields line = start("outcome", id);
        line.emplace_back(QStringLiteral("action"), word(actionName(outcome.action)));
        line.emplace_back(QStringLiteral("result"), word(resultName(outcome.result)));
        // "reason" and "file" are left out when empty, while "after" is always written.
        if (!outcome.reason.empty()) {
            line.emplace_back(QStringLiteral("reason"), utf8(outcome.reason));
        }
        line.emplace_back(QStringLiteral("after"), outcome.after);
        if (!outcome.file.empty()) line.emplace_back(QStringLiteral("file"), utf8(outcome.file));
        return append(line, error, wait);
    } catch (const std::exception& e) {
        return writeFailed(path_, e.what(), error);
    }
}

bool ServiceLog::writeEvent(const Event& event, std::string& error, Wait wait, std::string* id) {
    try {
        const std::string lineId = newId();
        // Set before the line is built, so `id` holds even when the write fails.
        if (id != nullptr) *id = lineId;
        Fields line = origin("event", lineId, event.action, event.port, event.baud, event.encoder);
        // A recording always gets "file", even an empty one; other actions get it only when it is
        // non-empty.
        if (event.action == Action::Recording || !event.file.empty()) {
            line.emplace_back(QStringLiteral("file"), utf8(event.file));
        }
        if (event.previous) {
            line.emplace_back(QStringLiteral("previous"), identity(*event.previous));
        }
        // Empty objects are left out, so an event holds only the parts that apply to it.
        if (!event.check.isEmpty()) line.emplace_back(QStringLiteral("check"), event.check);
        if (!event.commission.isEmpty()) {
            line.emplace_back(QStringLiteral("commission"), event.commission);
        }
        if (!event.judgement.isEmpty()) {
            line.emplace_back(QStringLiteral("judgement"), event.judgement);
        }
        return append(line, error, wait);
    } catch (const std::exception& e) {
        return writeFailed(path_, e.what(), error);
    }
}

}  // namespace ts
