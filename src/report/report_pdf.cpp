/*
 * Lays out the commissioning report as a PDF through PdfBuilder. writePdf hands writeDocumentPdf a
 * callback that builds a summary page, then after a page break the check in detail, the latest
 * self-calibration, every change and a closing line on unreadable lines. Each section reads the
 * same Report and words values with shownText, shownTime and the figure helpers in the builder's
 * locale. When the shown check was judged again, the latest judgement gives the summary's verdict
 * while the details list every judgement.
 */
#include "report/report_pdf.h"

#include <QJsonArray>

#include "report/change_words.h"
#include "report/check_figures.h"
#include "report/pdf_layout.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

/// A note of the user's own: its line ends kept as line breaks, other control characters
/// shown.
QString noteText(const QString& note) {
    // Splitting on \n and dropping a trailing \r makes both \n and \r\n one break each: "a\r\nb"
    // gives the lines "a" and "b".
    QStringList lines = note.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        line = shownText(line);
    }
    // The separator is added after shownText has run on each line, so the breaks themselves are
    // not passed through it.
    return lines.join(QChar(QChar::LineSeparator));
}

// Only non-empty parts are joined: front end "cli" and user "u" without a host give "from the cli
// by u", and an empty origin gives an empty text.
QString origin(const Origin& o) {
    QStringList parts;
    if (!o.frontEnd.isEmpty()) parts << QStringLiteral("from the ") + shownText(o.frontEnd);
    if (!o.host.isEmpty()) parts << QStringLiteral("on ") + shownText(o.host);
    if (!o.user.isEmpty()) parts << QStringLiteral("by ") + shownText(o.user);
    return parts.join(QLatin1Char(' '));
}

/// What is true when the report holds no status.
QString statusAbsenceText(StatusAbsence absence) {
    // NotConnected breaks out to the text after the switch, which is also what any value outside
    // the listed cases gets.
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

}  // namespace

std::vector<std::pair<QString, QString>> identityRows(const Identity& id) {
    // Counts are added only when bits are known: 17 bits with 131072 counts give "17 bit (131072
    // counts per revolution)".
    QString resolution = QStringLiteral("unknown");
    if (id.resolutionBits) {
        resolution = QStringLiteral("%1 bit").arg(*id.resolutionBits);
        if (id.countsPerRevolution)
            resolution +=
                QStringLiteral(" (%1 counts per revolution)").arg(*id.countsPerRevolution);
    }
    QString kind = QStringLiteral("unknown");
    // Three states: "unknown" when the part number could not say, else multiturn or single-turn.
    if (id.multiturn)
        kind = *id.multiturn ? QStringLiteral("multiturn") : QStringLiteral("single-turn");
    return {{QStringLiteral("Part number"), shownText(id.partNumber)},
            {QStringLiteral("Serial number"), shownText(id.serialNumber)},
            {QStringLiteral("Firmware"), shownText(id.firmware)},
            {QStringLiteral("Resolution"), resolution},
            {QStringLiteral("Single- or multiturn"), kind}};
}

std::vector<std::pair<QString, QString>> keyFigureRows(const QJsonObject& check,
                                                       const QLocale& locale) {
    // The table is built once, on the first call, and reused for every report.
    static const std::vector<Figure> kKey{
        {"Smallest air gap", "gap_um.min", "\u00B5m", 1, "gap_um.min_deg"},
        {"Largest air gap", "gap_um.max", "\u00B5m", 1, "gap_um.max_deg"},
        {"Mean air gap", "gap_um.mean", "\u00B5m", 1},
        {"Runout, once per turn (closest at)", "once_per_turn.amplitude_um", "\u00B5m", 1,
         "once_per_turn.closest_deg"},
        {"Lowest signal level", "signal.min", "", 0, "signal.min_deg"},
        {"Angle coverage", "coverage_pct", "%", 1},
        {"Revolutions", "revolutions", "", 0},
    };
    return figureRows(kKey, check, locale);
}

// Gathers every row for the shown check in one list and hands it to the builder at once: figures,
// limits, the original failures, each judgement, the standing judgement's failures, advice, notes,
// then missing angles.
void checkDetails(PdfBuilder& b, const MountingCheck& shown) {
    const QJsonObject& check = shown.check;
    std::vector<std::pair<QString, QString>> rows = figureRows(checkFigures(), check, b.locale());
    // Limits follow the figures; a limit that figureRows words as "-" reads "not set".
    for (auto [label, value] : figureRows(checkLimits(), check, b.locale())) {
        rows.push_back({QStringLiteral("Limit: ") + label,
                        value == QStringLiteral("-") ? QStringLiteral("not set") : value});
    }
    // A missing or non-array value gives no rows, since toArray() then returns an empty array; the
    // same holds for advice, notes and judged failures below.
    for (const QJsonValue& f : check.value(QStringLiteral("failures")).toArray())
        rows.push_back({QStringLiteral("Failed"), failureWords(f.toObject())});
    // Judged again under other limits: each judgement, who and when, what fails under it.
    for (const Judgement& j : shown.judgements) {
        rows.push_back({QStringLiteral("Judged again"),
                        judgementText(j.judgement, b.locale()) + QStringLiteral("; ") +
                            shownTime(j.time) + QLatin1Char(' ') + origin(j.origin)});
    }
    // Failures under the check's own limits were listed above; only the standing judgement's
    // failures follow, not those of earlier judgements.
    if (const Judgement* judged = shown.judged()) {
        for (const QJsonValue& f : judged->judgement.value(QStringLiteral("failures")).toArray())
            rows.push_back({QStringLiteral("Failed as judged again"), failureWords(f.toObject())});
    }
    const QJsonObject advice = check.value(QStringLiteral("advice")).toObject();
    for (const QJsonValue& line : advice.value(QStringLiteral("lines")).toArray())
        rows.push_back({QStringLiteral("Advice"), shownText(line.toString())});
    for (const QJsonValue& note : check.value(QStringLiteral("notes")).toArray())
        rows.push_back({QStringLiteral("Note"), shownText(note.toString())});
    // This row is always added, even when the check has no missing angles.
    rows.push_back({QStringLiteral("Angles without a reply"),
                    rangesText(check.value(QStringLiteral("missing_deg")))});
    b.pairs(rows);
}

void checksTable(PdfBuilder& b, const std::vector<MountingCheck>& checks) {
    std::vector<QStringList> rows;
    std::vector<std::pair<QString, QString>> judged;
    for (const MountingCheck& c : checks) {
        // Only checks with a standing judgement get a line, keyed by the check's id as the grid
        // shows it.
        if (const Judgement* j = c.judged()) {
            judged.push_back({shownText(c.id), judgementText(j->judgement, b.locale()) +
                                                   QStringLiteral(" (") + shownTime(j->time) +
                                                   QLatin1Char(' ') + origin(j->origin) +
                                                   QLatin1Char(')')});
        }
        rows.push_back(
            {c.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), checkVerdictText(c),
             figureText(c.check.value(QStringLiteral("ended")), "", 0, b.locale()),
             figureText(c.check.value(QStringLiteral("coverage_pct")), "%", 1, b.locale()),
             revolutionsText(c.check), shownText(c.id)});
    }
    b.grid({QStringLiteral("Time (UTC)"), QStringLiteral("Verdict"), QStringLiteral("Ended"),
            QStringLiteral("Coverage"), QStringLiteral("Revolutions"), QStringLiteral("Id")},
           rows,
           {QTextLength(QTextLength::PercentageLength, 22),
            QTextLength(QTextLength::PercentageLength, 14),
            QTextLength(QTextLength::PercentageLength, 14),
            QTextLength(QTextLength::PercentageLength, 12),
            QTextLength(QTextLength::PercentageLength, 15),
            QTextLength(QTextLength::PercentageLength, 23)});
    // A check judged again stays that check: its judgement is said under the table, each
    // beside the check's id, kept on one page.
    b.pairs(judged);
}

std::vector<std::pair<QString, QString>> selfCalRows(const QJsonObject& after,
                                                     const QLocale& locale) {
    // Cleaned once, so the figures and the flag captions read the same reduced values.
    const QJsonObject values = cleanSelfCal(after);
    auto rows = figureRows(selfCalFigures(), values, locale);
    const QStringList flags = selfCalFlagCaptions(values.value(QStringLiteral("flags")));
    // Only the row captioned "Flags" gets its captions added; with no flag set it ends in "
    // (none)".
    for (auto& [label, value] : rows) {
        if (label == QStringLiteral("Flags"))
            value += QStringLiteral(" (") +
                     (flags.isEmpty() ? QStringLiteral("none") : flags.join(QStringLiteral(", "))) +
                     QLatin1Char(')');
    }
    return rows;
}

namespace {

void summaryPage(PdfBuilder& b, const Report& r) {
    const Header& h = r.header;
    if (r.check) {
        // A check judged again under other limits: the verdict that stands, and how it came.
        const Judgement* judged = r.check->judged();
        b.verdict(
            QStringLiteral("Verdict: "),
            judged != nullptr ? judgedVerdictText(judged->judgement) : verdictText(r.check->check),
            20);
        // The verdict under the check's own limits is still given, beside the judgement that
        // replaced it.
        if (judged != nullptr) {
            b.paragraph(QStringLiteral("The check ran ") + verdictText(r.check->check) +
                            QStringLiteral(" under its own limits; ") +
                            judgementText(judged->judgement, b.locale()) + QStringLiteral(" (") +
                            shownTime(judged->time) + QLatin1Char(' ') + origin(judged->origin) +
                            QLatin1Char(')'),
                        9.5);
        }
    } else {
        b.paragraph(QStringLiteral("No mounting check of this encoder is logged."), 13);
    }
    b.paragraph(QStringLiteral("Check shown: ") + checkShownText(r), 9.5, true);
    b.heading(QStringLiteral("Encoder"));
    b.pairs(identityRows(r.identity), true);
    b.heading(QStringLiteral("Report"));
    std::vector<std::pair<QString, QString>> made{
        {QStringLiteral("Made with"), shownText(h.program + QLatin1Char(' ') + h.version)},
        {QStringLiteral("Date"), shownTime(h.created)},
        {QStringLiteral("Host"), shownText(h.host)},
        {QStringLiteral("User"), shownText(h.user)},
        {QStringLiteral("Service log"), shownText(h.serviceLog)}};
    // A Note row appears only for a non-empty note.
    if (!h.note.isEmpty()) made.push_back({QStringLiteral("Note"), noteText(h.note)});
    // The encoder's status at the time of the report, or what is true without one.
    if (!r.status) {
        // Without a status, one row says why, from statusAbsence. With one, two rows give the word
        // with its read time and the flags set, "none" when there are none.
        made.push_back({QStringLiteral("Status at the time"), statusAbsenceText(r.statusAbsence)});
    } else {
        const QStringList flags = statusFlagCaptions(r.status->word);
        made.push_back(
            {r.status->persistent ? QStringLiteral("Persistent status") : QStringLiteral("Status"),
             statusWordText(r.status->word) + QStringLiteral(", read at ") +
                 shownTime(r.status->time)});
        made.push_back({QStringLiteral("Flags set"), flags.isEmpty()
                                                         ? QStringLiteral("none")
                                                         : flags.join(QStringLiteral(", "))});
    }
    b.pairs(made, true);
    b.heading(QStringLiteral("Mounting check"));
    if (r.check) {
        b.pairs(keyFigureRows(r.check->check, b.locale()), true);
        b.plot(gapCurve(r.check->check), 0.19);
    } else {
        b.paragraph(QStringLiteral("The service log holds no mounting check of this encoder."));
    }
    b.heading(QStringLiteral("Calibration and zero"));
    const Change* cal = latestSelfCalibration(r);
    // Zero needs an outcome (latestChange). Self-calibration needs a numeric counter in "after"
    // but no outcome (latestSelfCalibration), so either can be listed without the other.
    const Change* zero = latestChange(r.changes, QStringLiteral("zero"));
    b.pairs({{QStringLiteral("Latest self-calibration"),
              cal ? changeWords(*cal, r.identity, b.locale()) : QStringLiteral("none logged")},
             {QStringLiteral("Latest zero"),
              zero ? changeWords(*zero, r.identity, b.locale()) : QStringLiteral("none logged")}},
            true);
}

void checkSection(PdfBuilder& b, const Report& r) {
    b.heading(QStringLiteral("Mounting check in detail"));
    // assembleReport leaves the check empty only when the log holds no check, so the table of
    // every check would have nothing to list either.
    if (!r.check) {
        b.paragraph(QStringLiteral("The service log holds no mounting check of this encoder."));
        return;
    }
    b.paragraph(QStringLiteral("The check shown: ") + shownTime(r.check->time) +
                    QStringLiteral(", id ") + shownText(r.check->id) + QLatin1Char(' ') +
                    origin(r.check->origin),
                9.5, true);
    b.plot(gapCurve(r.check->check), 0.45);
    checkDetails(b, *r.check);
    b.heading(QStringLiteral("Every mounting check of this encoder"));
    checksTable(b, r.checks);
}

void selfCalSection(PdfBuilder& b, const Report& r) {
    b.heading(QStringLiteral("Self-calibration"));
    const Change* c = latestSelfCalibration(r);
    // The same helper as on the summary page, so both sections name the same self-calibration.
    if (c == nullptr) {
        b.paragraph(
            QStringLiteral("The service log holds no self-calibration result of this encoder."));
        return;
    }
    b.paragraph(QStringLiteral("The latest self-calibration: ") + shownTime(c->time) +
                    QStringLiteral(", ") + shownText(outcomeText(*c)),
                9.5, true);
    b.pairs(selfCalRows(c->after, b.locale()));
}

void changesSection(PdfBuilder& b, const Report& r) {
    b.heading(QStringLiteral("Changes"));
    if (r.changes.empty()) {
        b.paragraph(QStringLiteral("The service log holds no change of this encoder."));
        return;
    }
    std::vector<QStringList> rows;
    for (const Change& c : r.changes) {
        QString details = changeDetails(c, r.identity, b.locale());
        // The origin is added only when a front end or host is known; a user alone adds nothing.
        // "; " separates it only from non-empty details.
        if (!c.origin.frontEnd.isEmpty() || !c.origin.host.isEmpty())
            details += (details.isEmpty() ? QString() : QStringLiteral("; ")) + origin(c.origin);
        rows.push_back({c.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        shownText(c.action), shownText(outcomeText(c)), details});
    }
    b.grid({QStringLiteral("Time (UTC)"), QStringLiteral("Action"), QStringLiteral("Outcome"),
            QStringLiteral("Details")},
           rows,
           {QTextLength(QTextLength::PercentageLength, 22),
            QTextLength(QTextLength::PercentageLength, 14),
            QTextLength(QTextLength::PercentageLength, 21),
            QTextLength(QTextLength::PercentageLength, 43)});
}

}  // namespace

PageSize pageSizeFor(const QLocale& locale) {
    // Letter for the listed territories, A4 for every other, including a locale without a
    // territory.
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

// The callback runs inside writeDocumentPdf under the title, identity, program and creation time
// passed here; its success and error are returned unchanged.
bool writePdf(const Report& r, QIODevice& out, const PdfOptions& options, QString& error) {
    return writeDocumentPdf(
        out, options, QStringLiteral("Commissioning report"), r.identity,
        r.header.program + QLatin1Char(' ') + r.header.version, shownTime(r.header.created),
        [&](PdfBuilder& b) {
            summaryPage(b, r);
            b.pageBreak();
            checkSection(b, r);
            selfCalSection(b, r);
            changesSection(b, r);
            // The closing line appears only when lines were skipped, and it says "line(s)" instead
            // of choosing singular or plural as unreadableLinesText does.
            if (r.unreadableLines > 0) {
                b.paragraph(QStringLiteral("%1 line(s) of the service log could not be read and "
                                           "were skipped.")
                                .arg(r.unreadableLines),
                            8.5, true);
            }
        },
        error);
}

}  // namespace ts::report
