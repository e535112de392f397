/*
 * Saves a report to a file whole or not at all. saveWholeFile opens a QSaveFile, passes it to the
 * writer callback, and commits it only if the callback succeeds. saveReport sends JSON to
 * saveJsonReport and writes PDF through saveWholeFile with writePdf. Every failure message starts
 * with "cannot write <path>: ".
 */
#include "report/report_save.h"

#include <QSaveFile>

#include "report/report_file.h"

namespace ts::report {

bool saveWholeFile(const QString& path, const std::function<bool(QIODevice&, QString&)>& write,
                   QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString why;
    if (!write(file, why)) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + why;
        // Drops what was written so far, so the file at `path` keeps its former content.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool saveReport(const Report& report, const QString& path, ReportFormat format,
                const PdfOptions& options, QString& error) {
    // JSON does not go through saveWholeFile; it has its own saver.
    if (format == ReportFormat::Json) return saveJsonReport(report, path, error);
    return saveWholeFile(
        path, [&](QIODevice& out, QString& why) { return writePdf(report, out, options, why); },
        error);
}

}  // namespace ts::report
