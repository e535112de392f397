#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

#include "report/report.h"
#include "util/encoder_text.h"

namespace ts::report {

/// A part or serial number of the log (the encoder's bytes, read as Latin-1) without the
/// spaces and NULs that pad its field, by the one rule of bareNumber().
QString bareLogNumber(const QString& logged);

/// Text from an encoder or a log as a report shows it: every control character (C0, DEL,
/// C1) written as \xNN, so that none can break a line, a table or a terminal, and the bytes
/// stay readable. The text is never read as markup by the report's writers.
QString shownText(const QString& text);

/// `text` as a piece of a file name that every system takes: letters, digits, '-' and '.'
/// kept (ASCII only), everything else '_'; no leading dot; at most 40 characters; "unknown"
/// when nothing is left.
QString fileNamePart(const QString& text);

/// "<part>_<serial>_<yyyy-MM-dd>.pdf" (or .json), each part made safe with fileNamePart().
QString defaultReportFileName(const Identity& identity, QDate date, const QString& suffix);

/// A moment as the report shows it: "2026-12-13 09:46:27 UTC".
QString shownTime(const QDateTime& time);

/// Which check a report shows and why that one: "2026-12-13 09:40:00 UTC, id 777-0badcafe-1
/// (the latest complete check)"; "none (the service log holds no mounting check of this
/// encoder)".
QString checkShownText(const Report& report);

/// A check's verdict, and the one it was judged to again when it was: "FAIL, judged again:
/// PASS".
QString checkVerdictText(const MountingCheck& check);

/// A check in one line, as lists of checks show it: "2026-12-13 09:40:00 UTC  PASS
/// complete  100.0%  (id 777-0badcafe-1)"; "FAIL, judged again: PASS" for one judged again.
QString checkLine(const MountingCheck& check, const QLocale& locale);

/// A status word as the log and turnscope-cli write it: "0x1000".
using ts::statusWordText;

/// The identity a log line names: part and serial number bare, resolution and single- or
/// multiturn read from the part number as the identification reads them (characters 9 and
/// 10 the resolution code, character 11 'M' for a multiturn encoder).
Identity identityOf(const QString& partNumber, const QString& serialNumber,
                    const QString& firmware);

}  // namespace ts::report
