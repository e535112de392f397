/*
 * Provides the file dialogs and the list choice. The base class answers without showing any box,
 * returning the current index or an empty file name, while DialogFileChooser shows Qt's modal
 * dialogs instead.
 */
#include "app/file_chooser.h"

#include <QFileDialog>
#include <QInputDialog>

namespace ts {

int FileChooser::chooseItem(QWidget*, const QString&, const QString&, const QStringList&,
                            int current) {
    return current;
}

QString FileChooser::openFileName(QWidget*, const QString&, const QString&) {
    return {};
}

QString DialogFileChooser::openFileName(QWidget* parent, const QString& caption,
                                        const QString& filter) {
    // An empty directory argument leaves the choice of starting folder to QFileDialog.
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString DialogFileChooser::saveFileName(QWidget* parent, const QString& caption,
                                        const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

int DialogFileChooser::chooseItem(QWidget* parent, const QString& caption, const QString& label,
                                  const QStringList& items, int current) {
    bool ok = false;
    const QString taken = QInputDialog::getItem(parent, caption, label, items, current, false, &ok);
    // The list is not editable, so the text taken is always one of items. With duplicate entries,
    // indexOf gives the index of the first match.
    return ok ? static_cast<int>(items.indexOf(taken)) : -1;
}

}  // namespace ts
