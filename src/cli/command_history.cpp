// history: the service log, each change with its outcome, oldest first, read as a stream.
#include <QFile>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/service_history.h"
#include "session/service_log.h"

namespace ts::cli {

namespace {

void reportUnreadable(int count, const std::string& path, std::ostream& err) {
    if (count <= 0) return;
    const bool one = count == 1;
    err << "turnscope-cli: " << count << (one ? " line" : " lines") << " of " << printable(path)
        << " could not be read and " << (one ? "was" : "were") << " skipped\n";
}

}  // namespace

int runHistory(const CliRequest& request, CliPlatform& platform) {
    const std::string path = request.logPath.empty() ? platform.serviceLogPath : request.logPath;
    if (path.empty()) {
        platform.err << "turnscope-cli: the system names no folder for the service log\n";
        return kExitFailed;
    }
    // Commissioning procedures have columns of their own: one row each, what a shift's
    // yield is counted from.
    const bool procedures = request.history.action == kCommissionAction;
    ResultWriter writer(platform.out, request.format,
                        procedures ? commissionColumns() : historyColumns(), TextLayout::Lines,
                        platform.decimalPoint);
    QFile file(QString::fromStdString(path));
    if (!file.exists()) {
        // Nothing has been changed from this account yet: an empty history.
        platform.err << "turnscope-cli: no service log at " << printable(path) << " yet\n";
        return writer.finish() ? kExitOk : kExitFailed;
    }
    auto unreadableFile = [&] {
        platform.err << "turnscope-cli: cannot read the service log " << printable(path) << ": "
                     << file.errorString().toStdString() << "\n";
        return kExitFailed;
    };
    if (!file.open(QIODevice::ReadOnly)) return unreadableFile();

    HistoryReader reader(request.history);
    // A file is read twice (the first time only to learn where its entries end), so that the
    // entries come out in order without the whole log in memory; a pipe once.
    const bool twice = !file.isSequential();
    if (twice) {
        reader.scan(file);
        if (file.error() != QFileDevice::NoError || !file.seek(0)) return unreadableFile();
        reportUnreadable(reader.unreadable(), path, platform.err);
    }
    const bool whole = reader.entries(file, [&](const HistoryEntry& entry) {
        return writer.write(procedures ? commissionValues(entry) : historyValues(entry));
    });
    if (!whole) return kExitFailed;  // the output was closed
    if (file.error() != QFileDevice::NoError) return unreadableFile();
    if (!twice) reportUnreadable(reader.unreadable(), path, platform.err);
    return writer.finish() ? kExitOk : kExitFailed;
}

}  // namespace ts::cli
