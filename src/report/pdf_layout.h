#pragma once

// The layout the report and the certificate share: a QTextDocument built in code, one
// insertion of plain text at a time (never markup, so a text of the log, the encoder or the
// user is only ever text), paged onto a QPdfWriter with a foot on every page. Tables and
// plots are kept whole on a page: one that would run over the end of a page starts the
// next; only one taller than a page runs on (a grid repeating its head).

#include <QColor>
#include <QIODevice>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLength>
#include <QTextTable>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "report/check_figures.h"
#include "report/gap_plot.h"
#include "report/report_pdf.h"

namespace ts::report {

/// The colour of a verdict: green PASS, red FAIL, amber anything else.
QColor verdictColour(const QString& verdict);

class PdfBuilder {
  public:
    PdfBuilder(QTextDocument& doc, const QLocale& locale, double width);
    /// Points (1/72 inch) in the document's units.
    static double pt(double points);

    void title(const QString& text, const QString& sub);
    /// A section's heading; the heading stays with what follows it (keep()).
    void heading(const QString& text);
    /// A paragraph of its own. `text` is inserted as text, whatever it holds.
    void paragraph(const QString& text, double points = 9.5, bool quiet = false,
                   const QColor& colour = {});
    /// "Verdict: PASS", large, the verdict in its colour.
    void verdict(const QString& label, const QString& verdict, double points);
    /// A table of labels and values, two columns, kept on one page; `compact`: a smaller
    /// type and closer rows, for a summary that must fit on its page.
    void pairs(const std::vector<std::pair<QString, QString>>& rows, bool compact = false);
    /// A table with a header row, kept on one page, or repeating its head on each page it
    /// runs over when it is taller than one.
    void grid(const QStringList& header, const std::vector<QStringList>& rows,
              const QList<QTextLength>& widths);
    /// The plot of a check, the width of the text and `heightShare` of it high, kept on one
    /// page with the heading before it.
    void plot(const GapCurve& curve, double heightShare);
    /// What follows begins a new page.
    void pageBreak();
    /// Ends the building: lays the document out, then moves every part that would run over
    /// the end of a page, with the heading before it, to the next.
    void finish();

    const QLocale& locale() const { return locale_; }

  private:
    /// Notes that the document from `start` to here is one part to keep on a page; `table`,
    /// when it is one (a table has no block of its own to begin a page with).
    void keep(int start, QTextTable* table = nullptr);

    QTextDocument& doc_;
    QTextCursor cursor_;
    QLocale locale_;
    double width_;
    QTextCharFormat body_;
    QTextCharFormat strong_;
    QTextCharFormat quiet_;
    GapPlotObject* plots_ = nullptr;
    int headingAt_ = -1;  ///< the heading just written, which goes with the next part
    struct Part {
        int start;
        int end;
        bool afterHeading;
        QTextTable* table;
    };
    std::vector<Part> parts_;
};

/// Writes a PDF of the document `build` makes to `out`, after its title (`kind`, "Commissioning
/// report", over the encoder's part and serial number): the page size and locale of
/// `options`, "<kind>, s/n <serial>" in its properties and, with ", <footTail>", at the left
/// of every page's foot, "Page i of n" at its right. False with `error` when it could not be
/// written, or when options.cancelled said so between pages.
bool writeDocumentPdf(QIODevice& out, const PdfOptions& options, const QString& kind,
                      const Identity& identity, const QString& creator, const QString& footTail,
                      const std::function<void(PdfBuilder&)>& build, QString& error);

/// Figures as label and value rows: each value at its path with its unit, the angle that
/// goes with it, "-" where the log has none; the revolutions as read ("0 of 1").
std::vector<std::pair<QString, QString>> figureRows(const std::vector<Figure>& figures,
                                                    const QJsonObject& values,
                                                    const QLocale& locale);

}  // namespace ts::report
