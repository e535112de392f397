/*
 * Turns the prompter's warnings, errors, notices and yes/no questions into modal Qt message boxes
 * titled with the main window's design-time caption. The three notices share one helper that keeps
 * a set of the kind-and-text pairs whose boxes are still up; questions are never keyed, so each
 * call opens its own box.
 */
#include "app/message_box_prompter.h"

#include "app/main_window.h"

#include <QApplication>
#include <QMessageBox>

namespace ts {

// The three notices differ only in the kind passed on, which picks the box's icon.
void MessageBoxPrompter::warning(const std::string& text) {
    show(Kind::Warning, text);
}
void MessageBoxPrompter::error(const std::string& text) {
    show(Kind::Error, text);
}
void MessageBoxPrompter::information(const std::string& text) {
    show(Kind::Information, text);
}

bool MessageBoxPrompter::question(const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(MainWindow::kCaption),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, parent_);
    // Plain text keeps characters such as '<' or '&' in the text from being read as markup.
    box.setTextFormat(Qt::PlainText);
    // Enter or Return answers No unless the user picks Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompter::show(Kind kind, const std::string& text) {
    const auto key = std::make_pair(static_cast<int>(kind), text);
    // The pair leaves the set only after exec() returns, so any call made from inside the box's
    // own event loop with the same kind and text finds it and skips; a different text still opens
    // a second box.
    if (open_.count(key) != 0) return;
    open_.insert(key);
    const QString title = QString::fromLatin1(MainWindow::kCaption);
    const QString body = QString::fromStdString(text);
    QMessageBox box(kind == Kind::Warning ? QMessageBox::Warning
                    : kind == Kind::Error ? QMessageBox::Critical
                                          : QMessageBox::Information,
                    title, body, QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    open_.erase(key);
}

}  // namespace ts
