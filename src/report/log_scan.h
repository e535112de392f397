#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "report/report.h"

namespace ts::report {

/// What the service log holds for one encoder: one serial number and one part number.
struct LogScan {
    /// The encoder as its latest line names it; empty when no line names it.
    std::optional<Identity> identity;
    std::optional<MountingCheck> check;   ///< the latest mounting check
    std::vector<MountingCheck> checks;    ///< every mounting check, oldest first
    std::vector<Change> changes;          ///< oldest first
    std::vector<Commission> commissions;  ///< every commissioning procedure, oldest first
    int unreadableLines = 0;
    /// No part number was given and the serial number's lines name more than one: each of
    /// them, as shown (shownText() of bareNumber()), in the order first met. Nothing else
    /// is kept then: the encoder is not known.
    QStringList parts;
    /// The scan ended early on a cancellation: what it holds is not the whole log.
    bool cancelled = false;
    /// The log names the encoder in at least one line.
    bool found() const { return identity.has_value(); }
    bool ambiguous() const { return !parts.isEmpty(); }
};

/// The longest line the scan reads; a longer one is skipped and counted as unreadable.
inline constexpr qint64 kLongestLogLine = 4 * 1024 * 1024;

/// Reads a service log from `log`, line by line (never the whole file at once; a pipe is
/// read to its end), and keeps what names the encoder with the serial number `serial` and
/// the part number `part` (any part number when empty): its changes with their outcomes
/// (paired by id), its events, its mounting checks ("mount-check" events), its
/// commissioning procedures ("commission" events) and its identity. Numbers match by the
/// one rule of numberMatches(): `serial` and `part` as typed (UTF-8 in a QString), the
/// log's as the encoder's bytes; a blank serial number matches no line. A check judged again
/// ("judgement" events) stays that check, with its judgements (MountingCheck::judgements), not
/// a check of its own. Lines of the same time keep their order in the file; "latest" is the
/// last of them. `cancelled`, when
/// given, is asked every 1024 lines; when it says yes the scan ends there (`cancelled`).
LogScan scanLog(QIODevice& log, const QString& serial, const QString& part = {},
                const std::function<bool()>& cancelled = {});

}  // namespace ts::report
