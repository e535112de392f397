#pragma once

#include <QStringList>

#include "cli/cli_platform.h"

namespace ts::cli {

/// Runs turnscope-pdf, the helper that writes the report's and the certificate's PDF (fonts
/// and the PDF writer need QtGui, which this program leaves out), with `args`; what it prints
/// goes to this program's standard output and error. An interruption ends it (it writes
/// nothing then) and says "interrupted; no `what` was written". Gives the exit code: 0
/// written; 2, 4 and 7 as the helper gives them; 1 for anything else.
int runPdfWriter(CliPlatform& platform, const QStringList& args, const char* what);

}  // namespace ts::cli
