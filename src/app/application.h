#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace ts {

/// The application object. An exception that a handler lets through is stopped here, at
/// the event loop's boundary, and shown as an error box; the program goes on.
class TurnscopeApplication final : public QApplication {
  public:
    TurnscopeApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    /// Shows an error text; set by main once the window's prompter exists.
    std::function<void(const std::string&)> reportError;
};

}  // namespace ts
