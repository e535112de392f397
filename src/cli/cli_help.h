#pragma once

#include <QCommandLineParser>

namespace ts::cli {

/// Declares turnscope-cli's description, its command and every option it takes (with the
/// words --help prints) to `parser`.
void declareOptions(QCommandLineParser& parser);

}  // namespace ts::cli
