#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

#include "report/report.h"

namespace ts::report {

/// What the service log holds for one serial number.
struct LogScan {
    /// The encoder as its latest line names it; empty when no line names it.
    std::optional<Identity> identity;
    std::optional<MountingCheck> check;  ///< the latest mounting check
    std::vector<Change> changes;         ///< oldest first
    int unreadableLines = 0;
    /// The log names the serial number in at least one line.
    bool found() const { return identity.has_value(); }
};

/// The longest line the scan reads; a longer one is skipped and counted as unreadable.
inline constexpr qint64 kLongestLogLine = 4 * 1024 * 1024;

/// Reads a service log from `log`, line by line (never the whole file at once), and keeps
/// what names the encoder `serial`: its changes with their outcomes (paired by id), its
/// events, its latest mounting check ("mount-check" event) and its identity. Serial numbers
/// compare without the spaces and NULs that pad them (bareSerial()); a blank one matches no
/// line. Lines of the same time keep their order in the file; "latest" is the last of them.
/// `cancelled`, when given, is asked now and then; when it says yes the scan ends early.
LogScan scanLog(QIODevice& log, const QString& serial, const std::function<bool()>& cancelled = {});

}  // namespace ts::report
