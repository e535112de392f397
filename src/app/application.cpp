/*
 * Catches any exception that escapes an event handler during delivery and reports it, so the event
 * loop keeps running.
 */
#include "app/application.h"

#include <cstdio>
#include <exception>

namespace ts {

TurnscopeApplication::TurnscopeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TurnscopeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (reportError) {
            reportError(e.what());
        } else {
            std::fprintf(stderr, "turnscope: %s\n", e.what());
        }
    } catch (...) {
        if (reportError) reportError("Unknown error");
    }
    // Reached only after a caught exception; the event then counts as not handled.
    return false;
}

}  // namespace ts
