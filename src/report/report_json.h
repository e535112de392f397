#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include "report/report.h"

namespace ts::report {

/// The report as one JSON object: "report" (who made it, when, the note), "encoder",
/// "status" (or null), "mounting_check" (the check shown, with its time and id; or null),
/// "check_shown" (which one, and why that one), "checks" (every check of the encoder: time,
/// id, verdict, ended, coverage, revolutions read, and the judgement that stands, or null),
/// "self_calibration" (or null), "changes",
/// "unreadable_lines". Values are those the PDF shows, as numbers, texts and booleans; texts
/// are the log's, escaped by JSON itself.
QJsonObject reportJson(const Report& report);

/// A moment as the JSON writes it (UTC, ISO 8601 with milliseconds), null when invalid; a
/// text, null when empty.
QJsonValue jsonTime(const QDateTime& time);
QJsonValue jsonText(const QString& text);

/// A check's judgement under other limits: "time", "id", who judged it and where
/// ("front_end", "host", "user"), "of", "verdict", "limits", "failures", "was" (as logged,
/// cleaned) and "text" (judgementText()). A check's JSON holds them as "judgements", oldest
/// first (the last one stands).
QJsonObject judgementJson(const Judgement& judgement);
QJsonArray judgementsJson(const MountingCheck& check);

/// reportJson() as one compact line, with its line end.
QByteArray reportJsonBytes(const Report& report);

}  // namespace ts::report
