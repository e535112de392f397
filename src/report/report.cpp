#include "report/report.h"

namespace ts::report {

const Change* latestSelfCalibration(const Report& report) {
    for (auto c = report.changes.rbegin(); c != report.changes.rend(); ++c) {
        if (c->action == QStringLiteral("selfcal") &&
            c->after.value(QStringLiteral("counter")).isDouble())
            return &*c;
    }
    return nullptr;
}

QString outcomeText(const Change& change) {
    if (change.event) return QStringLiteral("done");
    if (!change.outcome) return QStringLiteral("no outcome recorded");
    return change.result.isEmpty() ? QStringLiteral("-") : change.result;
}

}  // namespace ts::report
