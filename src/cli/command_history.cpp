// history: the service log, each change with its outcome, oldest first, read as a stream.
#include <QFile>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/option_reader.h"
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

namespace {

/// The log is all history reads: no port, no simulated encoder. Its --serial (the simulated
/// encoder's option elsewhere) names the encoder to list.
constexpr std::string_view kHistoryOptions[] = {"serial", "since", "action"};

std::string readHistoryOptions(const OptionReader& options, CliRequest& r) {
    if (options.isSet("since")) {
        const std::string v = options.value("since");
        r.history.since = parseSince(v);
        if (!r.history.since) {
            return rejected("since", "a UTC date (2026-12-13) or date and time (2026-12-13T09:46)",
                            v);
        }
    }
    if (options.isSet("action")) {
        r.history.action = options.value("action");
        if (!historyActionNamed(r.history.action)) {
            std::vector<std::string> names;
            for (const std::string_view name : historyActionNames()) names.emplace_back(name);
            return rejected("action", wordList(names), r.history.action);
        }
    }
    return options.nonEmpty("serial", "a serial number", r.history.serial);
}

}  // namespace

constinit const CommandSpec kHistoryCommand{
    .command = Command::History,
    .word = "history",
    .searches = false,
    .own = kHistoryOptions,
    .read = readHistoryOptions,
    .run = runHistory,
};

}  // namespace ts::cli
