#include "util/parent_console.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#endif

namespace ts {

#ifdef _WIN32
namespace {

bool gAttached = false;

/// True when the standard handle leads somewhere already (a file, a pipe, a console).
bool leadsSomewhere(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attachParentConsole() {
    if (gAttached) return;
    const bool out = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool err = leadsSomewhere(STD_ERROR_HANDLE);
    if (out && err) return;
    // ERROR_ACCESS_DENIED: attached already (wine attaches a GUI program to the console of
    // the program that started it).
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return;  // started without a console
    }
    gAttached = true;
    if (!out && std::freopen("CONOUT$", "w", stdout) == nullptr) return;
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

void detachParentConsole() {
    if (!gAttached) return;
    std::fflush(stdout);
    std::fflush(stderr);
    FreeConsole();
    gAttached = false;
}
#else
void attachParentConsole() {}
void detachParentConsole() {}
#endif

}  // namespace ts
