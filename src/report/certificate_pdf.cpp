/*
 * Lays out a commissioning certificate as a PDF in two parts. summary() fills the opening page
 * and, after a page break, details() fills the rest, both writing through the PdfBuilder that
 * writeDocumentPdf passes to the lambda. Both read the same Certificate: its typed texts, its
 * steps with their attempts and changes, its final check and the procedure's commission object.
 * saveCertificate chooses JSON or PDF by format. For PDF it hands writeCertificatePdf to
 * saveWholeFile as the writer of the device that saveWholeFile opens.
 */
#include "report/certificate_pdf.h"

#include <QJsonArray>

#include "report/change_words.h"
#include "report/check_figures.h"
#include "report/pdf_layout.h"
#include "report/report_text.h"

namespace ts::report {

namespace {

/// A text the user typed, shown; "-" when none.
QString typedText(const Certificate& c, const char* key) {
    // An empty typed text shows as a dash rather than as an empty cell, so a row never looks cut
    // off.
    const QString text = c.typed(key);
    return text.isEmpty() ? QStringLiteral("-") : shownText(text);
}

/// A step's result with why, when there is a why: "skipped: no self-calibration asked for".
QString stepResult(const CertificateStep& s) {
    QString text = shownText(s.result);
    if (!s.reason.isEmpty()) text += QStringLiteral(": ") + shownText(s.reason);
    // The attempt count is added only from two attempts up, so a step with one attempt reads like
    // "done: reason" and a step with three reads like "done: reason (3 attempts)".
    if (s.attempts.size() > 1) text += QStringLiteral(" (%1 attempts)").arg(s.attempts.size());
    return text;
}

/// The change of a step in words, or its result when it logged none.
QString stepChange(const Certificate& c, const char* name, const QLocale& locale) {
    // There are three cases, tried in order: a step the certificate lacks, a step with a logged
    // change (put in words by changeWords, which takes the identity for the degrees), and
    // otherwise the step's result as stepResult gives it.
    const CertificateStep* s = c.step(QLatin1String(name));
    if (s == nullptr) return QStringLiteral("not part of this procedure");
    if (s->change) return changeWords(*s->change, c.identity, locale);
    return stepResult(*s);
}

// Writes the summary from top to bottom: the verdict, the typed people and place, the encoder,
// each step's result, the final check's figures with a small plot, calibration and zero, and a
// blank sign-off block.
void summary(PdfBuilder& b, const Certificate& c) {
    b.verdict(QStringLiteral("Verdict: "), shownText(c.verdict()), 24);
    // The date comes from the commission's "started" text when it parses as an ISO date with
    // milliseconds. Otherwise, for example when the key is absent or malformed, the procedure's
    // logged time is shown instead.
    const QString started = c.procedure.commission.value(QStringLiteral("started")).toString();
    const QDateTime when = QDateTime::fromString(started, Qt::ISODateWithMs);
    std::vector<std::pair<QString, QString>> who{
        {QStringLiteral("Customer"), typedText(c, "customer")},
        {QStringLiteral("Machine"), typedText(c, "machine")},
        {QStringLiteral("Axis"), typedText(c, "axis")},
        {QStringLiteral("Operator"), typedText(c, "operator")},
        {QStringLiteral("Date"), shownTime(when.isValid() ? when : c.procedure.time)}};
    // The note row is added only when a note was typed, while the other rows always show, with "-"
    // when empty.
    if (!c.typed("note").isEmpty()) who.push_back({QStringLiteral("Note"), typedText(c, "note")});
    b.pairs(who, true);
    b.heading(QStringLiteral("Encoder"));
    std::vector<std::pair<QString, QString>> identity = identityRows(c.identity);
    // pop_back needs identityRows to return at least one row.
    identity.pop_back();  // single- or multiturn: in the details of the part number
    b.pairs(identity, true);
    b.heading(QStringLiteral("Steps"));
    std::vector<std::pair<QString, QString>> steps;
    // Every step gets a row, in the certificate's order, whether or not it has attempts.
    for (const CertificateStep& s : c.steps) steps.push_back({stepTitle(s.step), stepResult(s)});
    b.pairs(steps, true);
    b.heading(QStringLiteral("Final check"));
    if (const MountingCheck* check = c.finalCheck()) {
        b.pairs(keyFigureRows(check->check, b.locale()), true);
        // The plot gets 0.2 here against 0.45 in the details, which keeps this one the smaller of
        // the two.
        b.plot(gapCurve(check->check), 0.2);
    } else {
        b.paragraph(QStringLiteral("The service log holds no check of this procedure."));
    }
    b.heading(QStringLiteral("Calibration and zero"));
    // Both rows show even when the certificate lacks the step; stepChange then writes "not part of
    // this procedure".
    b.pairs({{QStringLiteral("Self-calibration"), stepChange(c, "selfcal", b.locale())},
             {QStringLiteral("Zero"), stepChange(c, "zero", b.locale())}},
            true);
    b.heading(QStringLiteral("Sign-off"));
    // Runs of 24, 14 and 24 underscores make blank lines to write the name, date and signature on
    // by hand.
    b.paragraph(QStringLiteral("Name: %1    Date: %2    Signature: %3")
                    .arg(QString(24, QLatin1Char('_')), QString(14, QLatin1Char('_')),
                         QString(24, QLatin1Char('_'))),
                9.5);
}

// Writes the pages after the summary: each step's attempts, the final check in full, the
// calibration figures, every change in words, and the procedure's settings and limits together
// with how the certificate was made.
void details(PdfBuilder& b, const Certificate& c) {
    for (const CertificateStep& s : c.steps) {
        // A step without attempts gets no heading at all here.
        if (s.attempts.empty()) continue;
        b.heading(stepTitle(s.step) + QStringLiteral(": every attempt"));
        std::vector<MountingCheck> logged;
        QStringList missing;
        // An attempt whose check was found in the log goes into the table. One without a check
        // keeps only its id, which is listed under the table so that no attempt goes unmentioned.
        for (const CertificateAttempt& a : s.attempts) {
            if (a.check) {
                logged.push_back(*a.check);
            } else {
                missing << shownText(a.id);
            }
        }
        // Both the table and the list can show for one step when some of its attempts were found
        // and some were not.
        if (!logged.empty()) checksTable(b, logged);
        if (!missing.isEmpty())
            b.paragraph(
                QStringLiteral("Not in the service log: ") + missing.join(QStringLiteral(", ")),
                9.5, true);
    }
    b.heading(QStringLiteral("The final check in detail"));
    if (const MountingCheck* check = c.finalCheck()) {
        b.paragraph(shownTime(check->time) + QStringLiteral(", id ") + shownText(check->id), 9.5,
                    true);
        b.plot(gapCurve(check->check), 0.45);
        checkDetails(b, *check);
    } else {
        b.paragraph(QStringLiteral("The service log holds no check of this procedure."));
    }
    b.heading(QStringLiteral("Calibration"));
    const CertificateStep* cal = c.step(QStringLiteral("selfcal"));
    // The calibration figures need a selfcal step that has a change with an outcome. Otherwise the
    // step's result is shown, or a note that the procedure had no such step.
    if (cal != nullptr && cal->change && cal->change->outcome) {
        b.pairs(selfCalRows(cal->change->after, b.locale()));
    } else {
        b.paragraph(cal != nullptr ? stepResult(*cal)
                                   : QStringLiteral("Not part of this procedure."));
    }
    b.heading(QStringLiteral("Changes"));
    std::vector<std::pair<QString, QString>> changes;
    for (const CertificateStep& s : c.steps) {
        // A step with a logged change is put in words. A step that names a change id the log lacks
        // still gets a row, and a step with neither adds nothing.
        if (s.change) {
            changes.push_back({stepTitle(s.step), changeWords(*s.change, c.identity, b.locale())});
        } else if (!s.changeId.isEmpty()) {
            changes.push_back({stepTitle(s.step), QStringLiteral("not in the service log")});
        }
    }
    // The page says no change was made only when no step has either a change or a change id.
    if (changes.empty()) {
        b.paragraph(QStringLiteral("The procedure made no change to the encoder."));
    } else {
        b.pairs(changes);
    }
    b.heading(QStringLiteral("Procedure"));
    const QJsonObject& p = c.procedure.commission;
    // A profile that is not a text, such as null or absent, shows as "none".
    const QJsonValue profile = p.value(QStringLiteral("profile"));
    std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("Procedure"), shownText(c.procedure.id)},
        {QStringLiteral("Logged"), shownTime(c.procedure.time)},
        {QStringLiteral("Profile"),
         profile.isString() ? shownText(profile.toString()) : QStringLiteral("none")}};
    // These are the commission's limits by dotted path, plus the zero position at the top level of
    // the commission object p.
    static const std::vector<Figure> kLimits{
        {"Air gap at least", "limits.gap_min_um", "\u00B5m", 1},
        {"Air gap at most", "limits.gap_max_um", "\u00B5m", 1},
        {"Air gap variation at most", "limits.gap_variation_max_um", "\u00B5m", 1},
        {"Signal level at least", "limits.signal_min", "", 0},
        {"Nominal air gap", "limits.gap_nominal_um", "\u00B5m", 1},
        {"Zero position", "zero_position_counts", "counts", 0}};
    for (auto [label, value] : figureRows(kLimits, p, b.locale()))
        rows.push_back({label, value == QStringLiteral("-") ? QStringLiteral("not set") : value});
    const Header& h = c.header;
    rows.push_back({QStringLiteral("Certificate made with"),
                    shownText(h.program + QLatin1Char(' ') + h.version)});
    rows.push_back({QStringLiteral("Certificate made"), shownTime(h.created)});
    b.pairs(rows);
    // The count of skipped log lines is printed only when there was at least one.
    if (c.unreadableLines > 0) {
        b.paragraph(QStringLiteral("%1 line(s) of the service log could not be read and were "
                                   "skipped.")
                        .arg(c.unreadableLines),
                    8.5, true);
    }
}

}  // namespace

// The title, identity, program with version, and procedure id go to writeDocumentPdf. The lambda
// then lays out the body, with the page break making the details start on a new page.
bool writeCertificatePdf(const Certificate& c, QIODevice& out, const PdfOptions& options,
                         QString& error) {
    return writeDocumentPdf(
        out, options, QStringLiteral("Commissioning certificate"), c.identity,
        c.header.program + QLatin1Char(' ') + c.header.version, shownText(c.procedure.id),
        [&](PdfBuilder& b) {
            summary(b, c);
            b.pageBreak();
            details(b, c);
        },
        error);
}

bool saveCertificate(const Certificate& certificate, const QString& path, ReportFormat format,
                     const PdfOptions& options, QString& error) {
    // JSON goes straight to saveCertificateJson. Every other format is written as PDF through
    // saveWholeFile, and the lambda forwards the device and error text that saveWholeFile gives
    // it.
    if (format == ReportFormat::Json) return saveCertificateJson(certificate, path, error);
    return saveWholeFile(
        path,
        [&](QIODevice& out, QString& why) {
            return writeCertificatePdf(certificate, out, options, why);
        },
        error);
}

}  // namespace ts::report
