/*
 * Runs the mounting check's window on the shared encoder session: setting and limit fields,
 * air-gap and signal plots over the shaft angle, a verdict panel, a gap gauge, and advice,
 * comparison and status lines. Start posts a check to the session runner under this window's
 * owner; progress and end reports come back as signals, become shown_, and are drawn through a
 * refresh pacer. While the window is visible and no check runs, it asks the session to watch the
 * gap and feeds poll replies to the gauge and to the plots' present-angle marker. Reports of
 * checks owned by another front end only record which owner holds the line. commitJudgement is
 * called before a start, when another encoder is shown, on close and from a single-shot timer.
 */
#include "app/mounting_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QJsonArray>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <variant>

#include "app/profile_store.h"
#include "app/prompter.h"
#include "app/user_settings.h"
#include "app/widgets.h"
#include "mounting/check_comparison.h"
#include "mounting/check_texts.h"
#include "session/mount_check_json.h"
#include "session/session_runner.h"
#include "util/encoder_text.h"

namespace ts {

namespace {

// Verdict panel colours: a pass, a fail, any other verdict, and no verdict yet.
constexpr Rgb kPassColour = 0x40C040;
constexpr Rgb kFailColour = 0xFF5B5B;
constexpr Rgb kIncompleteColour = 0xFFAA00;
constexpr Rgb kNoVerdictColour = 0xC0C0C0;
/// The gauge shows the mean of this many air gaps read last: a fifth of a second at the
/// watch's 25 a second, steady to the eye and quick to follow the screw.
constexpr std::size_t kGaugeReadings = 5;

// The std::string is taken as UTF-8.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Reads o[key][inner]: a missing key, or a value that is not a number at either level, gives no
// value, because toObject() of anything that is not an object is an empty object.
std::optional<double> numberAt(const QJsonObject& o, const char* key, const char* inner) {
    const QJsonValue v =
        o.value(QString::fromLatin1(key)).toObject().value(QString::fromLatin1(inner));
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

/// A logged check's figures, to compare another with.
mounting::CheckSummary summaryOf(const QJsonObject& check) {
    // Each figure missing from the logged JSON stays empty instead of reading as zero.
    mounting::CheckSummary s;
    s.runoutUm = numberAt(check, "once_per_turn", "amplitude_um");
    s.meanGapUm = numberAt(check, "gap_um", "mean");
    s.gapMinUm = numberAt(check, "gap_um", "min");
    s.signalMin = numberAt(check, "signal", "min");
    return s;
}

/// A logged check's bin means of `key` ("gap_mean", "signal_mean"), for the plot.
std::array<std::optional<double>, mounting::kBinCount> binMeans(const QJsonObject& check,
                                                                const char* key) {
    // Every bin starts empty. A shorter array leaves the trailing bins empty, entries past
    // kBinCount are ignored, and a null or text entry leaves its bin empty.
    std::array<std::optional<double>, mounting::kBinCount> out{};
    const QJsonArray values =
        check.value(QStringLiteral("bins")).toObject().value(QString::fromLatin1(key)).toArray();
    for (qsizetype i = 0; i < values.size() && i < mounting::kBinCount; ++i) {
        if (values[i].isDouble()) out[static_cast<std::size_t>(i)] = values[i].toDouble();
    }
    return out;
}

}  // namespace

MountingWindow::MountingWindow(Links links, QWidget* parent)
    : QWidget(parent, Qt::Window), links_(std::move(links)) {
    setWindowTitle(QStringLiteral("Mounting check"));
    // Closing only hides the window, so the pointer the main window keeps stays valid and a
    // reopened window still holds its last check.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* layout = new QVBoxLayout(this);
    encoder_ = new QLabel(this);
    encoder_->setTextFormat(Qt::PlainText);
    layout->addWidget(encoder_);

    auto* settings = new QGridLayout;
    auto label = [this](const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    // Revolutions run from 1 to 100 and the time-out from 1 to 3600 s; QSpinBox clamps a stored
    // value outside these ranges.
    revolutions_ = new QSpinBox(this);
    revolutions_->setRange(1, 100);
    timeout_ = new QSpinBox(this);
    timeout_->setRange(1, 3600);
    timeout_->setSuffix(QStringLiteral(" s"));
    gapMin_ = new LimitField(LimitField::Kind::Micrometres, this);
    gapMax_ = new LimitField(LimitField::Kind::Micrometres, this);
    gapVariation_ = new LimitField(LimitField::Kind::Micrometres, this);
    signalMin_ = new LimitField(LimitField::Kind::SignalLevel, this);
    gapNominal_ = new LimitField(LimitField::Kind::Micrometres, this);
    // One row of captions over one row of inputs, in this order.
    const std::pair<const char*, QWidget*> fields[] = {
        {"Revolutions", revolutions_},
        {"Time-out", timeout_},
        {"Air gap at least (\u00B5m)", gapMin_},
        {"Air gap at most (\u00B5m)", gapMax_},
        {"Peak to peak at most (\u00B5m)", gapVariation_},
        {"Signal level at least", signalMin_},
        {"Nominal gap (\u00B5m)", gapNominal_},
    };
    int column = 0;
    for (const auto& [caption, field] : fields) {
        settings->addWidget(label(caption), 0, column);
        settings->addWidget(field, 1, column++);
    }
    // After the loop column is 7, so the empty column after the last field takes all spare width
    // and keeps the fields packed to the left.
    settings->setColumnStretch(column, 1);
    layout->addLayout(settings);
    limitsProblem_ = new QLabel(this);
    limitsProblem_->setTextFormat(Qt::PlainText);
    limitsProblem_->setWordWrap(true);
    QPalette warn = limitsProblem_->palette();
    warn.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    limitsProblem_->setPalette(warn);
    // Hidden at start; red text when shown.
    limitsProblem_->hide();
    layout->addWidget(limitsProblem_);

    auto* middle = new QHBoxLayout;
    auto* plots = new QVBoxLayout;
    gapPlot_ = new AnglePlot(QStringLiteral("Air gap"), QStringLiteral("\u00B5m"), 0, this);
    signalPlot_ = new AnglePlot(QStringLiteral("Signal level"), QString(), 0, this);
    plots->addWidget(gapPlot_, 3);
    plots->addWidget(signalPlot_, 2);
    middle->addLayout(plots, 1);
    auto* side = new QVBoxLayout;
    verdict_ = new QLabel(this);
    verdict_->setTextFormat(Qt::PlainText);
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setMinimumHeight(40);
    QFont big = verdict_->font();
    big.setPixelSize(24);
    big.setBold(true);
    verdict_->setFont(big);
    verdict_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    side->addWidget(verdict_);
    gauge_ = new GapGauge(this);
    side->addWidget(gauge_);
    // No parent here: QScrollArea::setWidget takes ownership of the label.
    figures_ = new QLabel;
    figures_->setTextFormat(Qt::PlainText);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    figures_->setWordWrap(true);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(figures_);
    scroll->setWidgetResizable(true);
    scroll->setFrameStyle(QFrame::NoFrame);
    side->addWidget(scroll, 1);
    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    // A fixed width for the side column leaves every change of window width to the plots.
    sideBox->setFixedWidth(340);
    side->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(sideBox);
    layout->addLayout(middle, 1);

    // Advice, comparison and status lines share one setup and stack in this order below the plots.
    for (QLabel** l : {&advice_, &comparison_, &status_}) {
        *l = new QLabel(this);
        (*l)->setTextFormat(Qt::PlainText);
        (*l)->setWordWrap(true);
        (*l)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(*l);
    }
    QFont bold = advice_->font();
    bold.setBold(true);
    advice_->setFont(bold);

    buttons_ = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("&Start"), this);
    stop_ = new QPushButton(QStringLiteral("S&top"), this);
    save_ = new QPushButton(QStringLiteral("Sa&ve\u2026"), this);
    buttons_->addWidget(start_);
    buttons_->addWidget(stop_);
    buttons_->addWidget(save_);
    buttons_->addStretch(1);
    layout->addLayout(buttons_);
    resize(1120, 780);

    // draw() runs through the pacer, so reports offered faster than its period are drawn once,
    // from the latest state.
    pacer_ = new RefreshPacer(
        links_.clock, [this] { draw(); }, this);
    // Once started, it calls commitJudgement once, 1.5 s later.
    commitTimer_.setSingleShot(true);
    commitTimer_.setInterval(1500);
    connect(&commitTimer_, &QTimer::timeout, this, [this] { commitJudgement(); });

    {
        // Read in a scope of its own; with nothing stored the check runs one revolution with a 60
        // s time-out.
        const UserSettings stored;
        revolutions_->setValue(
            stored.value(QStringLiteral("MountingCheck/revolutions"), 1).toInt());
        timeout_->setValue(stored.value(QStringLiteral("MountingCheck/timeout_s"), 60).toInt());
    }
    // Each change of either spin box is written back to the user settings.
    connect(revolutions_, &QSpinBox::valueChanged, this, [this] { storeCheckSettings(); });
    connect(timeout_, &QSpinBox::valueChanged, this, [this] { storeCheckSettings(); });
    for (LimitField* field : {gapMin_, gapMax_, gapVariation_, signalMin_, gapNominal_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { limitsEdited(); });
    }
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });

    EncoderSession& s = links_.runner.session();
    // Its own checks are shown; of another front end's (the commissioning's) it only notes
    // that the line is taken.
    connect(&s, &EncoderSession::mountCheckProgress, this, [this](const MountCheckReport& r) {
        if (r.owner.is(owner_)) {
            takeReport(r, false);
        } else {
            takeOthers(r, false);
        }
    });
    // A check of another owner frees the line; an own check that started has ended; an own check
    // that never started was refused, with its reason.
    connect(&s, &EncoderSession::mountCheckEnded, this, [this](const MountCheckReport& r) {
        if (!r.owner.is(owner_)) {
            takeOthers(r, true);
        } else if (r.started) {
            takeReport(r, true);
        } else {
            takeRefusal(r);
        }
    });
    connect(&ProfileStore::shared(), &ProfileStore::stored, this,
            [this](const std::string& part) { profileStored(part); });
    connect(&s, &EncoderSession::polled, this, [this](const PollReport& r) { takeReading(r); });
    // Poll replies in a batch are taken in order; other report kinds are not used here.
    connect(&s, &EncoderSession::reportsBatched, this, [this](const ReportBatch& batch) {
        for (const auto& item : batch) {
            if (const auto* poll = std::get_if<PollReport>(&item)) takeReading(*poll);
        }
    });
    // The gauge's quiet text depends on whether "Read encoder" is on.
    connect(&s, &EncoderSession::readEncoderChanged, this, [this] { drawGauge(); });
    connect(&s, &EncoderSession::connected, this, [this] { showEncoder(); });
    connect(&s, &EncoderSession::portClosed, this, [this] { showEncoder(); });
    // A window opened while an encoder is already connected shows it at once.
    showEncoder();
    status_->setText(QStringLiteral(
        "Turn the shaft slowly, by hand, once round (or as often as the revolutions say) "
        "after Start."));
}

MountingWindow::~MountingWindow() {
    cancelFindPrevious();
}

void MountingWindow::start() {
    // Nothing is posted without a connected encoder to bind the check to.
    const std::optional<CommandTarget> target = links_.target();
    if (!target) {
        status_->setText(QStringLiteral("No encoder is connected."));
        return;
    }
    // A second click before the first has run would start it twice.
    if (starting_ || running_) return;
    const QString problem = limitsProblem();
    if (!problem.isEmpty()) {
        status_->setText(QStringLiteral("The check did not start: ") + problem + QChar('.'));
        // Focus goes to the first field, in layout order, that the limits check marked.
        for (LimitField* field : {gapMin_, gapMax_, gapVariation_, signalMin_, gapNominal_}) {
            if (field->marked()) {
                field->setFocus();
                break;
            }
        }
        return;
    }
    // What is on show is committed before the new check replaces it.
    commitJudgement();
    mounting::CheckSettings settings{revolutions_->value(), static_cast<double>(timeout_->value()),
                                     limits()};
    settings.gapNominalUm = nominal();
    // Set before posting, so enableButtons disables Start and the fields, and followGap stops the
    // gap watch while the check starts.
    starting_ = true;
    // The check that ended last of this encoder is the one before the new one.
    previous_ = latestOfEncoder_;
    enableButtons();
    followGap();
    status_->setText(QStringLiteral("Starting\u2026"));
    // The target, settings and owner are captured by value because the command runs later,
    // possibly on the session's own thread.
    links_.runner.post([t = *target, settings, owner = owner_](EncoderSession& s) {
        s.startMountCheck(t, settings, owner);
    });
}

void MountingWindow::stop() {
    // Posted whether or not a check runs; the session is handed this window's owner.
    links_.runner.post([owner = owner_](EncoderSession& s) { s.stopMountCheck(owner); });
}

void MountingWindow::takeReport(const MountCheckReport& report, bool ended) {
    // Both the latest report and the one on show become this report, replacing any check that was
    // being shown.
    latest_ = report;
    shown_ = report;
    judgementPending_ = false;
    if (ended) {
        // Shown by the limits it ran with; it is the check before the next one.
        loggedLimits_ = report.result.settings.limits;
        loggedNominal_ = report.result.settings.gapNominalUm;
        latestOfEncoder_ = LoggedCheck{QDateTime::currentDateTimeUtc(), text(report.logId),
                                       mountCheckJson(report.result)};
    }
    running_ = !ended;
    starting_ = false;
    enableButtons();
    followGap();
    // The pacing period follows the refresh rate of the screen the window is on, with 0.0 passed
    // when it has none.
    pacer_->setPeriodMs(
        RefreshPacer::periodForRate(screen() != nullptr ? screen()->refreshRate() : 0.0));
    pacer_->offer();
    // The end is shown at once, whatever was drawn a moment ago.
    if (ended) pacer_->flush();
}

void MountingWindow::takeOthers(const MountCheckReport& report, bool ended) {
    // A check that waits for the line, or did not start, holds nothing; one that ended has
    // let it go.
    const bool holds = !ended && report.started;
    // Example: a started progress report of "the commissioning" makes it the holder; its end
    // report, or any report that holds nothing, clears the holder only when the name matches;
    // otherwise the holder stays.
    const std::string holder = holds                              ? report.owner.name
                               : lineHolder_ == report.owner.name ? std::string()
                                                                  : lineHolder_;
    // Progress reports come often, so the gauge is redrawn only when the holder changes.
    if (holder == lineHolder_) return;
    lineHolder_ = holder;
    drawGauge();
}

void MountingWindow::takeRefusal(const MountCheckReport& report) {
    // A refused check ends the starting state, frees the buttons and resumes the gap watch.
    starting_ = false;
    enableButtons();
    followGap();
    status_->setText(QStringLiteral("The check did not start: ") + text(report.reason) +
                     QChar('.'));
}

void MountingWindow::takeReading(const PollReport& r) {
    // During a check, or while hidden, readings feed neither the gauge nor the marker.
    if (running_ || !isVisible()) return;
    const protocol::DecodedReply& d = r.decoded;
    // The angle comes only from a decoded position without an encoder error, so the last good
    // angle stays otherwise.
    if (d.positionDecoded && !r.encoderError) angle_ = r.angleDegrees;
    // Gap and level are taken only as a pair, so the mean and the level always come from the same
    // replies.
    if (d.airGap && d.receivedSignalLevel) {
        gaps_.push_back(*d.airGap);
        while (gaps_.size() > kGaugeReadings) gaps_.pop_front();
        level_ = *d.receivedSignalLevel;
    }
    drawGauge();
    // The plots mark where the shaft is now, against the angle the advice works at; a move
    // of less than half a degree (about a pixel) is not drawn.
    const std::optional<double> now = presentAngle();
    for (AnglePlot* plot : {gapPlot_, signalPlot_}) {
        const std::optional<double>& shown = plot->data().presentAngle;
        // Example: a marker at 10.2° with the shaft now at 10.6° differs by 0.4° and is left; a
        // marker missing or newly present is always redrawn.
        if (shown.has_value() == now.has_value() && (!now || std::fabs(*shown - *now) < 0.5))
            continue;
        AnglePlotData moved = plot->data();
        moved.presentAngle = now;
        plot->setData(moved);
    }
}

std::optional<double> MountingWindow::presentAngle() const {
    // While a check runs, the angle it read last; between checks, the gauge's.
    if (running_ || !angle_) return shown_ ? shown_->presentAngle : std::nullopt;
    return angle_;
}

void MountingWindow::drawGauge() {
    // GaugeData starts with no limits and no nominal gap.
    GaugeData g;
    // Limits the fields refuse are no band and no nominal gap: the line above the plots says
    // what is wrong with them.
    if (limitsProblem().isEmpty()) {
        g.limits = limits();
        g.nominalUm = mounting::nominalGap(g.limits, nominal());
    }
    if (!gaps_.empty()) {
        double sum = 0.0;
        for (const double gap : gaps_) sum += gap;
        // Example: readings 100, 102, 104, 98 and 96 µm give a gauge reading of 100 µm.
        g.gapUm = sum / static_cast<double>(gaps_.size());
    }
    g.signalLevel = level_;
    g.angle = angle_;
    // The advised ring comes only from a check on show between checks.
    if (shown_ && !running_) g.ring = shown_->result.advice.ring;
    // The first reason that applies is the one shown; with none, the gauge has no quiet text.
    if (!links_.target()) {
        g.quiet = QStringLiteral("No encoder connected.");
    } else if (!links_.runner.session().status().readEncoder) {
        g.quiet = QStringLiteral("\"Read encoder\" is off: no readings for the gauge.");
    } else if (running_ || starting_) {
        g.quiet = QStringLiteral("The check reads the encoder.");
    } else if (!lineHolder_.empty()) {
        // "the commissioning" opens the sentence.
        QString holder = text(lineHolder_);
        // lineHolder_ is not empty here, so the first character exists: "the commissioning"
        // becomes "The commissioning's mounting check reads the encoder."
        holder[0] = holder[0].toUpper();
        g.quiet = holder + QStringLiteral("'s mounting check reads the encoder.");
    }
    gauge_->setData(g);
}

void MountingWindow::followGap() {
    // The watch is wanted only while the window is visible and no check runs or starts.
    const bool want = isVisible() && !running_ && !starting_;
    // Posts only on a change, so repeated show and hide events hand the session nothing new.
    if (want == following_) return;
    following_ = want;
    if (!want) {
        // Old readings are dropped so a resumed watch does not show a stale mean or level.
        gaps_.clear();
        level_.reset();
    }
    links_.runner.post([want](EncoderSession& s) { s.setGapWatch(want); });
    drawGauge();
}

void MountingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing and hiding the window turn the session's gap watch on and off.
    followGap();
}

void MountingWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followGap();
}

void MountingWindow::showEncoder() {
    const std::optional<CommandTarget> target = links_.target();
    if (target) {
        encoder_->setText(QStringLiteral("Encoder: ") + latin1(describeEncoder(target->encoder)));
        // What the window shows of the encoder before goes to the log before the limits of
        // another part number are loaded.
        const bool another = !sameEncoder(target->encoder, encoderShown_);
        if (another) commitJudgement();
        std::string part = bareNumber(target->encoder.partNumber);
        // Limits are reloaded only when the bare part number changes.
        if (part != partNumber_) {
            partNumber_ = part;
            loadLimits();
        }
        if (another) {
            encoderShown_ = target->encoder;
            // The comparison base belongs to the old encoder; findPrevious is asked for this
            // encoder's earlier check.
            previous_.reset();
            latestOfEncoder_.reset();
            findPrevious(encoderShown_);
        }
    } else {
        encoder_->setText(QStringLiteral("No encoder connected"));
    }
    // Any connect or close drops the readings and angle of the line before.
    gaps_.clear();
    level_.reset();
    angle_.reset();
    enableButtons();
    drawGauge();
}

void MountingWindow::enableButtons() {
    const bool busy = running_ || starting_;
    start_->setEnabled(!busy && links_.target().has_value());
    stop_->setEnabled(running_);
    // Save needs a check on show and nothing running.
    save_->setEnabled(!busy && shown_.has_value());
    // The limits and settings a check runs with stay as they were while it runs.
    for (QWidget* w : {static_cast<QWidget*>(revolutions_), static_cast<QWidget*>(timeout_),
                       static_cast<QWidget*>(gapMin_), static_cast<QWidget*>(gapMax_),
                       static_cast<QWidget*>(gapVariation_), static_cast<QWidget*>(signalMin_),
                       static_cast<QWidget*>(gapNominal_)}) {
        w->setEnabled(!busy);
    }
}

void MountingWindow::draw() {
    // Numbers in the result texts use the system locale's decimal point.
    const std::string point = QLocale::system().decimalPoint().toStdString();
    AnglePlotData gap;
    AnglePlotData signal;
    // The check before is drawn from its logged bin means as an overlay.
    if (previous_) {
        gap.previous = binMeans(previous_->check, "gap_mean");
        signal.previous = binMeans(previous_->check, "signal_mean");
    }
    // The band of the limits typed; while the fields hold limits they refuse, that of the
    // limits the check shown was judged by.
    const mounting::Limits fieldLimits = limitsProblem().isEmpty() ? limits()
                                         : shown_                  ? shown_->result.settings.limits
                                                                   : mounting::Limits{};
    gap.bandLow = fieldLimits.gapMinUm;
    gap.bandHigh = fieldLimits.gapMaxUm;
    if (fieldLimits.signalMin) signal.bandLow = static_cast<double>(*fieldLimits.signalMin);
    gap.presentAngle = signal.presentAngle = presentAngle();
    // Without a check on show only the band and the marker are drawn; the verdict and text lines
    // keep what they held.
    if (!shown_) {
        gapPlot_->setData(gap);
        signalPlot_->setData(signal);
        return;
    }
    const mounting::CheckResult& r = shown_->result;
    const mounting::Limits& l = r.settings.limits;
    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const mounting::Bin& b = r.bins[i];
        // Bins the shaft never passed stay empty on both plots.
        if (!b.seen()) continue;
        gap.bins[i] = AnglePlotData::Span{b.gapMinUm, b.gapMeanUm(), b.gapMaxUm};
        signal.bins[i] = AnglePlotData::Span{static_cast<double>(b.signalMin), b.signalMean(),
                                             static_cast<double>(b.signalMax)};
    }
    // With a check on show, the band is set from the limits that check was judged by, replacing
    // the band set from the fields above.
    gap.bandLow = l.gapMinUm;
    gap.bandHigh = l.gapMaxUm;
    // Cleared first, since the field band may have set it and this check may have no signal
    // minimum.
    signal.bandLow.reset();
    if (l.signalMin) signal.bandLow = static_cast<double>(*l.signalMin);
    if (r.advice.ring) gap.targetAngle = signal.targetAngle = r.advice.ring->atDegrees;
    gapPlot_->setData(gap);
    signalPlot_->setData(signal);

    const std::optional<mounting::Verdict> v = r.judgement.verdict;
    verdict_->setText(text(mounting::verdictText(r)));
    // Example: no verdict gives grey; a verdict other than pass or fail gives amber.
    setColour(verdict_, !v                              ? kNoVerdictColour
                        : *v == mounting::Verdict::Pass ? kPassColour
                        : *v == mounting::Verdict::Fail ? kFailColour
                                                        : kIncompleteColour);
    QString figures;
    QString advice;
    for (const mounting::TextLine& line : mounting::resultLines(r, point)) {
        // The verdict is in its own panel; "Ended" is left out while the check runs.
        if (line.label == "Verdict" || (running_ && line.label == "Ended")) continue;
        if (line.label == "Advice") {
            // Advice lines go to their own bold line, and only once the check has ended.
            if (!running_) advice += text(line.value) + QChar('\n');
            continue;
        }
        figures += text(line.label) + QStringLiteral(": ") + text(line.value) + QChar('\n');
    }
    figures_->setText(figures.trimmed());
    advice_->setText(advice.trimmed());

    QString comparison;
    // A comparison is shown only after a check and only when the encoder has a check before it,
    // dated in local time.
    if (previous_ && !running_) {
        const std::string change =
            mounting::comparisonText(summaryOf(previous_->check), mounting::summaryOf(r), point);
        // An empty comparison text clears the line.
        if (!change.empty()) {
            comparison =
                QStringLiteral("Since the check before (") +
                QLocale::system().toString(previous_->time.toLocalTime(), QLocale::ShortFormat) +
                QStringLiteral("): ") + text(change);
        }
    }
    comparison_->setText(comparison);

    QString status;
    bool warn = false;
    // While running the status shows progress, plus lost-connection and turn-slower notes; after
    // the end it shows how it ended, the reason, the angle ranges not read and any turn-slower
    // note.
    if (running_) {
        status = text(mounting::progressText(r, point));
        if (shown_->connectionLost) {
            status += QStringLiteral(". The connection was lost: looking for the encoder\u2026");
        }
        if (shown_->turnSlowerNow) {
            status += QStringLiteral(". ") + text(mounting::turnSlowerText(r, point));
            warn = true;
        }
    } else {
        status = QStringLiteral("Ended: ") + text(std::string(mounting::endName(r.ended)));
        if (!shown_->reason.empty())
            status += QStringLiteral(" (") + text(shown_->reason) + QChar(')');
        if (!r.missing.empty()) {
            status += QStringLiteral(". Not read: ") + text(mounting::rangesText(r.missing));
        }
        if (r.turnSlower) {
            status += QStringLiteral(". ") + text(mounting::turnSlowerText(r, point));
            warn = true;
        }
        // When the check on show carries other limits or another nominal gap than the latest
        // report, the status says it was judged again.
        if (latest_ && (r.settings.limits != latest_->result.settings.limits ||
                        r.settings.gapNominalUm != latest_->result.settings.gapNominalUm)) {
            status += QStringLiteral(
                ". Judged again by the limits as they are now (the check ran with others); "
                "Start to check again");
        }
    }
    status_->setText(status);
    QPalette palette = status_->palette();
    // The status is red only with a turn-slower note.
    palette.setColor(QPalette::WindowText, warn ? QColor(0xC0, 0, 0) : QColor(Qt::black));
    status_->setPalette(palette);
    drawGauge();
}

void MountingWindow::closeEvent(QCloseEvent* event) {
    // Nobody would see a check go on behind a closed window.
    if (running_ || starting_) stop();
    commitJudgement();
    event->accept();
}

}  // namespace ts
