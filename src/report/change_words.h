#pragma once

#include <QJsonObject>
#include <QLocale>
#include <QString>

#include "report/report.h"

namespace ts::report {

/// What a change did, in words, without the keys the log stores it under: "position
/// afterwards 0 counts (0.000°); turns afterwards 0", the self-calibration's settings and
/// result, the recording's file, why it was refused. Empty when there is nothing to say.
/// Texts from the log are shown by shownText(). `identity` gives the counts per revolution
/// for the degrees.
QString changeDetails(const Change& change, const Identity& identity, const QLocale& locale);

/// The change in one line: its name, its outcome and the details: "Zero here: done; position
/// afterwards 0 counts (0.000°)".
QString changeWords(const Change& change, const Identity& identity, const QLocale& locale);

/// An action's name in words: "Zero here", "Multiturn zero", "Reset to factory settings",
/// "Reset of the persistent status", "Self-calibration", "Debug unlock", "Recording",
/// "Commissioning"; another action's name as logged (shown).
QString actionWords(const QString& action);

/// A failure of a check in words, once: the text the check logged ("air gap below 150.0 µm
/// at 72-123° (lowest 181.5 µm at 72.9°)"); without one, the limit in words and its angles.
QString failureWords(const QJsonObject& failure);

}  // namespace ts::report
