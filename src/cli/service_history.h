#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"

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

/// Reads the lines of a service log: pairs each intent with the outcome of the same id,
/// keeps events as they are, and orders all by time (lines of the same time in file order).
History readHistory(const QByteArray& contents);

/// Which entries `history` prints; an empty field lets every entry through.
struct HistoryFilter {
    std::string serial;              ///< the encoder's serial number (spaces around ignored)
    std::optional<QDateTime> since;  ///< from this moment on
    std::string action;              ///< one of servicelog::kActionNames
};

bool matches(const HistoryEntry& entry, const HistoryFilter& filter);

/// A moment for --since: a date ("2026-12-13", its midnight) or a date and time
/// ("2026-12-13T09:46", "2026-12-13 09:46:27.5", an optional "Z"), all in UTC. Empty when
/// the text is neither.
std::optional<QDateTime> parseSince(std::string_view text);

/// time, action, front_end, host, user, port, baud, part_number, serial_number, firmware,
/// inputs, before, result, reason, after, file, id. Inputs, the state before and what was
/// read after are compact JSON; an intent without an outcome has the result
/// "no outcome recorded".
std::vector<Column> historyColumns();
std::vector<Value> historyValues(const HistoryEntry& entry);

}  // namespace ts::cli
