/*
 * Turns a service log file into the report of one encoder and into the messages the command line
 * prints. makeReport scans the file once through scanLogFile and rates the scan with scanOutcome.
 * Only on Made does it hand the scan to assembleReport, which picks the check to show and moves
 * the scan's checks and changes into the Report. An id that matches no check turns the outcome
 * into NoSuchItem. madeReportProblem and unreadableLinesText word the outcome, and saveWhole
 * writes through a QSaveFile so the target is replaced only after a complete write.
 */
#include "report/report_file.h"

#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include "report/report_json.h"
#include "report/report_text.h"
#include "util/account_name.h"

namespace ts::report {

LogFile scanLogFile(const QString& path, const QString& serial, const QString& part,
                    const std::function<bool()>& cancelled) {
    LogFile out;
    QFile file(path);
    // A missing file is kept apart from one that fails to open, so scanOutcome can tell NoLog from
    // Failed.
    if (!file.exists()) {
        out.state = LogFile::State::Missing;
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.state = LogFile::State::Failed;
        out.error = file.errorString();
        return out;
    }
    out.scan = scanLog(file, serial, part, cancelled);
    // A read error during the scan marks the result Failed while the partial scan is kept;
    // scanOutcome still puts a cancellation first.
    if (file.error() != QFileDevice::NoError) {
        out.state = LogFile::State::Failed;
        out.error = file.errorString();
    }
    return out;
}

Header makeHeader(const QString& program, const QString& version, const QString& note,
                  const QString& serviceLog) {
    Header h;
    h.program = program;
    h.version = version;
    h.created = QDateTime::currentDateTimeUtc();
    h.host = QSysInfo::machineHostName();
    h.user = accountName();
    h.note = note;
    h.serviceLog = serviceLog;
    return h;
}

std::optional<Report> assembleReport(LogScan scan, Header header, std::optional<LiveStatus> status,
                                     CheckChoice choice, StatusAbsence absence) {
    Report r;
    r.header = std::move(header);
    if (scan.identity) r.identity = std::move(*scan.identity);
    r.status = status;
    r.statusAbsence = absence;
    r.checkAsked = choice;
    // `shown` points into this vector, so the chosen check must be copied into r.check before
    // scan.checks is moved away below.
    const std::vector<MountingCheck>& checks = scan.checks;
    const MountingCheck* shown = nullptr;
    switch (choice.pick) {
        case CheckChoice::Pick::Id:
            for (const MountingCheck& c : checks) {
                // There is no break: when several checks share the id, the last and latest of them
                // wins.
                if (c.id == choice.id) shown = &c;
            }
            if (shown == nullptr) return std::nullopt;
            break;
        case CheckChoice::Pick::LatestComplete:
            for (const MountingCheck& c : checks) {
                // Keeps the last complete check. For example, [complete, not complete] shows the
                // first, while [not complete, not complete] shows the second and sets
                // checkFellBack.
                if (checkComplete(c)) shown = &c;
            }
            if (shown == nullptr && !checks.empty()) {
                shown = &checks.back();
                r.checkFellBack = true;
            }
            break;
        case CheckChoice::Pick::Latest:
            if (!checks.empty()) shown = &checks.back();
            break;
    }
    if (shown != nullptr) r.check = *shown;
    r.checks = std::move(scan.checks);
    r.changes = std::move(scan.changes);
    r.unreadableLines = scan.unreadableLines;
    return r;
}

LogOutcome scanOutcome(const LogFile& log, bool found) {
    // The order sets precedence: a cancellation beats a read failure, which beats Missing, and an
    // ambiguous serial beats whether anything was found.
    if (log.scan.cancelled) return LogOutcome::Cancelled;
    if (log.state == LogFile::State::Failed) return LogOutcome::Failed;
    if (log.state == LogFile::State::Missing) return LogOutcome::NoLog;
    if (log.scan.ambiguous()) return LogOutcome::Ambiguous;
    return found ? LogOutcome::Made : LogOutcome::NothingLogged;
}

MadeReport makeReport(const QString& path, const QString& serial, const QString& part,
                      const CheckChoice& choice, Header header, std::optional<LiveStatus> status,
                      StatusAbsence absence, const std::function<bool()>& cancelled) {
    MadeReport made;
    LogFile log = scanLogFile(path, serial, part, cancelled);
    made.unreadableLines = log.scan.unreadableLines;
    made.state = scanOutcome(log, log.scan.found());
    made.error = log.error;
    made.parts = log.scan.parts;
    if (made.state == LogOutcome::Made) {
        made.report =
            assembleReport(std::move(log.scan), std::move(header), status, choice, absence);
        // assembleReport is empty only for an id that matches no check, so the outcome becomes
        // NoSuchItem and the id is kept for the message.
        if (!made.report) {
            made.state = LogOutcome::NoSuchItem;
            made.checkId = choice.id;
        }
    }
    return made;
}

QString madeReportProblem(const MadeReport& made, const QString& path, const QString& serial) {
    const QString sn = shownText(bareLogNumber(serial));
    using State = MadeReport::State;
    switch (made.state) {
        case State::Made:
            return {};
        case State::NoLog:
            return QStringLiteral(
                       "there is no service log at %1: nothing to report for s/n %2; "
                       "no report was written")
                .arg(path, sn);
        case State::NothingLogged:
            return QStringLiteral(
                       "the service log %1 holds nothing for s/n %2; no report was "
                       "written")
                .arg(path, sn);
        case State::Ambiguous:
            return QStringLiteral(
                       "the service log %1 holds encoders with s/n %2 and the part "
                       "numbers %3: --part names the one to report on; no report was "
                       "written")
                .arg(path, sn, made.parts.join(QStringLiteral(" and ")));
        case State::NoSuchItem:
            return QStringLiteral(
                       "the service log %1 holds no mounting check with the id %2 for "
                       "s/n %3; no report was written")
                .arg(path, shownText(made.checkId), sn);
        case State::Failed:
            return QStringLiteral("cannot read the service log %1: %2").arg(path, made.error);
        case State::Cancelled:
            return QStringLiteral("interrupted; no report was written");
    }
    // Reached only for a state outside the enum's listed values.
    return {};
}

QString unreadableLinesText(int count, const QString& path) {
    // Zero or negative counts give an empty text. A count of 1 gives "1 line of PATH could not be
    // read and was skipped"; 3 gives "3 lines … were skipped".
    if (count <= 0) return {};
    const bool one = count == 1;
    return QStringLiteral("%1 %2 of %3 could not be read and %4 skipped")
        .arg(count)
        .arg(one ? QStringLiteral("line") : QStringLiteral("lines"), shownText(path),
             one ? QStringLiteral("was") : QStringLiteral("were"));
}

QString madeReportSummary(const Report& report, const QString& file) {
    return QStringLiteral("File:        ") + shownText(file) + QStringLiteral("\nCheck:       ") +
           checkShownText(report) + QStringLiteral("\nEncoder s/n: ") +
           shownText(report.identity.serialNumber) + QLatin1Char('\n');
}

bool saveWhole(const QByteArray& bytes, const QString& path, QString& error) {
    QSaveFile file(path);
    // Opening, a short write or the commit failing each stop the chain; an uncommitted QSaveFile
    // drops its temporary file, so `path` keeps its old contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool saveJsonReport(const Report& report, const QString& path, QString& error) {
    return saveWhole(reportJsonBytes(report), path, error);
}

}  // namespace ts::report
