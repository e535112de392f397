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

/// Scans the service log at `path` for the encoder `serial` and `part` (scanLog()). A file
/// that does not exist is Missing (nothing was logged from this account yet); one that
/// cannot be opened or read is Failed with the system's reason.
LogFile scanLogFile(const QString& path, const QString& serial, const QString& part = {},
                    const std::function<bool()>& cancelled = {});

/// A report's header for the program `program` at `version`: now, this computer and account,
/// the note and the log's path.
Header makeHeader(const QString& program, const QString& version, const QString& note,
                  const QString& serviceLog);

/// The report of what `scan` found, with `status` when the encoder was connected (else
/// `absence` says why not), showing the check `choice` names: the latest, or the latest
/// complete one (the latest when none is complete: checkFellBack), or the check with that
/// id. Empty when `choice` names an id the encoder has no check of.
std::optional<Report> assembleReport(LogScan scan, Header header, std::optional<LiveStatus> status,
                                     CheckChoice choice = {},
                                     StatusAbsence absence = StatusAbsence::NotConnected);

/// What making a report or a certificate from a log file came to, as the front ends tell it.
enum class LogOutcome {
    Made,
    NoLog,          ///< there is no log file
    NothingLogged,  ///< the log holds nothing for the encoder (no procedure, for a certificate)
    NoSuchItem,     ///< the check or procedure asked for by its id is not the encoder's
    Ambiguous,      ///< the serial number's lines name more than one part number
    Failed,         ///< the log could not be read
    Cancelled,
};

/// What a scan came to before anything is made of it: Made when it holds the encoder and
/// `found` (what is wanted is among its lines), else why not.
LogOutcome scanOutcome(const LogFile& log, bool found);

/// What making a report from a log file came to.
struct MadeReport {
    using State = LogOutcome;
    State state = State::Made;
    QString error;
    QStringList parts;
    QString checkId;  ///< the id of NoSuchItem
    int unreadableLines = 0;
    std::optional<Report> report;
};

/// Scans the log at `path` once for the encoder (`serial`, `part`: any when empty) and
/// assembles its report (assembleReport()).
MadeReport makeReport(const QString& path, const QString& serial, const QString& part,
                      const CheckChoice& choice, Header header, std::optional<LiveStatus> status,
                      StatusAbsence absence, const std::function<bool()>& cancelled = {});

/// Why no report was made, in the words of turnscope-cli (without its name in front):
/// "the service log PATH holds nothing for s/n SN; no report was written". Empty for Made.
QString madeReportProblem(const MadeReport& made, const QString& path, const QString& serial);

/// "N lines of PATH could not be read and were skipped", as turnscope-cli says it (without
/// its name in front); empty for none.
QString unreadableLinesText(int count, const QString& path);

/// The lines turnscope-cli prints for a report written to `file`: "File:", "Check:" (the
/// check shown and why that one) and, last, "Encoder s/n:".
QString madeReportSummary(const Report& report, const QString& file);

/// Writes the report's JSON to the file at `path`, whole or not at all: through a file
/// beside it that replaces `path` only once everything is written. False with `error`
/// otherwise. (The PDF: saveReport() of report_save.h, which needs QtGui.)
bool saveJsonReport(const Report& report, const QString& path, QString& error);

/// Writes `bytes` to the file at `path`, whole or not at all (as saveJsonReport()).
bool saveWhole(const QByteArray& bytes, const QString& path, QString& error);

}  // namespace ts::report
