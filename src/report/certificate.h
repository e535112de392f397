#pragma once

// The commissioning certificate: a view of the service log for one commissioning procedure of
// one encoder, as the report is one for the encoder. The procedure's own line ("commission"
// event) names its steps; the mounting checks and the changes those name are read from the
// same log, in the same one pass.
//
// For the front ends:
//   findCertificate()      scans the log once (cancellable) for the encoder and the procedure
//                          (`latest` or its id) and gives the Certificate, or why there is none;
//   certificateJson()      the certificate as one JSON object, `verdict` at its top level;
//   saveCertificateJson()  the JSON to a file, whole or not at all (QtCore);
//   saveCertificate()      PDF or JSON to a file, whole or not at all (certificate_pdf.h, QtGui);
//   turnscope-pdf --certificate latest|ID --log FILE --serial-hex HEX [--part-hex HEX]
//                 (--output FILE | --output-folder DIR) [--page a4|letter]
//                          the PDF for turnscope-cli, which links no GUI library;
//   ReportSaver::saveCertificate()  the window's path (app/report_saver.h).

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "report/report.h"
#include "report/report_file.h"

namespace ts::report {

/// One attempt of a step: the mount-check line its id names, when the log holds it.
struct CertificateAttempt {
    QString id;
    std::optional<MountingCheck> check;
};

/// One step of the procedure as its line logs it, with what it names found in the log.
struct CertificateStep {
    QString step;                              ///< "identify", "check", "selfcal", "zero", "verify"
    QString result;                            ///< "PASS", "FAIL", "skipped", "not run"
    QString reason;                            ///< why skipped, failed or not run; empty when none
    std::vector<CertificateAttempt> attempts;  ///< check and verify: oldest first, the last judged
    QString changeId;                          ///< selfcal and zero
    std::optional<Change> change;              ///< the change that id names, when logged
};

/// The certificate of one commissioning procedure.
struct Certificate {
    Header header;  ///< who made the certificate, when
    Identity identity;
    Commission procedure;  ///< its line: time, id, origin and the cleaned "commission" object
    std::vector<CertificateStep> steps;
    int unreadableLines = 0;

    /// "PASS", "FAIL", "INCOMPLETE" (as logged, shown as text).
    QString verdict() const;
    /// A text the user typed: "customer", "machine", "axis", "operator", "note".
    QString typed(const char* key) const;
    /// The step named `name`, or none.
    const CertificateStep* step(const QString& name) const;
    /// The last attempt of the final check ("verify", else "check") that the log holds.
    const MountingCheck* finalCheck() const;
};

/// What looking for a certificate came to.
struct FoundCertificate {
    /// NothingLogged: no procedure of that encoder; NoSuchItem: none with that id.
    using State = LogOutcome;
    State state = State::Made;
    QString error;
    QStringList parts;
    int unreadableLines = 0;
    std::optional<Certificate> certificate;
};

/// Scans the service log at `logPath` once for the encoder `serial` and `part` (any when
/// empty; by the one rule of numberMatches()) and makes the certificate of its procedure
/// `procedure`: "latest" or a procedure's id. `cancelled` is asked now and then.
FoundCertificate findCertificate(const QString& logPath, const QString& serial, const QString& part,
                                 const QString& procedure, Header header,
                                 const std::function<bool()>& cancelled = {});

/// Why there is no certificate, in turnscope-cli's words (without its name in front); empty
/// for Made.
QString foundCertificateProblem(const FoundCertificate& found, const QString& logPath,
                                const QString& serial, const QString& procedure);

/// The certificate as one JSON object: "verdict" (the overall one), "certificate" (who made
/// it, when), "procedure" (id, time, started, who ran it and where, customer, machine, axis,
/// operator, note, profile, limits, zero position), "encoder", "steps" (each with its
/// result, reason, attempts (every check as the report holds it, the last one judged, each
/// with its "judgements" under other limits, judgementJson()) and change (in words and as
/// logged)), "unreadable_lines".
QJsonObject certificateJson(const Certificate& certificate);
/// certificateJson() as one compact line, with its line end.
QByteArray certificateJsonBytes(const Certificate& certificate);
/// Writes the JSON to the file at `path`, whole or not at all.
bool saveCertificateJson(const Certificate& certificate, const QString& path, QString& error);

/// "<part>_<serial>_<yyyy-MM-dd>_certificate.pdf" (or .json).
QString defaultCertificateFileName(const Identity& identity, QDate date, const QString& suffix);

/// A step's name in words: "Identify", "Mounting check", "Self-calibration", "Zero",
/// "Final check".
QString stepTitle(const QString& step);

}  // namespace ts::report
