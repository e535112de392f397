#pragma once

#include <QDateTime>
#include <QJsonObject>

#include "mounting/check_result.h"
#include "session/mount_check_report.h"

namespace ts {

/// A check's result as the service log's "check" object: how it ended, verdict, revolutions,
/// time-out, duration, exchanges, coverage and the angles never read, "turn slower", the air
/// gap's figures and harmonics, the lowest signal level, the estimate's uncertainty, limits,
/// failures, the status bits and error replies seen, and the bins. Micrometres, angles and
/// rates with one decimal; figures of bins never read are null.
QJsonObject mountCheckJson(const mounting::CheckResult& result);

/// A check as saved and printed: {"kind": "mount-check", "time" (UTC, ISO 8601), "encoder":
/// {"part_number", "serial_number", "firmware"}, "port", "baud", "check": mountCheckJson}.
/// The encoder's texts are its bytes as Latin-1 characters, escaped as JSON escapes them.
QJsonObject mountCheckDocument(const MountCheckReport& report, const QDateTime& time);

}  // namespace ts
