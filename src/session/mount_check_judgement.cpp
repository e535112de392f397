/*
 * Writes both results through mountCheckJson and copies fields out of them, so each piece reads
 * exactly as it does in a check's own object.
 */
#include "session/mount_check_judgement.h"

#include "session/mount_check_json.h"

namespace ts {

QJsonObject mountCheckJudgementJson(const std::string& checkId, const mounting::CheckResult& ran,
                                    const mounting::CheckResult& judged) {
    // The pieces of the check's own object that limits decide, written as a check writes them.
    const QJsonObject before = mountCheckJson(ran);
    const QJsonObject now = mountCheckJson(judged);
    const QString verdict = QStringLiteral("verdict");
    const QString limits = QStringLiteral("limits");
    // Verdict, limits, failures and advice come from the re-judged result; "was" keeps only the
    // original verdict and limits.
    return {{QStringLiteral("of"), QString::fromStdString(checkId)},
            {verdict, now.value(verdict)},
            {limits, now.value(limits)},
            {QStringLiteral("failures"), now.value(QStringLiteral("failures"))},
            {QStringLiteral("advice"), now.value(QStringLiteral("advice"))},
            {QStringLiteral("was"),
             QJsonObject{{verdict, before.value(verdict)}, {limits, before.value(limits)}}}};
}

}  // namespace ts
