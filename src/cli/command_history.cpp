// history: the service log, each change with its outcome, oldest first.
#include <QFile>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/service_history.h"
#include "session/service_log.h"

namespace ts::cli {

int runHistory(const CliRequest& request, CliPlatform& platform) {
    const std::string path = request.logPath.empty() ? platform.serviceLogPath : request.logPath;
    if (path.empty()) {
        platform.err << "turnscope-cli: the system names no folder for the service log\n";
        return kExitFailed;
    }
    ResultWriter writer(platform.out, request.format, historyColumns(), TextLayout::Lines,
                        platform.decimalPoint);
    QFile file(QString::fromStdString(path));
    if (!file.exists()) {
        // Nothing has been changed from this account yet: an empty history.
        platform.err << "turnscope-cli: no service log at " << printable(path) << " yet\n";
        return writer.finish() ? kExitOk : kExitFailed;
    }
    QByteArray contents;
    if (file.open(QIODevice::ReadOnly)) contents = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        platform.err << "turnscope-cli: cannot read the service log " << printable(path) << ": "
                     << file.errorString().toStdString() << "\n";
        return kExitFailed;
    }

    const History history = readHistory(contents);
    if (history.unreadable > 0) {
        const bool one = history.unreadable == 1;
        platform.err << "turnscope-cli: " << history.unreadable << (one ? " line" : " lines")
                     << " of " << printable(path) << " could not be read and "
                     << (one ? "was" : "were") << " skipped\n";
    }
    for (const HistoryEntry& entry : history.entries) {
        if (!matches(entry, request.history)) continue;
        if (!writer.write(historyValues(entry))) return kExitFailed;
    }
    return writer.finish() ? kExitOk : kExitFailed;
}

}  // namespace ts::cli
