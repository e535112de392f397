#pragma once

#include <QJsonObject>
#include <string>

#include "mounting/check_result.h"

namespace ts {

/// A mounting check judged again as the service log's "judgement" object: "of" (the id of the
/// check's line), what the check is judged to now ("verdict", "limits" with the nominal gap,
/// "failures", "advice") and what it was judged to when it ended ("was": its own "verdict"
/// and "limits"), each as mountCheckJson() writes them. `ran` is the check as it ended,
/// `judged` the same check judged by the other limits.
QJsonObject mountCheckJudgementJson(const std::string& checkId, const mounting::CheckResult& ran,
                                    const mounting::CheckResult& judged);

}  // namespace ts
