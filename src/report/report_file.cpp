#include "report/report_file.h"

#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include "report/report_json.h"
#include "util/account_name.h"

namespace ts::report {

LogFile scanLogFile(const QString& path, const QString& serial,
                    const std::function<bool()>& cancelled) {
    LogFile out;
    QFile file(path);
    if (!file.exists()) {
        out.state = LogFile::State::Missing;
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.state = LogFile::State::Failed;
        out.error = file.errorString();
        return out;
    }
    out.scan = scanLog(file, serial, cancelled);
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

Report assembleReport(LogScan scan, Header header, std::optional<LiveStatus> status) {
    Report r;
    r.header = std::move(header);
    if (scan.identity) r.identity = std::move(*scan.identity);
    r.status = status;
    r.check = std::move(scan.check);
    r.changes = std::move(scan.changes);
    r.unreadableLines = scan.unreadableLines;
    return r;
}

bool saveJsonReport(const Report& report, const QString& path, QString& error) {
    QSaveFile file(path);
    const QByteArray json = reportJsonBytes(report);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

}  // namespace ts::report
