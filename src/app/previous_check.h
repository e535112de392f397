#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "session/encoder_identity.h"

namespace ts {

/// A mounting check as the service log holds it.
struct LoggedCheck {
    QDateTime time;     ///< of its line (UTC)
    QString id;         ///< its line's id
    QJsonObject check;  ///< as the report takes it (report::cleanCheck)
};

/// How far back from its end the service log is read for the check before: far more than the
/// lines of a day's work, and read in well under a second.
inline constexpr qint64 kPreviousCheckSearchBytes = 64 * 1024 * 1024;

/// The latest mounting check of `encoder` (the same unit: sameEncoder()) in the service log at
/// `path`, read backwards from its end, at most kPreviousCheckSearchBytes; a check whose id is
/// `except` does not count. Empty when there is none there, or the log cannot be read.
/// `cancelled`, when given, is asked between blocks; when it says yes the search gives up.
std::optional<LoggedCheck> latestLoggedCheck(const QString& path, const EncoderIdentity& encoder,
                                             const QString& except = {},
                                             const std::function<bool()>& cancelled = {});

}  // namespace ts
