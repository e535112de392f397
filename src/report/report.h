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
/// (read as Latin-1), without the spaces and NULs that pad their fields (bareNumber()).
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

/// A mounting check judged again by other limits than it ran with ("judgement" line): when,
/// by whom and where (its line's time, id and origin), and the judgement as logged, reduced
/// like a check (cleanJudgement()): the check it names, its verdict, limits and failures now,
/// and what it was judged to before.
struct Judgement {
    QDateTime time;
    QString id;
    Origin origin;
    QJsonObject judgement;
};

/// A mounting check of the encoder: its line's time, id and origin and the check as logged,
/// reduced to the keys the report knows with values of the kinds they must have (anything
/// else is null), so that nothing unexpected travels into a report; and the judgements of it
/// under other limits, oldest first (the last one stands).
struct MountingCheck {
    QDateTime time;
    Origin origin;
    QJsonObject check;
    QString id;
    std::vector<Judgement> judgements = {};

    /// The judgement that stands: the latest; none when it was never judged again.
    const Judgement* judged() const { return judgements.empty() ? nullptr : &judgements.back(); }
};

/// A commissioning procedure of the encoder: its line's time, id and origin and its
/// "commission" object, reduced like a check to the keys the certificate knows.
struct Commission {
    QDateTime time;
    QString id;
    Origin origin;
    QJsonObject commission;
};

/// Which of the encoder's mounting checks a report shows.
struct CheckChoice {
    enum class Pick { Latest, LatestComplete, Id };
    Pick pick = Pick::LatestComplete;
    QString id;  ///< for Id
    /// "latest", "latest-complete" or a check's id; empty for an empty text.
    static std::optional<CheckChoice> parse(const QString& text);
};

/// Why the report holds no status of the encoder.
enum class StatusAbsence {
    NotConnected,  ///< no encoder was connected (the window)
    NotOpened,     ///< no port was opened for the report (turnscope-cli with --serial alone)
    OtherEncoder,  ///< the encoder connected was another one
    Unread,        ///< the encoder connected did not give its status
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

/// The commissioning report of one encoder: a view of the service log for its serial and
/// part number.
struct Report {
    Header header;
    Identity identity;
    std::optional<LiveStatus> status;
    StatusAbsence statusAbsence = StatusAbsence::NotConnected;  ///< without a status
    /// The check shown: the one asked for, or none when the log holds no check.
    std::optional<MountingCheck> check;
    CheckChoice checkAsked;
    /// The latest complete check was asked for and none is complete: the latest is shown.
    bool checkFellBack = false;
    /// Every mounting check of the encoder, oldest first (the one shown among them).
    std::vector<MountingCheck> checks;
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

/// The check read every bin it was asked to ("ended": "complete").
bool checkComplete(const MountingCheck& check);

/// The latest change with the action `action` ("zero") that has an outcome, or none.
const Change* latestChange(const std::vector<Change>& changes, const QString& action);

}  // namespace ts::report
