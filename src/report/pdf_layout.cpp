/*
 * Builds a report as a QTextDocument through PdfBuilder and pages it onto a QPdfWriter. Each
 * builder call appends a block or table at one cursor, and pairs(), grid() and plot() record their
 * span through keep(), which also takes in a heading written just before. finish() closes the
 * builder's single edit block, then walks the recorded parts in order and sets a page break before
 * each one that would cross a page end. writeDocumentPdf() prepares writer, document, builder and
 * title, runs the caller's build, calls finish(), then paints the laid-out document page by page
 * with a foot. figureRows() turns figures into label and value rows, letting harmonicWords()
 * replace the value of a harmonic component that has no figure.
 */
#include "report/pdf_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <optional>

#include "report/report_text.h"

namespace ts::report {

namespace {

// pt() scales by this: pt(72) is 300 dots and pt(2) about 8.3.
constexpr int kResolution = 300;  ///< dots per inch of the PDF's coordinates

}  // namespace

// Exact, case-sensitive match: "pass" or an empty verdict gets amber.
QColor verdictColour(const QString& verdict) {
    if (verdict == QStringLiteral("PASS")) return QColor(0x00, 0x80, 0x00);
    if (verdict == QStringLiteral("FAIL")) return QColor(0xC0, 0x00, 0x00);
    return QColor(0xC0, 0x70, 0x00);
}

PdfBuilder::PdfBuilder(QTextDocument& doc, const QLocale& locale, double width)
    : doc_(doc), cursor_(&doc), locale_(locale), width_(width) {
    body_.setFontPointSize(9.5);
    strong_ = body_;
    strong_.setFontWeight(QFont::Bold);
    quiet_ = body_;
    quiet_.setForeground(QColor(0x55, 0x55, 0x55));
    // Parented to the document, so it is deleted with it; the registered handler draws every
    // object character whose object type is kObjectType.
    plots_ = new GapPlotObject(locale_, &doc_);
    doc_.documentLayout()->registerHandler(GapPlotObject::kObjectType, plots_);
    // Laid out once, at the end, not after every insertion.
    cursor_.beginEditBlock();
}

double PdfBuilder::pt(double points) {
    return points * kResolution / 72.0;
}

// Sets the format of the block the cursor is in rather than inserting one, so no empty block comes
// before the title; `sub` then gets a 12-point paragraph of its own.
void PdfBuilder::title(const QString& text, const QString& sub) {
    QTextBlockFormat block;
    block.setBottomMargin(pt(2));
    cursor_.setBlockFormat(block);
    QTextCharFormat f = strong_;
    f.setFontPointSize(18);
    cursor_.insertText(text, f);
    paragraph(sub, 12, false);
}

void PdfBuilder::heading(const QString& text) {
    QTextBlockFormat block;
    block.setTopMargin(pt(9));
    block.setBottomMargin(pt(3));
    cursor_.insertBlock(block);
    // The start of the heading's new block; the next keep() starts its part here instead of at the
    // table or plot.
    headingAt_ = cursor_.position();
    QTextCharFormat f = strong_;
    f.setFontPointSize(12.5);
    f.setForeground(QColor(0x1F, 0x4E, 0x9A));
    cursor_.insertText(text, f);
}

void PdfBuilder::paragraph(const QString& text, double points, bool quiet, const QColor& colour) {
    QTextBlockFormat block;
    block.setBottomMargin(pt(3));
    cursor_.insertBlock(block);
    QTextCharFormat f = quiet ? quiet_ : body_;
    f.setFontPointSize(points);
    // A default, invalid colour keeps the plain format; any valid one also makes the text bold.
    if (colour.isValid()) {
        f.setForeground(colour);
        f.setFontWeight(QFont::Bold);
    }
    cursor_.insertText(text, f);
}

void PdfBuilder::verdict(const QString& label, const QString& verdict, double points) {
    QTextBlockFormat block;
    block.setTopMargin(pt(6));
    block.setBottomMargin(pt(4));
    cursor_.insertBlock(block);
    QTextCharFormat f = strong_;
    f.setFontPointSize(points);
    cursor_.insertText(label, f);
    // Label and verdict share one block and size; only the verdict takes the colour.
    f.setForeground(verdictColour(verdict));
    cursor_.insertText(verdict, f);
}

void PdfBuilder::keep(int start, QTextTable* table) {
    // A pending heading is used once: it becomes the part's start and is cleared, so a later part
    // does not reach back to it.
    const bool afterHeading = headingAt_ >= 0;
    if (afterHeading) start = headingAt_;
    headingAt_ = -1;
    parts_.push_back({start, cursor_.position(), afterHeading, table});
}

void PdfBuilder::pairs(const std::vector<std::pair<QString, QString>>& rows, bool compact) {
    // No rows: no table and no part, and a pending heading stays pending for whatever part comes
    // next.
    if (rows.empty()) return;
    const int start = cursor_.position();
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(pt(compact ? 0.4 : 1.5));
    format.setCellSpacing(0);
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 38),
                                      QTextLength(QTextLength::PercentageLength, 62)});
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // insertTable leaves cursor_ in the first cell; cells are filled through their own cursors,
    // and the move to End below puts later insertions, and this part's end, after the table.
    QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), 2, format);
    QTextCharFormat label = quiet_;
    QTextCharFormat value = body_;
    if (compact) {
        label.setFontPointSize(8.5);
        value.setFontPointSize(8.5);
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        table->cellAt(r, 0).firstCursorPosition().insertText(rows[r].first, label);
        table->cellAt(r, 1).firstCursorPosition().insertText(rows[r].second, value);
    }
    cursor_.movePosition(QTextCursor::End);
    keep(start, table);
}

void PdfBuilder::grid(const QStringList& header, const std::vector<QStringList>& rows,
                      const QList<QTextLength>& widths) {
    const int start = cursor_.position();
    QTextTableFormat format;
    format.setBorder(pt(0.4));
    format.setBorderBrush(QColor(0xBB, 0xBB, 0xBB));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(pt(2));
    format.setCellSpacing(0);
    format.setHeaderRowCount(1);
    format.setColumnWidthConstraints(widths);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // The header sets the column count: a shorter row leaves its last cells empty, a longer one
    // loses its extra entries.
    const int columns = static_cast<int>(header.size());
    // One row more for the header, which setHeaderRowCount(1) repeats on each page a
    // taller-than-page table runs over.
    QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()) + 1, columns, format);
    QTextCharFormat head = strong_;
    head.setFontPointSize(8.5);
    QTextCharFormat cell = body_;
    cell.setFontPointSize(8.5);
    for (int c = 0; c < columns; ++c) {
        table->cellAt(0, c).firstCursorPosition().insertText(header[c], head);
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < columns && c < rows[r].size(); ++c) {
            table->cellAt(r + 1, c).firstCursorPosition().insertText(rows[r][c], cell);
        }
    }
    cursor_.movePosition(QTextCursor::End);
    keep(start, table);
}

void PdfBuilder::plot(const GapCurve& curve, double heightShare) {
    QTextBlockFormat block;
    block.setTopMargin(pt(4));
    block.setBottomMargin(pt(6));
    cursor_.insertBlock(block);
    const int start = cursor_.position();
    QTextCharFormat object;
    object.setObjectType(GapPlotObject::kObjectType);
    object.setProperty(GapPlotObject::kWidthProperty, width_);
    // Height follows the width: a 2000-dot body width with heightShare 0.5 gives a 1000-dot plot.
    object.setProperty(GapPlotObject::kHeightProperty, width_ * heightShare);
    object.setProperty(GapPlotObject::kCurveProperty, plots_->add(curve));
    cursor_.insertText(QString(QChar::ObjectReplacementCharacter), object);
    keep(start);
}

void PdfBuilder::pageBreak() {
    QTextBlockFormat block;
    block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor_.insertBlock(block);
    // A heading before a forced break is not tied to the part after it.
    headingAt_ = -1;
}

void PdfBuilder::finish() {
    cursor_.endEditBlock();
    QAbstractTextDocumentLayout* layout = doc_.documentLayout();
    const double page = doc_.pageSize().height();
    // Without a page height there is nothing to page, so no part is moved.
    if (page <= 0) return;
    // In order: a part moved to the next page moves every part after it.
    for (const Part& part : parts_) {
        const QTextBlock first = doc_.findBlock(part.start);
        // A table without a heading is measured from its frame, since it has no block of its own
        // before it; otherwise from the first block's top, the heading's when there is one.
        double top = part.table != nullptr && !part.afterHeading
                         ? layout->frameBoundingRect(part.table).top()
                         : layout->blockBoundingRect(first).top();
        // The block at `end` can lie after a table, so the table frame's bottom is taken too.
        double bottom = layout->blockBoundingRect(doc_.findBlock(part.end)).bottom();
        if (part.table != nullptr)
            bottom = std::max(bottom, layout->frameBoundingRect(part.table).bottom());
        if (bottom - top >= page) continue;  // taller than a page: it runs on
        // The end of the page the part starts on: page 3000, top 4500 gives floor(1.5)+1 = 2, so
        // 6000; a bottom of 6200 crosses it and the part moves, while the half dot allows for
        // rounding.
        const double pageEnd = (std::floor(top / page) + 1) * page;
        if (bottom <= pageEnd + 0.5) continue;
        // A heading or a plain block takes the break on its first block, keeping its margins; a
        // table standing alone takes it on its own frame format.
        if (part.afterHeading || part.table == nullptr) {
            QTextCursor at(first);
            QTextBlockFormat breakBefore;
            breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            at.mergeBlockFormat(breakBefore);
        } else {
            QTextTableFormat format = part.table->format();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            part.table->setFormat(format);
        }
    }
}

bool writeDocumentPdf(QIODevice& out, const PdfOptions& options, const QString& kind,
                      const Identity& identity, const QString& creator, const QString& footTail,
                      const std::function<void(PdfBuilder&)>& build, QString& error) {
    const QString serial = shownText(identity.serialNumber);
    const QString title = kind + QStringLiteral(", s/n ") + serial;
    const QString foot = title + QStringLiteral(", ") + footTail;
    QPdfWriter writer(&out);
    writer.setResolution(kResolution);
    writer.setPageSize(
        QPageSize(options.page == PageSize::Letter ? QPageSize::Letter : QPageSize::A4));
    // Millimetres: 18 left and right, 16 at the top, 14 at the bottom.
    writer.setPageMargins(QMarginsF(18, 16, 18, 14), QPageLayout::Millimeter);
    writer.setTitle(title);
    writer.setCreator(creator);

    QPainter painter;
    // On failure the device's error text is passed on and nothing is built.
    if (!painter.begin(&writer)) {
        error = QStringLiteral("cannot start the PDF: ") + out.errorString();
        return false;
    }
    // The printable area in 300-dpi dots; 20 points, about 83 dots, are kept off its height for
    // the foot.
    const QRect page = writer.pageLayout().paintRectPixels(kResolution);
    const double footer = PdfBuilder::pt(20);
    const QSizeF body(page.width(), page.height() - footer);

    QTextDocument doc;
    // Laying out on the writer keeps the text's measurements those of the PDF.
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDocumentMargin(0);
    // A list of families: the first one present is used.
    QFont font({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(9.5);
    doc.setDefaultFont(font);
    doc.setPageSize(body);
    PdfBuilder b(doc, options.locale, body.width());
    b.title(kind, shownText(identity.partNumber) + QStringLiteral("   s/n ") + serial);
    // finish() must come before pageCount(), so that the breaks it adds are counted.
    build(b);
    b.finish();

    const int pages = doc.pageCount();
    QFont small = font;
    small.setPointSizeF(7.5);
    for (int i = 0; i < pages; ++i) {
        // Checked only before each page; the painter is ended before returning so the writer
        // stops.
        if (options.cancelled && options.cancelled()) {
            error = QStringLiteral("cancelled");
            painter.end();
            return false;
        }
        // Page one exists once the painter has begun; each later page is asked for.
        if (i > 0 && !writer.newPage()) {
            error = QStringLiteral("cannot add a page to the PDF");
            painter.end();
            return false;
        }
        painter.save();
        // Page i shows one band of the document: with a body height of 3000, page 2 shifts up 6000
        // and clips to 6000 to 9000.
        painter.translate(0, -i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * body.height(), body.width(), body.height());
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setFont(small);
        painter.setPen(QColor(0x66, 0x66, 0x66));
        // The lower 0.6 of the reserved foot, ending at the printable area's bottom; the same band
        // holds the title at the left and the page number at the right.
        const QRectF line(0, page.height() - footer * 0.6, page.width(), footer * 0.6);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom, foot);
        painter.drawText(line, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages));
    }
    // Ending the painter completes the file, so a failure here is still reported as an unwritten
    // PDF.
    if (!painter.end()) {
        error = QStringLiteral("cannot finish the PDF: ") + out.errorString();
        return false;
    }
    return true;
}

namespace {

/// A once- or twice-per-turn component that has no figure to show, in words: from too little of
/// the turn "needs more of the turn (N° read)", below its own uncertainty "none found (at most
/// U µm)". Empty for any other figure, and for a component that was found.
std::optional<QString> harmonicWords(const Figure& f, const QJsonObject& values,
                                     const QLocale& locale) {
    // Only amplitude figures; the component's object is the top-level key before the first dot, so
    // "a.amplitude_um" reads values["a"].
    const QLatin1String path(f.path);
    if (!path.endsWith(QLatin1String(".amplitude_um"))) return std::nullopt;
    const QJsonObject h =
        values.value(QString(path.left(path.indexOf(QLatin1Char('.'))))).toObject();
    // Too little of the turn wins over everything else; the degrees read come from the top level
    // of `values` and are left out when not a number.
    if (h.value(QStringLiteral("needs_more_of_turn")).toBool()) {
        QString out = QStringLiteral("needs more of the turn");
        const QJsonValue read = values.value(QStringLiteral("read_deg"));
        if (read.isDouble())
            out += QStringLiteral(" (") + figureText(read, "\u00B0", 0, locale) +
                   QStringLiteral(" read)");
        return out;
    }
    // A component with an angle was found, so it keeps its figure; both amplitude and uncertainty
    // must also be numbers for "none found".
    const bool hasAngle = f.anglePath != nullptr && valueAt(values, f.anglePath).isDouble();
    const QJsonValue uncertainty = h.value(QStringLiteral("uncertainty_um"));
    if (hasAngle || !h.value(QStringLiteral("amplitude_um")).isDouble() ||
        !uncertainty.isDouble()) {
        return std::nullopt;
    }
    // The bound shown is at least 1.0: an uncertainty of 0.4 reads "at most 1.0 µm", with the
    // locale's decimal sign.
    return QStringLiteral("none found (at most ") +
           figureText(QJsonValue(std::max(uncertainty.toDouble(), 1.0)), "\u00B5m", 1, locale) +
           QLatin1Char(')');
}

}  // namespace

std::vector<std::pair<QString, QString>> figureRows(const std::vector<Figure>& figures,
                                                    const QJsonObject& values,
                                                    const QLocale& locale) {
    std::vector<std::pair<QString, QString>> rows;
    for (const Figure& f : figures) {
        // valueAt() and figureText() give the plain value; the cases below may replace or extend
        // it.
        QString value = figureText(valueAt(values, f.path), f.unit, f.decimals, locale);
        // The revolutions figure is replaced by its own text, whatever its unit and decimals.
        if (QLatin1String(f.path) == QLatin1String("revolutions")) value = revolutionsText(values);
        if (f.anglePath != nullptr) {
            const QJsonValue angle = valueAt(values, f.anglePath);
            // An angle is added only when the log holds it as a number, with one decimal.
            if (angle.isDouble())
                value += QStringLiteral(" at ") + figureText(angle, "\u00B0", 1, locale);
        }
        // Words for an unfound component replace the whole value text.
        if (const std::optional<QString> said = harmonicWords(f, values, locale)) value = *said;
        rows.push_back({QString::fromUtf8(f.label), value});
    }
    return rows;
}

}  // namespace ts::report
