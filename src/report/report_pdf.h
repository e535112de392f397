#pragma once

#include <QIODevice>
#include <QLocale>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "report/report.h"

namespace ts::report {

enum class PageSize { A4, Letter };

struct PdfOptions {
    PageSize page = PageSize::A4;
    /// Decimal separator of the figures; QLocale::c() writes ".".
    QLocale locale = QLocale::c();
    /// Asked between pages, when given: yes ends the writing (writePdf() is false).
    std::function<bool()> cancelled;
};

/// The page size where the user is: Letter in the countries that use it, A4 elsewhere.
PageSize pageSizeFor(const QLocale& locale);

/// Writes the report as a PDF to `out` (open for writing): the document is laid out in
/// code, never from markup, so a text of the log or the encoder is only ever text. Needs a
/// QGuiApplication (fonts); may run on any thread. False with `error` when the PDF could
/// not be written.
bool writePdf(const Report& report, QIODevice& out, const PdfOptions& options, QString& error);

class PdfBuilder;
/// The parts the report and the certificate share: the encoder's identity as label and
/// value rows; a check's key figures (air gap, runout, signal, coverage, revolutions); all
/// its figures, limits, failures, advice and notes as one table; a table of checks.
std::vector<std::pair<QString, QString>> identityRows(const Identity& identity);
std::vector<std::pair<QString, QString>> keyFigureRows(const QJsonObject& check,
                                                       const QLocale& locale);
void checkDetails(PdfBuilder& builder, const MountingCheck& check);
void checksTable(PdfBuilder& builder, const std::vector<MountingCheck>& checks);
/// A self-calibration's result (its outcome's "after") as label and value rows, the flags
/// named.
std::vector<std::pair<QString, QString>> selfCalRows(const QJsonObject& after,
                                                     const QLocale& locale);

}  // namespace ts::report
