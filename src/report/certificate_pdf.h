#pragma once

#include <QIODevice>
#include <QString>

#include "report/certificate.h"
#include "report/report_pdf.h"
#include "report/report_save.h"

namespace ts::report {

/// Writes the certificate as a PDF to `out` (open for writing): page 1 the summary (the
/// overall verdict large and coloured, the encoder, customer, machine, axis, operator and
/// date, the steps with their results, the final check's key figures with a small plot,
/// the calibration's result, the zero, and a sign-off block), then the details (every
/// attempt of the mounting check, the final one with its full plot and figures, the
/// calibration, the changes in words, the procedure's limits). Laid out in code, so every
/// text is text. Needs a QGuiApplication; may run on any thread.
bool writeCertificatePdf(const Certificate& certificate, QIODevice& out, const PdfOptions& options,
                         QString& error);

/// Writes the certificate to the file at `path` as PDF or JSON, whole or not at all.
bool saveCertificate(const Certificate& certificate, const QString& path, ReportFormat format,
                     const PdfOptions& options, QString& error);

}  // namespace ts::report
