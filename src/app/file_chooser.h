#pragma once

#include <QString>

class QWidget;

namespace ts {

/// The program's file dialogs. Each call is modal: it returns when the user has chosen.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    /// Asks where to save a file: the dialog titled `caption`, starting at `suggested` (a
    /// path), offering `filter` ("PDF document (*.pdf)"). Empty when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
};

/// The system's save dialog (QFileDialog), asking before it replaces a file.
class DialogFileChooser final : public FileChooser {
  public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override;
};

}  // namespace ts
