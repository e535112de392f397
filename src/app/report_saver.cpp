/*
 * Makes a report or a certificate from the service log without holding up the window. begin asks
 * for a path and fills a shared Job; run starts a QThread on it; and threadEnded, back on the
 * window's thread, calls the step given to run. A report takes two threads: the scan, then, after
 * scanned has let the user pick a check, its assembly and saving. A certificate takes one. done
 * tells the outcome and lets go of the job. cancel only sets a flag that the work and the scans
 * poll; the destructor waits a while, else leaves the thread to delete itself.
 */
#include "app/report_saver.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <atomic>

#include <QWidget>

#include "app/file_chooser.h"
#include "app/prompter.h"
#include "report/certificate_pdf.h"
#include "report/report_file.h"
#include "report/report_save.h"
#include "report/report_text.h"

namespace ts {

/// What a thread works on: set up here, filled there, read here once it has ended. Shared,
/// so that a thread left to end on its own after the saver is gone still has it.
struct ReportSaver::Job {
    // Set on the window's thread and polled by the worker before its work and by the scan and PDF
    // callbacks.
    std::atomic<bool> cancelled{false};
    // The inputs.
    QString logPath;
    // As given; begin has checked that its bare log number is not empty.
    QString serial;
    QString part;
    QString path;
    QString version;
    std::optional<report::LiveStatus> status;
    report::StatusAbsence absence = report::StatusAbsence::NotConnected;
    report::PdfOptions pdf;
    QString procedure;  ///< a certificate's: "latest" or an id; empty for a report
    // What the scan found, and the check the user took.
    report::LogFile log;
    // Left at its default unless the user picks a check other than the one offered first
    // (scanned).
    report::CheckChoice choice;
    // The end.
    bool written = false;
    QString message;  ///< the path written, or why not
};

namespace {

// Threads made by run and not yet destroyed, across all savers, including those left to end on
// their own after their saver went.
std::atomic<int> gThreadsAlive{0};

}  // namespace

int ReportSaver::threadsAlive() {
    return gThreadsAlive.load();
}

ReportSaver::ReportSaver(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {}

ReportSaver::~ReportSaver() {
    // Before waiting, so that the work stops at its next poll.
    cancel();
    if (thread_ == nullptr) return;
    // kCancelWaitMs bounds how long destruction may hold up the window's thread.
    if (thread_->wait(kCancelWaitMs)) {
        delete thread_;
        return;
    }
    // Held up in the system: the thread ends on its own, and goes then.
    disconnect(thread_, nullptr, this, nullptr);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->setParent(nullptr);
}

void ReportSaver::cancel() {
    if (job_) job_->cancelled = true;
}

QString ReportSaver::askPath(QWidget* dialogParent, const char* caption, const QString& name,
                             const QString& filter) {
    QString suggested = name;
    if (!setup_.documentsFolder.empty()) {
        const QDir folder(QString::fromStdString(setup_.documentsFolder) +
                          QStringLiteral("/Turnscope"));
        // When the folder cannot be made, the bare name is suggested.
        if (folder.exists() || QDir().mkpath(folder.path())) suggested = folder.filePath(name);
    }
    return setup_.chooser.saveFileName(dialogParent, QString::fromUtf8(caption), suggested, filter);
}

std::shared_ptr<ReportSaver::Job> ReportSaver::begin(QWidget* dialogParent,
                                                     const QString& partNumber,
                                                     const QString& serialNumber,
                                                     bool certificate) {
    // A second request while one runs is turned away with a message, not queued.
    if (busy()) {
        setup_.prompter.information("A report is being made; wait until it is saved.");
        return nullptr;
    }
    const QString serial = report::bareLogNumber(serialNumber);
    if (serial.isEmpty()) {
        setup_.prompter.information(
            certificate ? "No encoder with a serial number has been identified: there is no "
                          "certificate to make."
                        : "No encoder with a serial number has been identified: there is "
                          "nothing to report on yet.");
        return nullptr;
    }
    // Only for the suggested file name.
    const report::Identity identity = report::identityOf(partNumber, serial, {});
    const QString path = certificate
                             ? askPath(dialogParent, kCertificateCaption,
                                       report::defaultCertificateFileName(
                                           identity, QDate::currentDate(), QStringLiteral("pdf")),
                                       QStringLiteral("PDF document (*.pdf);;JSON (*.json)"))
                             : askPath(dialogParent, kCaption,
                                       report::defaultReportFileName(identity, QDate::currentDate(),
                                                                     QStringLiteral("pdf")),
                                       QStringLiteral("PDF document (*.pdf)"));
    if (path.isEmpty()) return nullptr;  // cancelled
    auto job = std::make_shared<Job>();
    job->logPath = QString::fromStdString(setup_.serviceLogPath);
    job->serial = serialNumber;
    job->part = partNumber;
    job->path = path;
    job->version = setup_.version;
    // The locale and page size are the user's; read here, on the window's thread.
    job->pdf.locale = QLocale::system();
    job->pdf.page = report::pageSizeFor(job->pdf.locale);
    // run takes the job from job_; dialogParent_ is kept for the chooser that scanned shows.
    job_ = job;
    dialogParent_ = dialogParent;
    return job;
}

void ReportSaver::save(QWidget* dialogParent, const QString& partNumber,
                       const QString& serialNumber, std::optional<report::LiveStatus> status,
                       report::StatusAbsence absence) {
    const std::shared_ptr<Job> job = begin(dialogParent, partNumber, serialNumber, false);
    if (!job) return;
    job->status = status;
    job->absence = absence;
    run(
        [](Job& j) {
            // The callback lets a long scan stop once cancel() is called.
            j.log = report::scanLogFile(j.logPath, j.serial, j.part,
                                        [&j] { return j.cancelled.load(); });
        },
        &ReportSaver::scanned);
}

void ReportSaver::saveCertificate(QWidget* dialogParent, const QString& partNumber,
                                  const QString& serialNumber, const QString& procedure) {
    const std::shared_ptr<Job> job = begin(dialogParent, partNumber, serialNumber, true);
    if (!job) return;
    // An empty procedure means the latest.
    job->procedure = procedure.isEmpty() ? QStringLiteral("latest") : procedure;
    run(
        [](Job& j) {
            const auto cancelled = [&j] { return j.cancelled.load(); };
            const report::FoundCertificate found = report::findCertificate(
                j.logPath, j.serial, j.part, j.procedure,
                report::makeHeader(QStringLiteral("Turnscope"), j.version, {}, j.logPath),
                cancelled);
            // The message says why; `written` stays false, so done shows it as an error.
            if (found.state != report::FoundCertificate::State::Made) {
                j.message =
                    QStringLiteral("No certificate was written: ") +
                    report::foundCertificateProblem(found, j.logPath, j.serial, j.procedure) +
                    QLatin1Char('.');
                return;
            }
            // The format follows the extension, since the dialog's filter offers both PDF and
            // JSON.
            const bool json = j.path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
            j.pdf.cancelled = cancelled;
            QString error;
            if (!report::saveCertificate(
                    *found.certificate, j.path,
                    json ? report::ReportFormat::Json : report::ReportFormat::Pdf, j.pdf, error)) {
                j.message = QStringLiteral("The certificate was not saved: ") + error;
                return;
            }
            j.written = true;
            j.message = j.path;
        },
        &ReportSaver::done);
}

void ReportSaver::scanned() {
    Job& j = *job_;
    const report::LogScan& scan = j.log.scan;
    const QString sn = report::shownText(report::bareLogNumber(j.serial));
    if (j.log.state == report::LogFile::State::Failed) {
        j.message =
            QStringLiteral("The service log %1 cannot be read: %2").arg(j.logPath, j.log.error);
        done();
        return;
    }
    if (!scan.found()) {
        j.message =
            QStringLiteral("The service log holds nothing for s/n %1: no report was written.")
                .arg(sn);
        done();
        return;
    }
    // The check to show: the user's pick among the encoder's, the latest complete first.
    if (scan.checks.size() > 1) {
        QStringList items;
        // Example: of four checks, complete ones at 0 and 2 give current = 2; with none complete
        // it stays 3, the last.
        int current = static_cast<int>(scan.checks.size()) - 1;
        for (std::size_t i = 0; i < scan.checks.size(); ++i) {
            items << report::checkLine(scan.checks[i], QLocale::system());
            if (report::checkComplete(scan.checks[i])) current = static_cast<int>(i);
        }
        const int taken = setup_.chooser.chooseItem(
            dialogParent_, QString::fromUtf8(kCaption),
            QStringLiteral("The mounting check the report shows:"), items, current);
        // Any answer outside the list counts as cancelled; done is not called, so there is no
        // message and no signal.
        if (taken < 0 || taken >= items.size()) {
            job_.reset();  // cancelled: nothing written, nothing said
            return;
        }
        // Taking the check offered first leaves the choice at its default.
        if (taken != current) {
            j.choice = report::CheckChoice{report::CheckChoice::Pick::Id,
                                           scan.checks[static_cast<std::size_t>(taken)].id};
        }
    }
    run(
        [](Job& j) {
            // The scan is moved out of the job; it is not held there afterwards.
            const std::optional<report::Report> made = report::assembleReport(
                std::move(j.log.scan),
                report::makeHeader(QStringLiteral("Turnscope"), j.version, {}, j.logPath), j.status,
                j.choice, j.absence);
            QString error;
            j.pdf.cancelled = [&j] { return j.cancelled.load(); };
            if (!made ||
                !report::saveReport(*made, j.path, report::ReportFormat::Pdf, j.pdf, error)) {
                j.message = QStringLiteral("The report was not saved: ") + error;
                return;
            }
            j.written = true;
            j.message = j.path;
        },
        &ReportSaver::done);
}

void ReportSaver::run(std::function<void(Job&)> work, void (ReportSaver::*then)()) {
    // The copy the thread captures keeps the job alive after job_ is reset or the saver is gone.
    std::shared_ptr<Job> job = job_;
    then_ = then;
    thread_ = QThread::create([job, work = std::move(work)] {
        // A job cancelled before its thread runs does no work.
        if (!job->cancelled) work(*job);
    });
    ++gThreadsAlive;
    // No context object, so the count drops even for a thread that outlives its saver and is
    // deleted later.
    connect(thread_, &QObject::destroyed, [] { --gThreadsAlive; });
    // A thread's end may be taken by wait() before its signal comes: the signal of a thread
    // that is gone is dropped by its number.
    const int generation = ++generation_;
    connect(thread_, &QThread::finished, this, [this, generation] {
        if (generation == generation_) threadEnded();
    });
    thread_->start();
}

void ReportSaver::threadEnded() {
    if (thread_ == nullptr) return;
    // finished is emitted from the thread before it has quite ended; waiting first makes deleting
    // it sound.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    ++generation_;
    // A cancelled job ends here with no message.
    if (!job_ || job_->cancelled) {
        job_.reset();
        return;
    }
    (this->*then_)();
}

void ReportSaver::done() {
    // Moved out before the message box, which is modal and keeps the event loop running.
    const std::shared_ptr<Job> job = std::move(job_);
    if (!job) return;
    if (job->written) {
        // The path written.
        lastSaved_ = job->message;
        setup_.prompter.information((job->procedure.isEmpty() ? "The report was saved to "
                                                              : "The certificate was saved to ") +
                                    QDir::toNativeSeparators(job->message).toStdString());
        emit saved(job->message);
    } else {
        setup_.prompter.error(job->message.toStdString());
        emit failed(job->message);
    }
}

// Polls every 20 ms, handling a thread's end itself and letting other events run between polls;
// true once busy() no longer holds.
bool ReportSaver::wait(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < timeoutMs) {
        // threadEnded may start the next thread, which the loop then waits for too.
        if (thread_->wait(20)) {
            threadEnded();
            continue;
        }
        QCoreApplication::processEvents();
    }
    return !busy();
}

}  // namespace ts
