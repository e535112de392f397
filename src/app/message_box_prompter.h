#pragma once

#include <QString>
#include <QWidget>
#include <set>

#include "app/prompter.h"

namespace ts {

/// Modal QMessageBox boxes with an OK button. While a box is open, a call with the same
/// kind and text returns at once instead of stacking a second identical box on top, so a
/// misbehaving encoder polled every few milliseconds cannot bury the window under boxes.
class MessageBoxPrompter final : public Prompter {
  public:
    explicit MessageBoxPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void warning(const std::string& text) override;
    void error(const std::string& text) override;
    void information(const std::string& text) override;
    bool question(const std::string& text) override;

  private:
    enum class Kind { Warning, Error, Information };
    void show(Kind kind, const std::string& text);
    QWidget* parent_;
    std::set<std::pair<int, std::string>> open_;
};

}  // namespace ts
