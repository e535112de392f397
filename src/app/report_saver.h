#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "report/report.h"

namespace ts {

class FileChooser;
class Prompter;

/// "Save report…" and "Save certificate…": asks where to save (a file dialog behind the
/// FileChooser seam), reads the service log on a thread of its own, so that the window never
/// waits for a long log, and then says where the file went, or why it was not written. The
/// log is read once for each file. cancel() (closing the window) ends the reading at once;
/// nothing is written then, and nothing is said. The main window and the mounting check's
/// window share one; the commissioning window uses it for the certificate.
class ReportSaver final : public QObject {
    Q_OBJECT
  public:
    struct Setup {
        FileChooser& chooser;
        Prompter& prompter;
        std::string serviceLogPath;   ///< the log the report is made from
        std::string documentsFolder;  ///< the dialog starts in its Turnscope subfolder
        QString version;              ///< the program's, for the report's header
    };
    /// The dialogs' titles.
    static constexpr const char* kCaption = "Save report\u2026";
    static constexpr const char* kCertificateCaption = "Save certificate\u2026";
    /// The longest the destructor waits for a cancelled thread; one that still runs then (a
    /// read that the system holds up) is left to end on its own: it touches nothing of this
    /// object.
    static constexpr int kCancelWaitMs = 2000;

    ReportSaver(Setup setup, QObject* parent = nullptr);
    /// Cancels what is being made (its file is then not there at all) and waits for it
    /// kCancelWaitMs at most.
    ~ReportSaver() override;

    /// Offers to save the report of the encoder with part number `partNumber` and serial
    /// number `serialNumber` (the encoder's bytes, read as Latin-1), with `status` when it
    /// is connected (else `absence` says why the report has none). Returns at once after the
    /// dialog; once the log is read, the user picks the mounting check to show when the log holds
    /// more than one (the latest complete first); `saved` or `failed` follow.
    void save(QWidget* dialogParent, const QString& partNumber, const QString& serialNumber,
              std::optional<report::LiveStatus> status,
              report::StatusAbsence absence = report::StatusAbsence::NotConnected);

    /// Offers to save the certificate of a commissioning procedure of the encoder
    /// (`procedure`: "latest" or the procedure's id, as its service-log line has it), as a
    /// PDF or, for a file name ending in .json, as JSON. The same rules as save(): the log is
    /// read once on a thread of its own, cancel() ends it, and `saved` or `failed` follow.
    void saveCertificate(QWidget* dialogParent, const QString& partNumber,
                         const QString& serialNumber,
                         const QString& procedure = QStringLiteral("latest"));

    /// Ends what is being made at once: the scan stops within a few lines, the PDF before
    /// its next page; no file, no box, no signal.
    void cancel();
    /// A report is being made.
    bool busy() const { return thread_ != nullptr; }
    /// Handles events until no report is being made, or `timeoutMs` have passed; whether
    /// none is.
    bool wait(int timeoutMs = 60000);
    /// The threads of every saver that still exist, those left to end on their own included
    /// (for the tests, and a program that wants to see them gone).
    static int threadsAlive();
    /// The path of the report written last; empty before the first.
    const QString& lastSaved() const { return lastSaved_; }

  signals:
    void saved(const QString& path);
    void failed(const QString& reason);

  private:
    struct Job;
    /// Runs `work` on a thread of its own, then `then` on this object's thread (unless
    /// cancelled meanwhile).
    void run(std::function<void(Job&)> work, void (ReportSaver::*then)());
    /// Asks where to save, after the checks every file needs; the job, or none when it is
    /// not to be made (busy, no serial number, the dialog cancelled).
    std::shared_ptr<Job> begin(QWidget* dialogParent, const QString& partNumber,
                               const QString& serialNumber, bool certificate);
    void threadEnded();
    void scanned();
    void done();
    /// The path the user picks, in the Turnscope folder of the documents; empty: cancelled.
    QString askPath(QWidget* dialogParent, const char* caption, const QString& name,
                    const QString& filter);

    Setup setup_;
    QThread* thread_ = nullptr;
    std::shared_ptr<Job> job_;
    void (ReportSaver::*then_)() = nullptr;
    int generation_ = 0;
    QPointer<QWidget> dialogParent_;
    QString lastSaved_;
};

}  // namespace ts
