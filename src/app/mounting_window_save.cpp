// The mounting check window's files: the check shown saved as CSV (one row per bin) or JSON
// (a check judged again as the service log holds it: the check, and its judgement).
#include <QDateTime>
#include <QFileDialog>
#include <QJsonDocument>
#include <QSaveFile>

#include "app/mounting_window.h"
#include "app/prompter.h"
#include "mounting/check_texts.h"
#include "session/mount_check_json.h"
#include "session/mount_check_judgement.h"

namespace ts {

namespace {

/// Texts from the encoder in a file name: letters, digits and '-' stay, anything else is '_'.
QString forFileName(const std::string& bytes) {
    QString out;
    for (const char c : bytes) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out += plain ? QChar::fromLatin1(c) : QChar('_');
    }
    while (out.endsWith(QChar('_'))) out.chop(1);
    return out;
}

}  // namespace

void MountingWindow::save() {
    if (!shown_) return;
    const EncoderIdentity& e = shown_->encoder;
    const QString suggested =
        QStringLiteral("MOUNT_") + forFileName(e.partNumber) + QChar('_') +
        forFileName(e.serialNumber) + QChar('_') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
        QStringLiteral(".csv");
    const QString json = QStringLiteral("JSON: figures, limits, verdict, encoder (*.json)");
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save the mounting check"), suggested,
        QStringLiteral("CSV: one row per bin (*.csv);;") + json, &filter);
    if (path.isEmpty()) return;
    if (filter == json && !path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".json");
    }
    saveTo(path);
}

bool MountingWindow::saveTo(const QString& path) {
    if (!shown_) return false;
    commitJudgement();
    QByteArray bytes;
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        // A check judged again is saved as the log holds it: the check as it ran, and its
        // judgement by the limits on show.
        const bool judged =
            latest_ &&
            (shown_->result.settings.limits != latest_->result.settings.limits ||
             shown_->result.settings.gapNominalUm != latest_->result.settings.gapNominalUm);
        QJsonObject document =
            mountCheckDocument(judged ? *latest_ : *shown_, QDateTime::currentDateTimeUtc());
        if (judged) {
            document.insert(
                QStringLiteral("judgement"),
                mountCheckJudgementJson(latest_->logId, latest_->result, shown_->result));
        }
        bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    } else {
        const std::string csv = mounting::binsCsv(shown_->result.bins);
        bytes = QByteArray(csv.data(), static_cast<qsizetype>(csv.size()));
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        return true;
    }
    links_.prompter.error("Cannot save the mounting check to " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    return false;
}

}  // namespace ts
