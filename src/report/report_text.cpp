#include "report/report_text.h"

#include <QTimeZone>

#include "protocol/identification.h"

namespace ts::report {

QString bareSerial(QString serial) {
    while (!serial.isEmpty() && (serial.back() == QLatin1Char(' ') || serial.back().unicode() == 0))
        serial.chop(1);
    return serial;
}

QString shownText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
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
        if (out.size() == kLongest) break;
    }
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    // Nothing but the replacement of what was there: no name at all.
    bool onlyFill = true;
    for (const QChar c : out) onlyFill = onlyFill && c == QLatin1Char('_');
    return onlyFill ? QStringLiteral("unknown") : out;
}

QString defaultReportFileName(const Identity& identity, QDate date, const QString& suffix) {
    return fileNamePart(identity.partNumber.trimmed()) + QLatin1Char('_') +
           fileNamePart(bareSerial(identity.serialNumber).trimmed()) + QLatin1Char('_') +
           date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + suffix;
}

QString shownTime(const QDateTime& time) {
    if (!time.isValid()) return QStringLiteral("-");
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

Identity identityOf(const QString& partNumber, const QString& serialNumber,
                    const QString& firmware) {
    Identity id;
    id.partNumber = partNumber;
    id.serialNumber = bareSerial(serialNumber);
    id.firmware = firmware;
    // The same characters the identification reads: the resolution code at 9 and 10, the
    // kind at 11.
    const std::string part = partNumber.toLatin1().toStdString();
    if (part.size() >= 10) {
        if (const auto r = protocol::resolutionForCode(part.substr(8, 2))) {
            id.resolutionBits = r->bits;
            id.countsPerRevolution = r->cpr;
        }
    }
    if (part.size() >= 11) id.multiturn = part[10] == 'M';
    return id;
}

}  // namespace ts::report
