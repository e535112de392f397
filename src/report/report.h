#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts::report {

/// Who wrote a line of the service log, and over which connection.
struct Origin {
    QString frontEnd;  ///< "window" or "cli"
    QString host;
    QString user;
    QString port;
    std::optional<qint64> baud;
};

/// The encoder a report is about. Part and serial number are the encoder's bytes as logged
/// (read as Latin-1), the serial number without the spaces and NULs that pad its field.
struct Identity {
    QString partNumber;
    QString serialNumber;
    QString firmware;
    /// From the part number; empty when its resolution code is unknown or it is too short.
    std::optional<int> resolutionBits;
    std::optional<qint64> countsPerRevolution;
    /// From the part number; empty when it is too short to say.
    std::optional<bool> multiturn;
};

/// A change to the encoder (an intent and, when it was written, its outcome), or an event
/// line of its own (a debug unlock, a recording started).
struct Change {
    QDateTime time;  ///< of the intent or the event (UTC)
    QString id;
    QString action;        ///< "zero", "selfcal", "debug-unlock", ...
    bool event = false;    ///< a line of its own, without an outcome by design
    bool outcome = false;  ///< an outcome line was found for the intent
    QString result;        ///< the outcome's result; empty without one
    QString reason;        ///< the outcome's reason; empty when none
    QDateTime endTime;     ///< of the outcome; invalid without one
    QJsonObject inputs;    ///< the intent's inputs
    QJsonValue before;     ///< the intent's state (an object, or null)
    QJsonObject after;     ///< what the sequence read afterwards
    QString file;          ///< a recording's file name
    Origin origin;
};

/// The latest mounting check of the encoder: its line's time and origin and the check as
/// logged, reduced to the keys the report knows with values of the kinds they must have
/// (anything else is null), so that nothing unexpected travels into a report.
struct MountingCheck {
    QDateTime time;
    Origin origin;
    QJsonObject check;
};

/// The encoder's status word when the report was made, with the encoder connected.
struct LiveStatus {
    QDateTime time;
    std::uint16_t word = 0;
    bool persistent = false;  ///< the persistent status ("j") rather than the live one ("d")
};

/// Who made the report, when, where, and with which note.
struct Header {
    QString program;  ///< "Turnscope" or "turnscope-cli"
    QString version;
    QDateTime created;
    QString host;
    QString user;
    QString note;        ///< free text; empty when none
    QString serviceLog;  ///< the log's path
};

/// The commissioning report of one encoder: a view of the service log for its serial number.
struct Report {
    Header header;
    Identity identity;
    std::optional<LiveStatus> status;
    std::optional<MountingCheck> check;
    /// Every change and event, oldest first.
    std::vector<Change> changes;
    /// Lines of the log that could not be read (torn, edited, too long); blank ones do not
    /// count.
    int unreadableLines = 0;
};

/// The latest self-calibration that read its result (its "after" holds a counter), or none.
const Change* latestSelfCalibration(const Report& report);

/// "no outcome recorded" for an intent without outcome; "done" for an event; else the result.
QString outcomeText(const Change& change);

}  // namespace ts::report
