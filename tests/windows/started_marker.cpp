// Linked into every test program of the Windows build. Before main() runs, it creates the
// file that TURNSCOPE_STARTED_MARKER names: tests/windows/run-under-wine tells by it a program
// that wine failed to start (never got this far) from a test that ran and failed.
#include <cstdio>
#include <cstdlib>

namespace {

struct StartedMarker {
    StartedMarker() {
        const char* path = std::getenv("TURNSCOPE_STARTED_MARKER");
        if (path == nullptr || *path == '\0') return;
        if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
    }
};

const StartedMarker kStartedMarker;

}  // namespace
