// The mounting check window's limits: taken as turnscope-cli takes them, kept for each part
// number, and a check judged again by changed limits written to the service log; and the
// check before of the encoder, found in the service log.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include "app/mounting_window.h"
#include "app/user_settings.h"
#include "mounting/limit_values.h"
#include "session/session_runner.h"

namespace ts {

namespace {

/// A limit field's settings key: its text as typed ("" for none). Settings written before the
/// fields took text hold a number under the key without "_text", 0 for none.
struct LimitKey {
    const char* text;
    const char* number;
};
constexpr LimitKey kGapMin{"gap_min_text", "gap_min_um"};
constexpr LimitKey kGapMax{"gap_max_text", "gap_max_um"};
constexpr LimitKey kGapVariation{"gap_variation_max_text", "gap_variation_max_um"};
constexpr LimitKey kSignalMin{"signal_min_text", "signal_min"};
constexpr LimitKey kGapNominal{"gap_nominal_text", nullptr};

QString storedText(const QSettings& stored, const LimitKey& key) {
    const QString text = QString::fromLatin1(key.text);
    if (stored.contains(text)) return stored.value(text).toString();
    if (key.number == nullptr) return {};
    const double v = stored.value(QString::fromLatin1(key.number), 0.0).toDouble();
    return v > 0.0 ? QString::number(v, 'g', 10) : QString();
}

}  // namespace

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
    // A check that has ended is judged again by the limits as they are now, when they can be
    // used; that judgement goes to the service log a moment after the last edit.
    if (latest_ && !running_ && limitsProblem().isEmpty()) {
        mounting::CheckResult& r = shown_->result;
        r.settings.gapNominalUm = nominal();
        r = mounting::judgedBy(r, limits());
        judgementPending_ =
            r.settings.limits != loggedLimits_ || r.settings.gapNominalUm != loggedNominal_;
        if (judgementPending_) {
            commitTimer_.start();
        } else {
            commitTimer_.stop();
        }
    }
    pacer_->offer();
    pacer_->flush();  // an edit is shown at once
}

QString MountingWindow::settingsGroup() const {
    // The part number is the encoder's text: as hexadecimal it can be no key's syntax.
    const QByteArray part(partNumber_.data(), static_cast<qsizetype>(partNumber_.size()));
    return QStringLiteral("MountingCheck/limits/") + QString::fromLatin1(part.toHex());
}

void MountingWindow::loadLimits() {
    UserSettings stored;
    loadingLimits_ = true;
    stored.beginGroup(settingsGroup());
    gapMin_->setText(storedText(stored, kGapMin));
    gapMax_->setText(storedText(stored, kGapMax));
    gapVariation_->setText(storedText(stored, kGapVariation));
    signalMin_->setText(storedText(stored, kSignalMin));
    gapNominal_->setText(storedText(stored, kGapNominal));
    loadingLimits_ = false;
    limitsEdited();
}

void MountingWindow::storeLimits() {
    if (loadingLimits_) return;
    UserSettings stored;
    stored.setValue(QStringLiteral("MountingCheck/revolutions"), revolutions_->value());
    stored.setValue(QStringLiteral("MountingCheck/timeout_s"), timeout_->value());
    if (partNumber_.empty()) return;
    stored.beginGroup(settingsGroup());
    const std::pair<LimitKey, LimitField*> fields[] = {{kGapMin, gapMin_},
                                                       {kGapMax, gapMax_},
                                                       {kGapVariation, gapVariation_},
                                                       {kSignalMin, signalMin_},
                                                       {kGapNominal, gapNominal_}};
    // As typed, also a text the field does not accept: it is the user's, to be mended.
    for (const auto& [key, field] : fields) {
        stored.setValue(QString::fromLatin1(key.text), field->text().trimmed());
    }
}

void MountingWindow::commitJudgement() {
    commitTimer_.stop();
    if (!judgementPending_ || !shown_ || !latest_) return;
    judgementPending_ = false;
    const MountCheckReport judged = *shown_;
    loggedLimits_ = judged.result.settings.limits;
    loggedNominal_ = judged.result.settings.gapNominalUm;
    const std::string of = latest_->logId;
    links_.runner.post([judged, of](EncoderSession& s) { s.logJudgedAgain(judged, of); });
}

void MountingWindow::findPrevious(const EncoderIdentity& encoder) {
    cancelFindPrevious();
    if (links_.serviceLogPath.empty() || !serialKnown(encoder)) return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    finderCancelled_ = cancelled;
    const QString path = QString::fromStdString(links_.serviceLogPath);
    QPointer<MountingWindow> self(this);
    finder_ = QThread::create([self, path, encoder, cancelled] {
        std::optional<LoggedCheck> found =
            latestLoggedCheck(path, encoder, {}, [cancelled] { return cancelled->load(); });
        if (cancelled->load()) return;
        // Back on the window's thread: kept only when nothing newer was seen meanwhile.
        QMetaObject::invokeMethod(
            qApp,
            [self, encoder, found = std::move(found), cancelled] {
                if (!self || cancelled->load()) return;
                if (sameEncoder(self->encoderShown_, encoder) && !self->latestOfEncoder_ && found) {
                    self->latestOfEncoder_ = found;
                    if (!self->running_ && !self->starting_) self->previous_ = found;
                    self->pacer_->offer();
                }
            },
            Qt::QueuedConnection);
    });
    connect(finder_, &QThread::finished, finder_, &QObject::deleteLater);
    connect(finder_, &QThread::finished, this, [this, f = finder_] {
        if (finder_ == f) finder_ = nullptr;
    });
    finder_->start();
}

void MountingWindow::cancelFindPrevious() {
    if (finderCancelled_) finderCancelled_->store(true);
    if (finder_ != nullptr) {
        // It gives up between two blocks of the log: a moment at most.
        finder_->wait();
        finder_ = nullptr;
    }
}

bool MountingWindow::waitForPrevious(int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (finder_ != nullptr && waited.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
    return finder_ == nullptr;
}

}  // namespace ts
