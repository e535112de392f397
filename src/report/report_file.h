#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "report/log_scan.h"
#include "report/report.h"

namespace ts::report {

/// What reading a service log file came to.
struct LogFile {
    enum class State { Read, Missing, Failed };
    State state = State::Read;
    QString error;  ///< the system's reason, when Failed
    LogScan scan;
};

/// Scans the service log at `path` for `serial` (scanLog()). A file that does not exist is
/// Missing (nothing was logged from this account yet); one that cannot be opened or read
/// is Failed with the system's reason.
LogFile scanLogFile(const QString& path, const QString& serial,
                    const std::function<bool()>& cancelled = {});

/// A report's header for the program `program` at `version`: now, this computer and account,
/// the note and the log's path.
Header makeHeader(const QString& program, const QString& version, const QString& note,
                  const QString& serviceLog);

/// The report of what `scan` found, with `status` when the encoder was connected.
Report assembleReport(LogScan scan, Header header, std::optional<LiveStatus> status);

/// Writes the report's JSON to the file at `path`, whole or not at all: through a file
/// beside it that replaces `path` only once everything is written. False with `error`
/// otherwise. (The PDF: saveReport() of report_save.h, which needs QtGui.)
bool saveJsonReport(const Report& report, const QString& path, QString& error);

/// The account this program runs as.
QString userName();

}  // namespace ts::report
