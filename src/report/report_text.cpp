/*
 * Turns encoder and log data into the text a report shows: bare part and serial numbers, control
 * characters escaped, file-name-safe pieces, UTC times, a check's verdict and one-line summary,
 * and an Identity read from a log line. The functions build on one another: defaultReportFileName
 * runs bareLogNumber and then fileNamePart, and checkLine combines shownTime, checkVerdictText and
 * shownText.
 */
#include "report/report_text.h"

#include <QTimeZone>

#include "protocol/identification.h"
#include "report/check_figures.h"
#include "util/encoder_number.h"

namespace ts::report {

QString bareLogNumber(const QString& logged) {
    // Goes through Latin-1 so that bareNumber sees the logged bytes, one per character.
    const std::string bare = bareNumber(logged.toLatin1().toStdString());
    return QString::fromLatin1(bare.data(), static_cast<qsizetype>(bare.size()));
}

QString shownText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only C0, DEL and C1 are escaped, so the hex always has at most two digits; for example,
        // a line feed 0x0A gives "a", then "0a" after padding, then "\x0A".
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) {
            out += QStringLiteral("\\x") + QString::number(static_cast<unsigned>(u), 16)
                                               .rightJustified(2, QLatin1Char('0'))
                                               .toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QString fileNamePart(const QString& text) {
    constexpr qsizetype kLongest = 40;
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
        out += kept ? c : QLatin1Char('_');
        // The 40-character cap counts characters before leading dots are stripped, so the result
        // can end up shorter.
        if (out.size() == kLongest) break;
    }
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    // Nothing but the replacement of what was there: no name at all.
    bool onlyFill = true;
    // An empty result also counts as all fill: "..." becomes "" and "***" becomes "___", and both
    // give "unknown".
    for (const QChar c : out) onlyFill = onlyFill && c == QLatin1Char('_');
    return onlyFill ? QStringLiteral("unknown") : out;
}

QString defaultReportFileName(const Identity& identity, QDate date, const QString& suffix) {
    return fileNamePart(bareLogNumber(identity.partNumber)) + QLatin1Char('_') +
           fileNamePart(bareLogNumber(identity.serialNumber)) + QLatin1Char('_') +
           date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + suffix;
}

QString shownTime(const QDateTime& time) {
    // An invalid time is shown as "-".
    if (!time.isValid()) return QStringLiteral("-");
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

QString checkShownText(const Report& report) {
    if (!report.check) {
        return QStringLiteral("none (the service log holds no mounting check of this encoder)");
    }
    QString why;
    switch (report.checkAsked.pick) {
        case CheckChoice::Pick::Id:
            why = QStringLiteral("the check asked for");
            break;
        case CheckChoice::Pick::Latest:
            why = QStringLiteral("the latest check");
            break;
        case CheckChoice::Pick::LatestComplete:
            // The latest complete check was asked for, but none is complete, so the latest check
            // is shown.
            why = report.checkFellBack ? QStringLiteral("the latest check: none is complete")
                                       : QStringLiteral("the latest complete check");
            break;
    }
    return shownTime(report.check->time) + QStringLiteral(", id ") + shownText(report.check->id) +
           QStringLiteral(" (") + why + QLatin1Char(')');
}

QString checkVerdictText(const MountingCheck& check) {
    const QString verdict = verdictText(check.check);
    const Judgement* judged = check.judged();
    if (judged == nullptr) return verdict;
    return verdict + QStringLiteral(", judged again: ") + judgedVerdictText(judged->judgement);
}

QString checkLine(const MountingCheck& check, const QLocale& locale) {
    const QJsonObject& c = check.check;
    const QString verdict = checkVerdictText(check);
    // The fields are separated by two spaces: "ended" with no unit and no decimals, then the
    // coverage with "%" and one decimal, in the given locale.
    return shownTime(check.time) + QStringLiteral("  ") + verdict + QStringLiteral("  ") +
           figureText(c.value(QStringLiteral("ended")), "", 0, locale) + QStringLiteral("  ") +
           figureText(c.value(QStringLiteral("coverage_pct")), "%", 1, locale) +
           QStringLiteral("  (id ") + shownText(check.id) + QLatin1Char(')');
}

Identity identityOf(const QString& partNumber, const QString& serialNumber,
                    const QString& firmware) {
    Identity id;
    id.partNumber = bareLogNumber(partNumber);
    id.serialNumber = bareLogNumber(serialNumber);
    id.firmware = firmware;
    // The same characters the identification reads: the resolution code at 9 and 10, the
    // kind at 11.
    const std::string part = partNumber.toLatin1().toStdString();
    if (part.size() >= 10) {
        // An unknown resolution code leaves the resolution fields at their defaults.
        if (const auto r = protocol::resolutionForCode(part.substr(8, 2))) {
            id.resolutionBits = r->bits;
            id.countsPerRevolution = r->cpr;
        }
    }
    // A part number shorter than 11 characters leaves multiturn at its default.
    if (part.size() >= 11) id.multiturn = part[10] == 'M';
    return id;
}

}  // namespace ts::report
