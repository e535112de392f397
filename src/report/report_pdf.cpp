#include "report/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cmath>
#include <memory>

#include "report/check_figures.h"
#include "report/gap_plot.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

constexpr int kResolution = 300;  ///< dots per inch of the PDF's coordinates

/// Lays the report out into a text document, one insertion of plain text at a time.
class Builder {
  public:
    Builder(QTextDocument& doc, const QLocale& locale, double width)
        : doc_(doc), cursor_(&doc), locale_(locale), width_(width) {
        body_.setFontPointSize(9.5);
        strong_ = body_;
        strong_.setFontWeight(QFont::Bold);
        quiet_ = body_;
        quiet_.setForeground(QColor(0x55, 0x55, 0x55));
        // Laid out once, at the end, not after every insertion.
        cursor_.beginEditBlock();
    }
    /// Ends the building: the document is laid out now.
    void finish() { cursor_.endEditBlock(); }

    /// Points (1/72 inch) in the document's units.
    static double pt(double points) { return points * kResolution / 72.0; }

    void title(const QString& text, const QString& sub) {
        QTextBlockFormat block;
        block.setBottomMargin(pt(2));
        cursor_.setBlockFormat(block);
        QTextCharFormat f = strong_;
        f.setFontPointSize(18);
        cursor_.insertText(text, f);
        paragraph(sub, 12, false);
    }

    /// A section's heading; returns its position, to start the section on a new page.
    int heading(const QString& text) {
        QTextBlockFormat block;
        block.setTopMargin(pt(12));
        block.setBottomMargin(pt(4));
        cursor_.insertBlock(block);
        const int at = cursor_.position();
        QTextCharFormat f = strong_;
        f.setFontPointSize(12.5);
        f.setForeground(QColor(0x1F, 0x4E, 0x9A));
        cursor_.insertText(text, f);
        return at;
    }

    /// A paragraph of its own. `text` is inserted as text, whatever it holds.
    void paragraph(const QString& text, double points = 9.5, bool quiet = false,
                   const QColor& colour = {}) {
        QTextBlockFormat block;
        block.setBottomMargin(pt(3));
        cursor_.insertBlock(block);
        QTextCharFormat f = quiet ? quiet_ : body_;
        f.setFontPointSize(points);
        if (colour.isValid()) {
            f.setForeground(colour);
            f.setFontWeight(QFont::Bold);
        }
        cursor_.insertText(text, f);
    }

    /// A table of labels and values, two columns.
    void pairs(const std::vector<std::pair<QString, QString>>& rows) {
        if (rows.empty()) return;
        QTextTableFormat format;
        format.setBorder(0);
        format.setCellPadding(pt(1.5));
        format.setCellSpacing(0);
        format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 38),
                                          QTextLength(QTextLength::PercentageLength, 62)});
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), 2, format);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            table->cellAt(r, 0).firstCursorPosition().insertText(rows[r].first, quiet_);
            table->cellAt(r, 1).firstCursorPosition().insertText(rows[r].second, body_);
        }
        cursor_.movePosition(QTextCursor::End);
    }

    /// A table with a header row that repeats on every page it runs over.
    void grid(const QStringList& header, const std::vector<QStringList>& rows,
              const QList<QTextLength>& widths) {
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
        const int columns = static_cast<int>(header.size());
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
    }

    /// The plot of a check, the width of the text and a little under half as high; returns
    /// its position.
    int plot(GapPlotObject& handler) {
        doc_.documentLayout()->registerHandler(GapPlotObject::kObjectType, &handler);
        QTextBlockFormat block;
        block.setTopMargin(pt(4));
        block.setBottomMargin(pt(6));
        cursor_.insertBlock(block);
        const int at = cursor_.position();
        QTextCharFormat object;
        object.setObjectType(GapPlotObject::kObjectType);
        object.setProperty(GapPlotObject::kWidthProperty, width_);
        object.setProperty(GapPlotObject::kHeightProperty, width_ * 0.45);
        cursor_.insertText(QString(QChar::ObjectReplacementCharacter), object);
        return at;
    }

    /// When the block at `object` runs over the end of a page, the block at `start` begins
    /// a new page: a plot is never cut in two.
    void keepOnOnePage(int start, int object) {
        const QTextBlock block = doc_.findBlock(object);
        const QRectF box = doc_.documentLayout()->blockBoundingRect(block);
        const double page = doc_.pageSize().height();
        if (page <= 0 || box.height() >= page) return;
        const double pageEnd = (std::floor(box.top() / page) + 1) * page;
        if (box.bottom() <= pageEnd) return;
        QTextCursor at(doc_.findBlock(start));
        QTextBlockFormat breakBefore;
        breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        at.mergeBlockFormat(breakBefore);
    }

    const QLocale& locale() const { return locale_; }

  private:
    QTextDocument& doc_;
    QTextCursor cursor_;
    QLocale locale_;
    double width_;
    QTextCharFormat body_;
    QTextCharFormat strong_;
    QTextCharFormat quiet_;
};

/// A note of the user's own: its line ends kept as line breaks, other control characters
/// shown.
QString noteText(const QString& note) {
    QStringList lines = note.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        line = shownText(line);
    }
    return lines.join(QChar(QChar::LineSeparator));
}

QString origin(const Origin& o) {
    QStringList parts;
    if (!o.frontEnd.isEmpty()) parts << QStringLiteral("from the ") + shownText(o.frontEnd);
    if (!o.host.isEmpty()) parts << QStringLiteral("on ") + shownText(o.host);
    if (!o.user.isEmpty()) parts << QStringLiteral("by ") + shownText(o.user);
    return parts.join(QLatin1Char(' '));
}

/// A value of a change's inputs or results as one piece of text.
QString shownValue(const QJsonValue& v) {
    if (v.isString()) return shownText(v.toString());
    if (v.isBool()) return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("-");
    if (v.isDouble()) {
        const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    const QByteArray json = v.isObject()
                                ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    return shownText(QString::fromUtf8(json));
}

QString keyValues(const QJsonObject& o) {
    QStringList out;
    for (auto it = o.begin(); it != o.end(); ++it) {
        out << shownText(it.key()) + QLatin1Char(' ') + shownValue(it.value());
    }
    return out.join(QStringLiteral(", "));
}

QString details(const Change& c) {
    QStringList out;
    if (!c.reason.isEmpty()) out << shownText(c.reason);
    if (!c.inputs.isEmpty()) out << QStringLiteral("inputs: ") + keyValues(c.inputs);
    if (!c.after.isEmpty()) out << QStringLiteral("after: ") + keyValues(c.after);
    if (!c.file.isEmpty()) out << QStringLiteral("file: ") + shownText(c.file);
    if (!c.origin.frontEnd.isEmpty() || !c.origin.host.isEmpty()) out << origin(c.origin);
    return out.join(QStringLiteral("; "));
}

std::vector<std::pair<QString, QString>> figureRows(const std::vector<Figure>& figures,
                                                    const QJsonObject& values,
                                                    const QLocale& locale) {
    std::vector<std::pair<QString, QString>> rows;
    for (const Figure& f : figures) {
        QString value = figureText(valueAt(values, f.path), f.unit, f.decimals, locale);
        if (f.anglePath != nullptr) {
            const QJsonValue angle = valueAt(values, f.anglePath);
            if (angle.isDouble())
                value += QStringLiteral(" at ") + figureText(angle, "\u00B0", 1, locale);
        }
        rows.push_back({QString::fromUtf8(f.label), value});
    }
    return rows;
}

QColor verdictColour(const QString& verdict) {
    if (verdict == QStringLiteral("PASS")) return QColor(0x00, 0x80, 0x00);
    if (verdict == QStringLiteral("FAIL")) return QColor(0xC0, 0x00, 0x00);
    return QColor(0xC0, 0x70, 0x00);
}

void identitySection(Builder& b, const Report& r) {
    const Identity& id = r.identity;
    b.heading(QStringLiteral("Encoder"));
    QString resolution = QStringLiteral("unknown");
    if (id.resolutionBits) {
        resolution = QStringLiteral("%1 bit").arg(*id.resolutionBits);
        if (id.countsPerRevolution)
            resolution +=
                QStringLiteral(" (%1 counts per revolution)").arg(*id.countsPerRevolution);
    }
    QString kind = QStringLiteral("unknown");
    if (id.multiturn)
        kind = *id.multiturn ? QStringLiteral("multiturn") : QStringLiteral("single-turn");
    b.pairs({{QStringLiteral("Part number"), shownText(id.partNumber)},
             {QStringLiteral("Serial number"), shownText(id.serialNumber)},
             {QStringLiteral("Firmware"), shownText(id.firmware)},
             {QStringLiteral("Resolution"), resolution},
             {QStringLiteral("Single- or multiturn"), kind}});
}

/// What is true when the report holds no status.
QString statusAbsenceText(StatusAbsence absence) {
    switch (absence) {
        case StatusAbsence::NotConnected:
            break;
        case StatusAbsence::NotOpened:
            return QStringLiteral(
                "The report was made from the service log alone: no port was "
                "opened, so the encoder's status is not in it.");
        case StatusAbsence::OtherEncoder:
            return QStringLiteral(
                "Another encoder was connected when the report was made: its "
                "status is not in this report.");
        case StatusAbsence::Unread:
            return QStringLiteral(
                "The encoder was connected, but its status had not been read "
                "when the report was made.");
    }
    return QStringLiteral("The encoder was not connected when the report was made.");
}

void statusSection(Builder& b, const Report& r) {
    b.heading(QStringLiteral("Status at the time of the report"));
    if (!r.status) {
        b.paragraph(statusAbsenceText(r.statusAbsence));
        return;
    }
    const QStringList flags = statusFlagCaptions(r.status->word);
    b.pairs({{r.status->persistent ? QStringLiteral("Persistent status") : QStringLiteral("Status"),
              statusWordText(r.status->word)},
             {QStringLiteral("Flags set"),
              flags.isEmpty() ? QStringLiteral("none") : flags.join(QStringLiteral(", "))},
             {QStringLiteral("Read at"), shownTime(r.status->time)}});
}

/// The section of the mounting check; `start` and `object` get the positions of its
/// heading and its plot (-1 without one).
void checkSection(Builder& b, const Report& r, std::unique_ptr<GapPlotObject>& plot, int& start,
                  int& object) {
    start = b.heading(QStringLiteral("Mounting check"));
    object = -1;
    if (!r.check) {
        b.paragraph(QStringLiteral("The service log holds no mounting check of this encoder."));
        return;
    }
    const QJsonObject& check = r.check->check;
    b.paragraph(QStringLiteral("The latest check: ") + shownTime(r.check->time) + QLatin1Char(' ') +
                    origin(r.check->origin),
                9.5, true);
    const QString verdict = verdictText(check);
    b.paragraph(QStringLiteral("Verdict: ") + verdict, 13, false, verdictColour(verdict));
    plot = std::make_unique<GapPlotObject>(gapCurve(check), b.locale());
    object = b.plot(*plot);
    // One table, so that no part of it is left alone at the foot of a page.
    std::vector<std::pair<QString, QString>> rows = figureRows(checkFigures(), check, b.locale());
    for (auto [label, value] : figureRows(checkLimits(), check, b.locale())) {
        rows.push_back({QStringLiteral("Limit: ") + label,
                        value == QStringLiteral("-") ? QStringLiteral("not set") : value});
    }
    for (const QJsonValue& f : check.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject failure = f.toObject();
        rows.push_back(
            {QStringLiteral("Failed: ") +
                 shownText(failure.value(QStringLiteral("limit")).toString()),
             shownText(failure.value(QStringLiteral("text")).toString()) + QStringLiteral(" (") +
                 rangesText(failure.value(QStringLiteral("ranges_deg"))) + QLatin1Char(')')});
    }
    rows.push_back({QStringLiteral("Angles without a reply"),
                    rangesText(check.value(QStringLiteral("missing_deg")))});
    b.pairs(rows);
}

void selfCalSection(Builder& b, const Report& r) {
    b.heading(QStringLiteral("Self-calibration"));
    const Change* c = latestSelfCalibration(r);
    if (c == nullptr) {
        b.paragraph(
            QStringLiteral("The service log holds no self-calibration result of this encoder."));
        return;
    }
    QString line = QStringLiteral("The latest self-calibration: ") + shownTime(c->time) +
                   QStringLiteral(", ") + shownText(outcomeText(*c));
    if (!c->inputs.isEmpty()) line += QStringLiteral("; ") + keyValues(c->inputs);
    b.paragraph(line, 9.5, true);
    const QJsonObject values = cleanSelfCal(c->after);
    auto rows = figureRows(selfCalFigures(), values, b.locale());
    const QStringList flags = selfCalFlagCaptions(values.value(QStringLiteral("flags")));
    for (auto& [label, value] : rows) {
        if (label == QStringLiteral("Flags"))
            value += QStringLiteral(" (") +
                     (flags.isEmpty() ? QStringLiteral("none") : flags.join(QStringLiteral(", "))) +
                     QLatin1Char(')');
    }
    b.pairs(rows);
}

void changesSection(Builder& b, const Report& r) {
    b.heading(QStringLiteral("Changes"));
    if (r.changes.empty()) {
        b.paragraph(QStringLiteral("The service log holds no change of this encoder."));
        return;
    }
    std::vector<QStringList> rows;
    for (const Change& c : r.changes) {
        rows.push_back({c.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        shownText(c.action), shownText(outcomeText(c)), details(c)});
    }
    b.grid({QStringLiteral("Time (UTC)"), QStringLiteral("Action"), QStringLiteral("Outcome"),
            QStringLiteral("Details")},
           rows,
           {QTextLength(QTextLength::PercentageLength, 22),
            QTextLength(QTextLength::PercentageLength, 13),
            QTextLength(QTextLength::PercentageLength, 21),
            QTextLength(QTextLength::PercentageLength, 44)});
}

}  // namespace

PageSize pageSizeFor(const QLocale& locale) {
    switch (locale.territory()) {
        case QLocale::UnitedStates:
        case QLocale::Canada:
        case QLocale::Mexico:
        case QLocale::Chile:
        case QLocale::Colombia:
        case QLocale::Philippines:
        case QLocale::PuertoRico:
            return PageSize::Letter;
        default:
            return PageSize::A4;
    }
}

bool writePdf(const Report& r, QIODevice& out, const PdfOptions& options, QString& error) {
    QPdfWriter writer(&out);
    writer.setResolution(kResolution);
    writer.setPageSize(
        QPageSize(options.page == PageSize::Letter ? QPageSize::Letter : QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 16, 18, 14), QPageLayout::Millimeter);
    const QString serial = shownText(r.identity.serialNumber);
    writer.setTitle(QStringLiteral("Commissioning report, s/n ") + serial);
    writer.setCreator(r.header.program + QLatin1Char(' ') + r.header.version);

    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("cannot start the PDF: ") + out.errorString();
        return false;
    }
    const QRect page = writer.pageLayout().paintRectPixels(kResolution);
    const double footer = Builder::pt(20);
    const QSizeF body(page.width(), page.height() - footer);

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDocumentMargin(0);
    QFont font({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(9.5);
    doc.setDefaultFont(font);
    doc.setPageSize(body);

    Builder b(doc, options.locale, body.width());
    const Header& h = r.header;
    b.title(QStringLiteral("Commissioning report"),
            shownText(r.identity.partNumber) + QStringLiteral("   s/n ") + serial);
    b.heading(QStringLiteral("Report"));
    std::vector<std::pair<QString, QString>> made{
        {QStringLiteral("Made with"), shownText(h.program + QLatin1Char(' ') + h.version)},
        {QStringLiteral("Date"), shownTime(h.created)},
        {QStringLiteral("Host"), shownText(h.host)},
        {QStringLiteral("User"), shownText(h.user)},
        {QStringLiteral("Service log"), shownText(h.serviceLog)}};
    if (!h.note.isEmpty()) made.push_back({QStringLiteral("Note"), noteText(h.note)});
    b.pairs(made);
    identitySection(b, r);
    statusSection(b, r);
    std::unique_ptr<GapPlotObject> plot;
    int checkStart = -1;
    int plotAt = -1;
    checkSection(b, r, plot, checkStart, plotAt);
    selfCalSection(b, r);
    changesSection(b, r);
    if (r.unreadableLines > 0) {
        b.paragraph(QStringLiteral("%1 line(s) of the service log could not be read and were "
                                   "skipped.")
                        .arg(r.unreadableLines),
                    8.5, true);
    }
    b.finish();
    if (plotAt >= 0) b.keepOnOnePage(checkStart, plotAt);

    const int pages = doc.pageCount();
    QFont small = font;
    small.setPointSizeF(7.5);
    for (int i = 0; i < pages; ++i) {
        if (options.cancelled && options.cancelled()) {
            error = QStringLiteral("cancelled");
            painter.end();
            return false;
        }
        if (i > 0 && !writer.newPage()) {
            error = QStringLiteral("cannot add a page to the PDF");
            painter.end();
            return false;
        }
        painter.save();
        painter.translate(0, -i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * body.height(), body.width(), body.height());
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setFont(small);
        painter.setPen(QColor(0x66, 0x66, 0x66));
        const QRectF line(0, page.height() - footer * 0.6, page.width(), footer * 0.6);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom,
                         QStringLiteral("Commissioning report, s/n ") + serial +
                             QStringLiteral(", ") + shownTime(h.created));
        painter.drawText(line, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages));
    }
    if (!painter.end()) {
        error = QStringLiteral("cannot finish the PDF: ") + out.errorString();
        return false;
    }
    return true;
}

}  // namespace ts::report
