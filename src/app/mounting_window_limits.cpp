// The mounting check window's limits: taken as turnscope-cli takes them, and read from and
// written to the profile of the part number (ProfileStore), the one the commissioning uses.
#include "app/mounting_window.h"
#include "app/profile_store.h"
#include "app/user_settings.h"
#include "mounting/limit_values.h"

namespace ts {

mounting::Limits MountingWindow::limits() const {
    mounting::Limits l;
    l.gapMinUm = gapMin_->value();
    l.gapMaxUm = gapMax_->value();
    l.gapVariationMaxUm = gapVariation_->value();
    if (const std::optional<double> level = signalMin_->value()) {
        l.signalMin = static_cast<int>(*level);
    }
    return l;
}

std::optional<double> MountingWindow::nominal() const {
    return gapNominal_->value();
}

QString MountingWindow::limitsProblem() const {
    for (const LimitField* field : {gapMin_, gapMax_, gapVariation_, signalMin_, gapNominal_}) {
        if (field->marked()) return field->problem();
    }
    return {};
}

void MountingWindow::markConflicts() {
    const mounting::Limits l = limits();
    const std::optional<double> n = nominal();
    const bool inverted = l.gapMinUm && l.gapMaxUm && *l.gapMinUm > *l.gapMaxUm;
    const QString why =
        inverted ? QStringLiteral("the least air gap is above the largest") : QString();
    gapMin_->setConflict(why);
    gapMax_->setConflict(why);
    QString nominalWhy;
    if (!inverted && n) {
        if (const auto conflict = mounting::limitsConflict(l, n)) {
            nominalWhy = QString::fromStdString(*conflict);
        }
    }
    gapNominal_->setConflict(nominalWhy);
    const QString problem = limitsProblem();
    limitsProblem_->setText(problem.isEmpty() ? QString()
                                              : QStringLiteral("Limits: ") + problem + QChar('.'));
    limitsProblem_->setVisible(!problem.isEmpty());
}

void MountingWindow::limitsEdited() {
    if (loadingLimits_) return;
    markConflicts();
    storeLimits();
    judgeAgain();
    pacer_->offer();
    pacer_->flush();  // an edit is shown at once
}

void MountingWindow::loadLimits() {
    const commission::Profile p = ProfileStore::shared().load(partNumber_);
    loadingLimits_ = true;
    gapMin_->setValue(p.limits.gapMinUm);
    gapMax_->setValue(p.limits.gapMaxUm);
    gapVariation_->setValue(p.limits.gapVariationMaxUm);
    signalMin_->setValue(p.limits.signalMin ? std::optional<double>(*p.limits.signalMin)
                                            : std::nullopt);
    gapNominal_->setValue(p.gapNominalUm);
    loadingLimits_ = false;
    limitsEdited();
}

void MountingWindow::storeLimits() {
    // Limits that cannot be used are the user's to mend in the field; the profile keeps the
    // last ones that could.
    if (loadingLimits_ || partNumber_.empty() || !limitsProblem().isEmpty()) return;
    ProfileStore& store = ProfileStore::shared();
    commission::Profile p = store.load(partNumber_);
    if (p.limits == limits() && p.gapNominalUm == nominal()) return;
    p.limits = limits();
    p.gapNominalUm = nominal();
    store.store(partNumber_, p);
}

void MountingWindow::profileStored(const std::string& partNumber) {
    if (partNumber != partNumber_ || partNumber_.empty()) return;
    // The window's own edit comes back as it went: the fields keep what was typed.
    const commission::Profile p = ProfileStore::shared().load(partNumber_);
    if (limitsProblem().isEmpty() && p.limits == limits() && p.gapNominalUm == nominal()) return;
    loadLimits();
}

void MountingWindow::storeCheckSettings() {
    UserSettings stored;
    stored.setValue(QStringLiteral("MountingCheck/revolutions"), revolutions_->value());
    stored.setValue(QStringLiteral("MountingCheck/timeout_s"), timeout_->value());
}

}  // namespace ts
