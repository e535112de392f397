#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"

class QIODevice;

namespace ts::cli {

/// One row of the service log's history: a change (its intent and, when it was written, its
/// outcome), an event, or an outcome whose intent is not in the log.
struct HistoryEntry {
    QDateTime time;       ///< of the intent, the event, or the lone outcome
    QJsonObject opening;  ///< the intent or event line; empty for a lone outcome
    QJsonObject outcome;  ///< empty when none was written
};

/// What a service log holds, oldest first.
struct History {
    std::vector<HistoryEntry> entries;
    /// Lines that are not a line of the log (torn, edited, another file's); blank lines are
    /// not counted.
    int unreadable = 0;
};

/// Which entries `history` prints; an empty field lets every entry through.
struct HistoryFilter {
    /// The encoder's serial number, as messages show it (the padding of its field does not
    /// count); another unit's line matches the unit found and the one before.
    std::string serial;
    std::optional<QDateTime> since;  ///< from this moment on
    std::string action;              ///< one of servicelog::kActionNames
};

bool matches(const HistoryEntry& entry, const HistoryFilter& filter);

/// Reads a service log as a stream: each intent is paired with the outcome of the same id,
/// events and outcomes without an intent stand alone, and the entries that pass the filter
/// come out ordered by time (entries of the same time in the order of their first line), as
/// they are read. Memory stays small whatever the log's size: lines are filtered as they are
/// read, and only the intents still waiting for their outcome and the entries read ahead of
/// an earlier one are held.
///
/// On a file (a device that can seek) it reads twice: scan() goes through the lines once,
/// keeping for each block of lines only the earliest time of the entries that end there and
/// the lines of intents that never get an outcome; entries() then reads the same bytes again
/// and hands each entry on as soon as no later line can hold an earlier one. Lines appended
/// by another program between the two passes are left for the next reading. On a device that
/// cannot seek (a pipe) entries() alone reads it, holding every entry until its end.
class HistoryReader {
  public:
    /// Receives each entry in order; false stops the reading (the output was closed).
    using Sink = std::function<bool(const HistoryEntry&)>;

    explicit HistoryReader(HistoryFilter filter) : filter_(std::move(filter)) {}

    /// The first pass, from the device's present position to its end.
    void scan(QIODevice& log);
    /// The second pass (or the only one), from the device's present position: as many bytes
    /// as scan() read, or to the end without a scan(). False when `sink` stopped it.
    bool entries(QIODevice& log, const Sink& sink);

    /// Lines that are no line of the log, counted by scan() (or by entries() without one).
    int unreadable() const { return unreadable_; }
    /// The most entries held at once by entries(): intents waiting for their outcome and
    /// entries waiting for an earlier one, of those that pass the filter (the others leave
    /// their id alone while they wait).
    std::size_t mostHeld() const { return mostHeld_; }

    /// Lines per block of the first pass.
    static constexpr std::int64_t kBlockLines = 1024;
    /// A line longer than this is no line of the log: skipped without being held.
    static constexpr qsizetype kLongestLine = 1 << 20;

  private:
    /// Where an entry stands in the output: its time, then the number of its first line.
    struct Key {
        std::int64_t ms = 0;
        std::int64_t line = 0;
        bool operator<(const Key& other) const {
            return ms != other.ms ? ms < other.ms : line < other.line;
        }
    };
    void noteEnd(std::int64_t endLine, const Key& key);

    HistoryFilter filter_;
    bool scanned_ = false;
    qint64 scannedBytes_ = 0;
    int unreadable_ = 0;
    std::size_t mostHeld_ = 0;
    /// The earliest key of the passing entries that end in each block of lines.
    std::vector<Key> blockEarliest_;
    /// Lines of intents that get no outcome: they end on their own line.
    std::vector<std::int64_t> orphans_;
};

/// The whole of a service log at once (a small one: it is all held), oldest first.
History readHistory(const QByteArray& contents);

/// A moment for --since: a date ("2026-12-13", its midnight) or a date and time
/// ("2026-12-13T09:46", "2026-12-13 09:46:27.5", an optional "Z"), all in UTC. Empty when
/// the text is neither.
std::optional<QDateTime> parseSince(std::string_view text);

/// time, action, front_end, host, user, port, baud, part_number, serial_number, firmware,
/// inputs, before, result, reason, after, file, id. Inputs, the state before (or, for another
/// unit, the unit before) and what was read after are compact JSON; an intent without an
/// outcome has the result "no outcome recorded". A check judged again (action "judgement"):
/// its verdict now as the result, "judged again under gap min 100 µm (was 190): PASS" as the
/// reason, the limits it is judged by as the inputs, and the check it names ("check": its id)
/// with its verdict and limits before.
std::vector<Column> historyColumns();
std::vector<Value> historyValues(const HistoryEntry& entry);

/// The action of a commissioning procedure's line ("commission" event): one line per
/// procedure, written when it has ended.
inline constexpr std::string_view kCommissionAction = "commission";
/// Whether `history --action` takes `name`: a change's or an event's action, or
/// kCommissionAction. Every such name, for the message that lists them.
bool historyActionNamed(std::string_view name);
std::vector<std::string_view> historyActionNames();

/// `history --action commission`: one row per procedure, for a shift's yield: time,
/// part_number, serial_number, verdict, operator, customer, machine, axis, front_end, host,
/// id. The numbers as the encoder sent them (Latin-1 read), the texts as the user typed them.
std::vector<Column> commissionColumns();
std::vector<Value> commissionValues(const HistoryEntry& entry);

}  // namespace ts::cli
