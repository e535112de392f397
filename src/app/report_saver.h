#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>
#include <optional>
#include <string>

#include "report/report.h"

class QWidget;

namespace ts {

class FileChooser;
class Prompter;

/// "Save report…": asks where to save the commissioning report of an encoder (a file
/// dialog behind the FileChooser seam), makes it from the service log on a thread of its
/// own, so that the window never waits for a long log, and then says where it went, or
/// why it was not written. The main window and the mounting check's window share one.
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
    /// The dialog's title.
    static constexpr const char* kCaption = "Save report\u2026";

    ReportSaver(Setup setup, QObject* parent = nullptr);
    /// Waits for a report being made: its file is whole or not there at all.
    ~ReportSaver() override;

    /// Offers to save the report of the encoder with part number `partNumber` and serial
    /// number `serialNumber` (the encoder's bytes, read as Latin-1), with `status` when it
    /// is connected. Returns at once after the dialog; `saved` or `failed` follow.
    void save(QWidget* dialogParent, const QString& partNumber, const QString& serialNumber,
              std::optional<report::LiveStatus> status);

    /// A report is being made.
    bool busy() const { return thread_ != nullptr; }
    /// Handles events until no report is being made, or `timeoutMs` have passed; whether
    /// none is.
    bool wait(int timeoutMs = 60000);
    /// The path of the report written last; empty before the first.
    const QString& lastSaved() const { return lastSaved_; }

  signals:
    void saved(const QString& path);
    void failed(const QString& reason);

  private:
    /// What the thread came to.
    struct Outcome {
        bool written = false;
        QString message;
    };
    void finish();

    Setup setup_;
    QThread* thread_ = nullptr;
    std::shared_ptr<Outcome> outcome_;
    QString lastSaved_;
};

}  // namespace ts
