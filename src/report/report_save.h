#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

#include "report/report.h"
#include "report/report_pdf.h"

namespace ts::report {

enum class ReportFormat { Pdf, Json };

/// Writes the report to the file at `path`, whole or not at all: through a file beside it
/// that replaces `path` only once everything is written. False with `error` otherwise.
bool saveReport(const Report& report, const QString& path, ReportFormat format,
                const PdfOptions& options, QString& error);

/// Writes what `write` writes to the file at `path`, whole or not at all, as saveReport().
bool saveWholeFile(const QString& path, const std::function<bool(QIODevice&, QString&)>& write,
                   QString& error);

}  // namespace ts::report
