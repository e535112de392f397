#include "app/report_saver.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>

#include "app/file_chooser.h"
#include "app/prompter.h"
#include "report/report_file.h"
#include "report/report_save.h"
#include "report/report_text.h"

namespace ts {

ReportSaver::ReportSaver(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {}

ReportSaver::~ReportSaver() {
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
    }
}

void ReportSaver::save(QWidget* dialogParent, const QString& partNumber,
                       const QString& serialNumber, std::optional<report::LiveStatus> status) {
    if (busy()) {
        setup_.prompter.information("A report is being made; wait until it is saved.");
        return;
    }
    const QString serial = report::bareSerial(serialNumber);
    if (serial.isEmpty()) {
        setup_.prompter.information(
            "No encoder with a serial number has been identified: there is nothing to report "
            "on yet.");
        return;
    }
    const QString name = report::defaultReportFileName(report::identityOf(partNumber, serial, {}),
                                                       QDate::currentDate(), QStringLiteral("pdf"));
    QString suggested = name;
    if (!setup_.documentsFolder.empty()) {
        const QDir folder(QString::fromStdString(setup_.documentsFolder) +
                          QStringLiteral("/Turnscope"));
        if (folder.exists() || QDir().mkpath(folder.path())) suggested = folder.filePath(name);
    }
    const QString path =
        setup_.chooser.saveFileName(dialogParent, QString::fromUtf8(kCaption), suggested,
                                    QStringLiteral("PDF document (*.pdf)"));
    if (path.isEmpty()) return;  // cancelled

    auto outcome = std::make_shared<Outcome>();
    outcome_ = outcome;
    const QString logPath = QString::fromStdString(setup_.serviceLogPath);
    const QString version = setup_.version;
    // The locale and page size are the user's; read here, on the window's thread.
    report::PdfOptions pdf;
    pdf.locale = QLocale::system();
    pdf.page = report::pageSizeFor(pdf.locale);
    thread_ = QThread::create([=] {
        const report::LogFile log = report::scanLogFile(logPath, serial);
        if (log.state == report::LogFile::State::Failed) {
            outcome->message =
                QStringLiteral("The service log %1 cannot be read: %2").arg(logPath, log.error);
            return;
        }
        if (!log.scan.found()) {
            outcome->message =
                QStringLiteral("The service log holds nothing for s/n %1: no report was written.")
                    .arg(report::shownText(serial));
            return;
        }
        const report::Report made = report::assembleReport(
            log.scan, report::makeHeader(QStringLiteral("Turnscope"), version, {}, logPath),
            status);
        QString error;
        if (!report::saveReport(made, path, report::ReportFormat::Pdf, pdf, error)) {
            outcome->message = QStringLiteral("The report was not saved: ") + error;
            return;
        }
        outcome->written = true;
        outcome->message = path;
    });
    connect(thread_, &QThread::finished, this, &ReportSaver::finish);
    thread_->start();
}

void ReportSaver::finish() {
    if (thread_ == nullptr) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    const std::shared_ptr<Outcome> outcome = std::move(outcome_);
    if (!outcome) return;
    if (outcome->written) {
        lastSaved_ = outcome->message;
        setup_.prompter.information("The report was saved to " +
                                    QDir::toNativeSeparators(outcome->message).toStdString());
        emit saved(outcome->message);
    } else {
        setup_.prompter.error(outcome->message.toStdString());
        emit failed(outcome->message);
    }
}

bool ReportSaver::wait(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < timeoutMs) {
        if (thread_->wait(20)) {
            finish();
            break;
        }
        QCoreApplication::processEvents();
    }
    return !busy();
}

}  // namespace ts
