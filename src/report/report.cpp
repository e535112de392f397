/*
 * Small queries over a Report that the JSON and PDF writers share: the latest self-calibration or
 * change of an action, whether a check is complete, which check to show, and an outcome in words.
 */
#include "report/report.h"

namespace ts::report {

const Change* latestSelfCalibration(const Report& report) {
    // Changes are kept oldest first, so walking from the back makes the first match the latest
    // one.
    for (auto c = report.changes.rbegin(); c != report.changes.rend(); ++c) {
        if (c->action == QStringLiteral("selfcal") &&
            c->after.value(QStringLiteral("counter")).isDouble())
            return &*c;
    }
    return nullptr;
}

const Change* latestChange(const std::vector<Change>& changes, const QString& action) {
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        if (c->action == action && c->outcome) return &*c;
    }
    return nullptr;
}

bool checkComplete(const MountingCheck& check) {
    return check.check.value(QStringLiteral("ended")).toString() == QStringLiteral("complete");
}

std::optional<CheckChoice> CheckChoice::parse(const QString& text) {
    if (text == QStringLiteral("latest")) return CheckChoice{Pick::Latest, {}};
    if (text == QStringLiteral("latest-complete")) return CheckChoice{Pick::LatestComplete, {}};
    // Tested only after the two keywords, so any other non-blank text, untrimmed, becomes an id.
    if (text.trimmed().isEmpty()) return std::nullopt;
    return CheckChoice{Pick::Id, text};
}

QString outcomeText(const Change& change) {
    if (change.event) return QStringLiteral("done");
    if (!change.outcome) return QStringLiteral("no outcome recorded");
    return change.result.isEmpty() ? QStringLiteral("-") : change.result;
}

}  // namespace ts::report
