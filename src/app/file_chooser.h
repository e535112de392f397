#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ts {

/// The program's file dialogs, and the choice that goes with one. Each call is modal: it returns
/// when the user has chosen.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    /// Asks where to save a file: the dialog titled `caption`, starting at `suggested` (a
    /// path), offering `filter` ("PDF document (*.pdf)"). Empty when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
    /// Asks which of `items` to take: the box titled `caption` with `label` over a list
    /// that starts at `current`. The index taken; -1 when the user cancels. Without a box
    /// of its own: `current`.
    virtual int chooseItem(QWidget* parent, const QString& caption, const QString& label,
                           const QStringList& items, int current);
    /// Asks which file to open: the dialog titled `caption`, offering `filter`. Empty when the
    /// user cancels; without a dialog of its own, empty.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
};

/// The system's save dialog (QFileDialog), asking before it replaces a file.
class DialogFileChooser final : public FileChooser {
  public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override;
    /// QInputDialog's list.
    int chooseItem(QWidget* parent, const QString& caption, const QString& label,
                   const QStringList& items, int current) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& filter) override;
};

}  // namespace ts
