/*
 * Runs an interactive commissioning of the connected encoder. The window edits a profile of
 * limits, calibration settings and chosen steps for the encoder's part number, starts a
 * CommissionRun on the session runner with it, and shows the run's steps, instruction, verdict and
 * mounting-check plot as it goes. Every field edit passes through storeProfile, which writes a
 * profile that reads without error to the shared ProfileStore under the part number and then
 * recomputes which controls may be used. The session's connect and close signals re-read the
 * target, loading the stored profile when the part number changes, and the store's stored signal
 * brings in edits made to the same profile elsewhere. The buttons forward to the run, whose
 * changed and finished signals redraw the window through showRun.
 */
#include "app/commission_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QSaveFile>
#include <QVBoxLayout>

#include "app/file_chooser.h"
#include "app/profile_store.h"
#include "app/prompter.h"
#include "app/report_saver.h"
#include "app/user_settings.h"
#include "app/widgets.h"
#include "mounting/check_texts.h"
#include "session/session_runner.h"
#include "util/encoder_text.h"

namespace ts {

namespace {

using commission::CommissionRun;
using commission::State;
using commission::Step;

// Backgrounds of the step labels and the verdict, one per step state; kLeftOut serves both skipped
// steps and steps that were not run.
constexpr Rgb kToDo = 0xE0E0E0;
constexpr Rgb kRunning = 0xFFD080;
constexpr Rgb kPass = 0x40C040;
constexpr Rgb kFail = 0xFF5B5B;
constexpr Rgb kLeftOut = 0xC0C0C0;
// Used by both the load and the save dialog.
const QString kProfileFilter = QStringLiteral("Commissioning profile (*.ini)");

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Skipped and NotRun break out of the switch to the grey returned after it.
Rgb stateColour(State s) {
    switch (s) {
        case State::ToDo:
            return kToDo;
        case State::Running:
            return kRunning;
        case State::Pass:
            return kPass;
        case State::Fail:
            return kFail;
        case State::Skipped:
        case State::NotRun:
            break;
    }
    return kLeftOut;
}

// Plain text, so part numbers, reasons and typed names are shown as they are and never read as
// rich-text markup.
QLabel* plainLabel(const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// The widgets are built before anything else, since the handlers connected below use them.
CommissionWindow::CommissionWindow(Links links, QWidget* parent)
    : QWidget(parent, Qt::Window), links_(std::move(links)) {
    setWindowTitle(QStringLiteral("Commissioning"));
    // Closing hides the window without deleting it, so run_ and the fields outlive a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    build();
    EncoderSession& s = links_.runner.session();
    // Connecting and closing the port both change the target, which showEncoder reads anew.
    connect(&s, &EncoderSession::connected, this, [this] { showEncoder(); });
    connect(&s, &EncoderSession::portClosed, this, [this] { showEncoder(); });
    // A check's progress and its end redraw the same way; showCheck keeps only this run's own
    // check.
    connect(&s, &EncoderSession::mountCheckProgress, this,
            [this](const MountCheckReport& r) { showCheck(r); });
    connect(&s, &EncoderSession::mountCheckEnded, this,
            [this](const MountCheckReport& r) { showCheck(r); });
    // The mounting window stores the same profile: its limits are shown here too, unless a
    // commissioning runs with the fields as they are.
    connect(&ProfileStore::shared(), &ProfileStore::stored, this, [this](const std::string& part) {
        if (part != partNumber_ || (run_ && !run_->ended())) return;
        const commission::Profile stored = ProfileStore::shared().load(partNumber_);
        // Setting only on a difference means a stored profile that equals the fields does not call
        // setProfile, and with it storeProfile, again.
        if (profile() != stored) setProfile(stored);
    });
    // Shows the present target and, when one is connected, loads its part number's stored profile.
    showEncoder();
}

CommissionWindow::~CommissionWindow() = default;

// Lays out the profile box, the step column beside the work area, and the certificate box from top
// to bottom; the signal connections come after every field exists, and a default profile fills the
// fields at the end.
void CommissionWindow::build() {
    auto* layout = new QVBoxLayout(this);
    encoder_ = plainLabel({}, this);
    layout->addWidget(encoder_);

    // The profile of the part number.
    auto* profileBox = new QGroupBox(QStringLiteral("Profile of the part number"), this);
    auto* grid = new QGridLayout(profileBox);
    profileName_ = new QLineEdit(profileBox);
    profileName_->setPlaceholderText(QStringLiteral("a name for people"));
    loadProfile_ = new QPushButton(QStringLiteral("Load\u2026"), profileBox);
    saveProfile_ = new QPushButton(QStringLiteral("Save\u2026"), profileBox);
    grid->addWidget(plainLabel(QStringLiteral("Name"), profileBox), 0, 0);
    grid->addWidget(profileName_, 0, 1, 1, 3);
    grid->addWidget(loadProfile_, 0, 4);
    grid->addWidget(saveProfile_, 0, 5);
    gapMin_ = new LimitField(LimitField::Kind::Micrometres, profileBox);
    gapMax_ = new LimitField(LimitField::Kind::Micrometres, profileBox);
    gapVariation_ = new LimitField(LimitField::Kind::Micrometres, profileBox);
    signalMin_ = new LimitField(LimitField::Kind::SignalLevel, profileBox);
    gapNominal_ = new LimitField(LimitField::Kind::Micrometres, profileBox);
    revolutions_ = new QSpinBox(profileBox);
    revolutions_->setRange(1, 100);
    arc_ = new QSpinBox(profileBox);
    arc_->setRange(180, 360);
    arc_->setSingleStep(20);
    arc_->setSuffix(QStringLiteral("\u00B0"));
    selfCalTimeout_ = new QSpinBox(profileBox);
    selfCalTimeout_->setRange(1, 40);
    selfCalTimeout_->setSuffix(QStringLiteral(" s"));
    zeroPosition_ = new QLineEdit(profileBox);
    stillTimeout_ = new QSpinBox(profileBox);
    stillTimeout_->setRange(1, 3600);
    stillTimeout_->setSuffix(QStringLiteral(" s"));
    // Caption and widget of each profile field, in the order they are placed in the grid.
    const std::pair<const char*, QWidget*> fields[] = {
        {"Air gap at least (\u00B5m)", gapMin_},
        {"Air gap at most (\u00B5m)", gapMax_},
        {"Peak to peak at most (\u00B5m)", gapVariation_},
        {"Signal level at least", signalMin_},
        {"Nominal gap (\u00B5m)", gapNominal_},
        {"Revolutions", revolutions_},
        {"Calibration arc", arc_},
        {"Calibration time-out", selfCalTimeout_},
        {"Zero position (counts)", zeroPosition_},
        {"Wait for a still shaft", stillTimeout_},
    };
    // Five fields per row pair, the caption above its field: index 7 (Calibration arc) gives row 1
    // + 1 * 2 = 3 for the caption, row 4 for the field, column 7 % 5 = 2. The ten fields fill rows
    // 1 to 4, which leaves row 5 for the step boxes.
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const int row = 1 + static_cast<int>(i / 5) * 2;
        const int column = static_cast<int>(i % 5);
        grid->addWidget(plainLabel(QString::fromUtf8(fields[i].first), profileBox), row, column);
        grid->addWidget(fields[i].second, row + 1, column);
    }
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(plainLabel(QStringLiteral("Steps:"), profileBox));
    // One box per step, indexed by the step's value. Identify is checked and disabled: profile()
    // leaves it out of the steps, and the column shows it as always to do.
    for (const Step s : commission::kSteps) {
        auto* box = new QCheckBox(text(std::string(commission::stepCaption(s))), profileBox);
        box->setChecked(true);
        box->setEnabled(s != Step::Identify);
        stepBoxes_[static_cast<std::size_t>(s)] = box;
        stepRow->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { storeProfile(); });
    }
    stepRow->addStretch(1);
    // Row 5, across all six columns, the load and save buttons' columns included.
    grid->addLayout(stepRow, 5, 0, 1, 6);
    layout->addWidget(profileBox);

    // The steps, the present one's instruction and button, the check's plot and advice.
    auto* middle = new QHBoxLayout;
    auto* column = new QVBoxLayout;
    column->addWidget(plainLabel(QStringLiteral("Steps"), this));
    // One label per step, indexed the same way as stepBoxes_, so showRun can find a step's label
    // from its record.
    for (const Step s : commission::kSteps) {
        auto* l = plainLabel({}, this);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setWordWrap(true);
        l->setAutoFillBackground(true);
        steps_[static_cast<std::size_t>(s)] = l;
        column->addWidget(l);
    }
    // Large and bold; filled with the verdict's colour once a run ends, otherwise blank on the
    // to-do colour.
    verdict_ = plainLabel({}, this);
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setMinimumHeight(44);
    QFont big = verdict_->font();
    big.setPixelSize(26);
    big.setBold(true);
    verdict_->setFont(big);
    verdict_->setAutoFillBackground(true);
    column->addWidget(verdict_);
    column->addStretch(1);
    auto* columnBox = new QWidget(this);
    columnBox->setLayout(column);
    // A fixed width keeps long reasons in the step labels wrapping instead of widening the column.
    columnBox->setFixedWidth(280);
    column->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(columnBox);

    auto* work = new QVBoxLayout;
    instruction_ = plainLabel({}, this);
    instruction_->setWordWrap(true);
    QFont bold = instruction_->font();
    bold.setBold(true);
    // pixelSize() is -1 when the font was given in points; 15 px is used then.
    bold.setPixelSize(bold.pixelSize() > 0 ? bold.pixelSize() + 2 : 15);
    instruction_->setFont(bold);
    work->addWidget(instruction_);
    auto* buttons = new QHBoxLayout;
    begin_ = new QPushButton(QStringLiteral("&Start commissioning"), this);
    go_ = new QPushButton(this);
    skip_ = new QPushButton(QStringLiteral("S&kip step"), this);
    skipReason_ = new QLineEdit(this);
    skipReason_->setPlaceholderText(QStringLiteral("why the step is skipped"));
    giveUp_ = new QPushButton(QStringLiteral("&Accept the failure"), this);
    stop_ = new QPushButton(QStringLiteral("S&top"), this);
    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(begin_), static_cast<QWidget*>(go_),
                       static_cast<QWidget*>(skip_), static_cast<QWidget*>(skipReason_),
                       static_cast<QWidget*>(giveUp_), static_cast<QWidget*>(stop_)}) {
        buttons->addWidget(w);
    }
    buttons->addStretch(1);
    work->addLayout(buttons);
    gapPlot_ = new AnglePlot(QStringLiteral("Air gap"), QStringLiteral("\u00B5m"), 0, this);
    work->addWidget(gapPlot_, 1);
    checkStatus_ = plainLabel({}, this);
    checkStatus_->setWordWrap(true);
    work->addWidget(checkStatus_);
    advice_ = plainLabel({}, this);
    advice_->setWordWrap(true);
    advice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    work->addWidget(advice_);
    middle->addLayout(work, 1);
    layout->addLayout(middle, 1);

    // Who and what the certificate is for.
    auto* peopleBox = new QGroupBox(QStringLiteral("For the certificate"), this);
    auto* people = new QGridLayout(peopleBox);
    customer_ = new QLineEdit(peopleBox);
    machine_ = new QLineEdit(peopleBox);
    axis_ = new QLineEdit(peopleBox);
    operator_ = new QLineEdit(peopleBox);
    note_ = new QLineEdit(peopleBox);
    const std::pair<const char*, QLineEdit*> who[] = {{"Customer", customer_},
                                                      {"Machine", machine_},
                                                      {"Axis or location", axis_},
                                                      {"Operator", operator_},
                                                      {"Note", note_}};
    // Captions on row 0 and fields on row 1, one column each; at ends at 5, the certificate
    // button's column.
    int at = 0;
    for (const auto& [caption, field] : who) {
        people->addWidget(plainLabel(QString::fromUtf8(caption), peopleBox), 0, at);
        people->addWidget(field, 1, at++);
    }
    certificate_ = new QPushButton(QStringLiteral("Save &certificate\u2026"), peopleBox);
    people->addWidget(certificate_, 1, at);
    layout->addWidget(peopleBox);
    resize(1100, 820);

    // The operator is filled from the settings that begin() writes.
    operator_->setText(UserSettings().value(QStringLiteral("Commission/operator")).toString());
    // Every profile field stores on each change; while setProfile fills the fields, loading_ holds
    // these calls back.
    for (LimitField* f : {gapMin_, gapMax_, gapVariation_, signalMin_, gapNominal_}) {
        connect(f, &QLineEdit::textChanged, this, [this] { storeProfile(); });
    }
    for (QLineEdit* f : {profileName_, zeroPosition_}) {
        connect(f, &QLineEdit::textChanged, this, [this] { storeProfile(); });
    }
    for (QSpinBox* spin : {revolutions_, arc_, selfCalTimeout_, stillTimeout_}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { storeProfile(); });
    }
    connect(begin_, &QPushButton::clicked, this, [this] { begin(); });
    connect(go_, &QPushButton::clicked, this, [this] { proceed(); });
    connect(skip_, &QPushButton::clicked, this, [this] { skip(); });
    connect(giveUp_, &QPushButton::clicked, this, [this] { giveUp(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
    connect(certificate_, &QPushButton::clicked, this, [this] { saveCertificate(); });
    connect(loadProfile_, &QPushButton::clicked, this, [this] { loadProfile(); });
    connect(saveProfile_, &QPushButton::clicked, this, [this] { saveProfile(); });
    // partNumber_ is still empty here, so storeProfile stores nothing and only sets the controls.
    setProfile(commission::Profile{});
}

// Reads the fields into a Profile, or returns nothing with the first problem written to why when
// why is given. A limit field that rejects its own text gives its problem and is not passed on;
// the other fields go through setProfileKey under their profile key. Once an error is set, set
// returns at once, so why names the first field that failed.
std::optional<commission::Profile> CommissionWindow::profile(QString* why) const {
    commission::Profile p;
    std::string error;
    auto set = [&](const char* key, const QString& value) {
        if (!error.empty()) return;
        std::string reason;
        if (!commission::setProfileKey(p, key, value.trimmed().toStdString(), reason)) {
            error = std::string(key) + ": " + reason;
        }
    };
    // The part number is always the connected encoder's, whatever a loaded file said.
    p.name = profileName_->text().trimmed().toStdString();
    p.partNumber = partNumber_;
    for (const auto& [key, field] :
         {std::pair{"limits/gap_min_um", gapMin_}, std::pair{"limits/gap_max_um", gapMax_},
          std::pair{"limits/gap_variation_max_um", gapVariation_},
          std::pair{"limits/signal_min", signalMin_},
          std::pair{"limits/gap_nominal_um", gapNominal_}}) {
        if (!field->acceptable()) {
            if (error.empty()) error = field->problem().toStdString();
            continue;
        }
        set(key, field->text());
    }
    set("zero/position_counts", zeroPosition_->text());
    // The spin boxes cannot leave their ranges, so their values are taken without a check.
    p.revolutions = revolutions_->value();
    p.selfCalArcDegrees = arc_->value();
    p.selfCalTimeoutSeconds = selfCalTimeout_->value();
    p.stillTimeoutSeconds = stillTimeout_->value();
    // Rebuilt in kSteps order from the checked boxes, Identify left out.
    p.steps.clear();
    for (const Step s : commission::kSteps) {
        if (s != Step::Identify && stepBoxes_[static_cast<std::size_t>(s)]->isChecked()) {
            p.steps.push_back(s);
        }
    }
    // Conflicts between values are looked for only once every field reads on its own.
    if (error.empty()) {
        if (const auto conflict = commission::profileConflict(p)) error = *conflict;
    }
    if (!error.empty()) {
        if (why != nullptr) *why = text(error);
        return std::nullopt;
    }
    return p;
}

// loading_ keeps each field's change signal from storing a half-filled profile; the single
// storeProfile at the end stores the whole one and sets the controls.
void CommissionWindow::setProfile(const commission::Profile& p) {
    loading_ = true;
    profileName_->setText(text(p.name));
    // Up to ten significant digits with 'g': 25 shows as "25", 0.125 as "0.125"; an empty optional
    // gives an empty field.
    auto number = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'g', 10) : QString();
    };
    gapMin_->setText(number(p.limits.gapMinUm));
    gapMax_->setText(number(p.limits.gapMaxUm));
    gapVariation_->setText(number(p.limits.gapVariationMaxUm));
    signalMin_->setText(p.limits.signalMin ? QString::number(*p.limits.signalMin) : QString());
    gapNominal_->setText(number(p.gapNominalUm));
    revolutions_->setValue(p.revolutions);
    arc_->setValue(p.selfCalArcDegrees);
    selfCalTimeout_->setValue(p.selfCalTimeoutSeconds);
    zeroPosition_->setText(QString::number(p.zeroPositionCounts));
    stillTimeout_->setValue(p.stillTimeoutSeconds);
    for (const Step s : commission::kSteps) {
        if (s == Step::Identify) continue;
        // A box is checked only when the profile lists the step; the order of p.steps does not
        // matter here.
        stepBoxes_[static_cast<std::size_t>(s)]->setChecked(
            std::find(p.steps.begin(), p.steps.end(), s) != p.steps.end());
    }
    loading_ = false;
    storeProfile();
}

commission::People CommissionWindow::people() const {
    // Taken as typed, without trimming.
    auto t = [](const QLineEdit* f) { return f->text().toStdString(); };
    return {t(customer_), t(machine_), t(axis_), t(operator_), t(note_)};
}

// Stores only once the part number is known and only a profile that reads without error; an
// invalid profile leaves the store as it was. The controls are updated either way, since Start
// depends on whether the profile reads.
void CommissionWindow::storeProfile() {
    if (loading_) return;
    if (!partNumber_.empty()) {
        if (const auto p = profile()) ProfileStore::shared().store(partNumber_, *p);
    }
    enableControls();
}

// The profile is reloaded only when a connected encoder's part number differs from the last one.
// On disconnect, partNumber_ and the fields stay, so reconnecting the same part number keeps any
// edits.
void CommissionWindow::showEncoder() {
    const std::optional<CommandTarget> target = links_.target();
    encoder_->setText(target ? QStringLiteral("Encoder: ") +
                                   QString::fromLatin1(describeEncoder(target->encoder).c_str())
                             : QStringLiteral("No encoder connected"));
    const std::string part = target ? bareNumber(target->encoder.partNumber) : std::string();
    if (target && part != partNumber_) {
        partNumber_ = part;
        setProfile(ProfileStore::shared().load(partNumber_));
    }
    enableControls();
}

// Does nothing without a target or while a run is under way; a profile that does not read is
// reported in the instruction line, and no run starts.
void CommissionWindow::begin() {
    const std::optional<CommandTarget> target = links_.target();
    if (!target || (run_ && !run_->ended())) return;
    QString why;
    const std::optional<commission::Profile> p = profile(&why);
    if (!p) {
        instruction_->setText(QStringLiteral("The profile cannot be used: ") + why + QChar('.'));
        return;
    }
    // The operator is the same one commissioning after commissioning: remembered.
    UserSettings().setValue(QStringLiteral("Commission/operator"), operator_->text());
    // Replacing run_ destroys the previous, ended run. The run issues its commands through
    // links_.runner.post, and it gets the target, links_.multiturn(), the profile and the
    // certificate fields as they are now.
    run_ = std::make_unique<CommissionRun>(
        links_.runner.session(),
        [this](std::function<void(EncoderSession&)> command) {
            links_.runner.post(std::move(command));
        },
        *target, links_.multiturn(), *p, people(), CommissionRun::Mode::Interactive);
    connect(run_.get(), &CommissionRun::changed, this, [this] { showRun(*run_); });
    connect(run_.get(), &CommissionRun::finished, this, [this] { showRun(*run_); });
    // Clears the previous run's plot, advice and check status, which showCheck would otherwise
    // leave in place until the new check reports.
    gapPlot_->setData(AnglePlotData{});
    advice_->clear();
    checkStatus_->clear();
    run_->start();
    // Shows the run as start left it.
    showRun(*run_);
}

void CommissionWindow::proceed() {
    if (run_) run_->proceed();
}

void CommissionWindow::skip() {
    if (!run_) return;
    // The reason is trimmed and may be empty; the field is cleared for the next step.
    run_->skip(skipReason_->text().trimmed().toStdString());
    skipReason_->clear();
}

void CommissionWindow::giveUp() {
    if (run_) run_->giveUp();
}

void CommissionWindow::stop() {
    if (run_) run_->stop();
}

// Redraws one label per step record: caption and state, the attempt count when above one, and the
// reason once the step is no longer running. For example, a step tried twice reads "caption: state
// (2 attempts)", with its reason on a second line.
void CommissionWindow::showRun(const CommissionRun& run) {
    const commission::Procedure& p = run.procedure();
    for (const commission::StepRecord& r : p.steps()) {
        QLabel* l = steps_[static_cast<std::size_t>(r.step)];
        QString line = text(std::string(commission::stepCaption(r.step))) + QStringLiteral(": ") +
                       text(std::string(commission::stateName(r.state)));
        if (r.attempts.size() > 1) {
            line += QStringLiteral(" (") + QString::number(r.attempts.size()) +
                    QStringLiteral(" attempts)");
        }
        if (!r.reason.empty() && r.state != State::Running) {
            line += QChar('\n') + text(r.reason);
        }
        l->setText(line);
        setColour(l, stateColour(r.state));
    }
    instruction_->setText(text(run.instructionNow()));
    // The verdict is shown only once the run has ended: green for Pass, red for Fail, and the
    // running colour for any other verdict.
    if (run.ended()) {
        const commission::Verdict v = p.verdict();
        verdict_->setText(text(std::string(commission::verdictName(v))));
        setColour(verdict_, v == commission::Verdict::Pass   ? kPass
                            : v == commission::Verdict::Fail ? kFail
                                                             : kRunning);
    } else {
        verdict_->clear();
        setColour(verdict_, kToDo);
    }
    enableControls();
}

// Turns the check's bins into the plot: only seen bins get a span, so the others stay empty and
// are shaded as not read yet. The band is the profile's gap limits, and the target is the advice
// ring's angle when there is one.
void CommissionWindow::showCheck(const MountCheckReport& r) {
    // Only the commissioning's own check: another front end's is not this procedure's.
    if (!run_ || run_->ended() || !r.started || !r.owner.is(run_->owner())) return;
    // The system's decimal point is passed to the text functions, so their numbers match the
    // locale.
    const std::string point = QLocale::system().decimalPoint().toStdString();
    AnglePlotData gap;
    const mounting::CheckResult& c = r.result;
    for (std::size_t i = 0; i < c.bins.size(); ++i) {
        const mounting::Bin& b = c.bins[i];
        if (b.seen()) gap.bins[i] = AnglePlotData::Span{b.gapMinUm, b.gapMeanUm(), b.gapMaxUm};
    }
    gap.bandLow = c.settings.limits.gapMinUm;
    gap.bandHigh = c.settings.limits.gapMaxUm;
    gap.presentAngle = r.presentAngle;
    if (c.advice.ring) gap.targetAngle = c.advice.ring->atDegrees;
    gapPlot_->setData(gap);
    QString status;
    // While the check runs, only the progress line changes and the advice keeps what it had; once
    // it ends, the verdict, each failure, then the advice and notes one per line.
    if (c.ended == mounting::End::Running) {
        status = text(mounting::progressText(c, point));
    } else {
        status = QStringLiteral("Mounting check: ") + text(mounting::verdictText(c));
        for (const mounting::Failure& f : c.judgement.failures) {
            status += QStringLiteral("; ") + text(mounting::failureText(f, point));
        }
        QString advice;
        for (const std::string& line : mounting::adviceLines(c.advice, point)) {
            advice += text(line) + QChar('\n');
        }
        for (const std::string& note : mounting::checkNotes(c, point)) {
            advice += text(note) + QChar('\n');
        }
        // trimmed drops the final newline.
        advice_->setText(advice.trimmed());
    }
    checkStatus_->setText(status);
}

// Sets every control from run_, the target and whether the profile reads; it is called after every
// profile edit, run change and encoder change.
void CommissionWindow::enableControls() {
    const bool running = run_ && !run_->ended();
    const bool connected = links_.target().has_value();
    using W = CommissionRun::Waiting;
    const W waiting = run_ ? run_->waiting() : W::Nothing;
    // The step under way, Identify when none is (its button is "Go" too).
    Step step = Step::Identify;
    if (run_) step = run_->procedure().current().value_or(Step::Identify);
    // profile() is read anew each time, so any field edit can enable or disable Start.
    begin_->setEnabled(!running && connected && profile().has_value());
    // Go, Skip and the reason field can be used only while the run waits for Proceed or Retry;
    // accepting the failure only while it waits for Retry.
    const bool canGo = running && (waiting == W::Proceed || waiting == W::Retry);
    go_->setEnabled(canGo);
    QString caption = QStringLiteral("&Go");
    // The caption follows the step: at Check waiting for Retry it reads "Check again", at Check
    // waiting for Proceed "Start check".
    if (step == Step::Check || step == Step::Verify) {
        caption =
            waiting == W::Retry ? QStringLiteral("Check &again") : QStringLiteral("Start &check");
    } else if (step == Step::SelfCal) {
        caption = QStringLiteral("Start self-&calibration");
    } else if (step == Step::Zero) {
        caption = QStringLiteral("&Zero");
    }
    go_->setText(caption);
    skip_->setEnabled(canGo);
    skipReason_->setEnabled(canGo);
    giveUp_->setEnabled(running && waiting == W::Retry);
    stop_->setEnabled(running);
    // Enabled only when the run's outcome carries a log id, the same condition that
    // saveCertificate checks.
    certificate_->setEnabled(run_ && run_->outcome() && !run_->outcome()->logId.empty());
    // The profile is locked while a run is under way; saveProfile_ is not in the list and stays
    // usable during a run.
    for (QWidget* w : {static_cast<QWidget*>(profileName_), static_cast<QWidget*>(gapMin_),
                       static_cast<QWidget*>(gapMax_), static_cast<QWidget*>(gapVariation_),
                       static_cast<QWidget*>(signalMin_), static_cast<QWidget*>(gapNominal_),
                       static_cast<QWidget*>(revolutions_), static_cast<QWidget*>(arc_),
                       static_cast<QWidget*>(selfCalTimeout_), static_cast<QWidget*>(zeroPosition_),
                       static_cast<QWidget*>(stillTimeout_), static_cast<QWidget*>(loadProfile_)}) {
        w->setEnabled(!running);
    }
    for (const Step s : commission::kSteps) {
        stepBoxes_[static_cast<std::size_t>(s)]->setEnabled(!running && s != Step::Identify);
    }
    // Before the first run, the column shows what the profile will run; after that, showRun owns
    // it.
    if (!run_) {
        // Before the first commissioning the column shows what the profile will run.
        for (const Step st : commission::kSteps) {
            const bool chosen =
                st == Step::Identify || stepBoxes_[static_cast<std::size_t>(st)]->isChecked();
            QLabel* l = steps_[static_cast<std::size_t>(st)];
            l->setText(text(std::string(commission::stepCaption(st))) +
                       (chosen ? QStringLiteral(": to do")
                               : QStringLiteral(": skipped\nnot chosen for this commissioning")));
            setColour(l, stateColour(chosen ? State::ToDo : State::Skipped));
        }
    }
    // With a run, showRun sets the instruction instead.
    if (!run_ && !connected) {
        instruction_->setText(QStringLiteral("Connect the encoder to commission it."));
    } else if (!run_) {
        instruction_->setText(QStringLiteral(
            "Check the profile, fill in who and what the certificate is for, then Start "
            "commissioning."));
    }
}

void CommissionWindow::saveCertificate() {
    if (!run_ || !run_->outcome() || run_->outcome()->logId.empty()) return;
    // What the fields hold now goes onto the certificate only when typed before the end: the
    // certificate is the log's view, and the log has the commissioning as it ended.
    const EncoderIdentity& e = run_->target().encoder;
    // The part and serial numbers are passed as Latin-1 text, next to the log id of the run's
    // outcome.
    links_.saver.saveCertificate(this, latin1(e.partNumber), latin1(e.serialNumber),
                                 text(run_->outcome()->logId));
}

void CommissionWindow::loadProfile() {
    const QString path =
        links_.chooser.openFileName(this, QStringLiteral("Load a profile"), kProfileFilter);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) loadProfileFrom(path);
}

void CommissionWindow::saveProfile() {
    // Suggested file name: the profile's name, else the part number, else "profile", then ".ini";
    // a name "Spindle A" gives "Spindle A.ini".
    QString suggested = profileName_->text().trimmed();
    if (suggested.isEmpty()) suggested = QString::fromStdString(partNumber_);
    const QString path = links_.chooser.saveFileName(
        this, QStringLiteral("Save the profile"),
        (suggested.isEmpty() ? QStringLiteral("profile") : suggested) + QStringLiteral(".ini"),
        kProfileFilter);
    if (!path.isEmpty()) saveProfileTo(path);
}

// Each failure is reported through the prompter and returns false, and the fields change only on
// success. A profile for another part number is refused; one without a part number, or loaded
// before any encoder is known, is taken as it is, and setProfile then stores it under the present
// part number.
bool CommissionWindow::loadProfileFrom(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        links_.prompter.error("Cannot read the profile " + path.toStdString() + ": " +
                              file.errorString().toStdString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    const std::optional<commission::Profile> p =
        commission::parseProfile(std::string_view(bytes.constData(), bytes.size()), error);
    if (!p) {
        links_.prompter.error("The profile " + path.toStdString() + " cannot be used: " + error);
        return false;
    }
    if (!p->partNumber.empty() && !partNumber_.empty() &&
        bareNumber(p->partNumber) != partNumber_) {
        links_.prompter.error("The profile " + path.toStdString() + " is for p/n " +
                              shownNumber(p->partNumber) + ", the encoder is p/n " +
                              shownNumber(partNumber_) + ".");
        return false;
    }
    setProfile(*p);
    return true;
}

bool CommissionWindow::saveProfileTo(const QString& path) {
    QString why;
    const std::optional<commission::Profile> p = profile(&why);
    if (!p) {
        links_.prompter.error("The profile cannot be saved: " + why.toStdString());
        return false;
    }
    // Written only from a profile that reads without error, so the file holds what the fields
    // show.
    const std::string content = commission::profileText(*p);
    // QSaveFile replaces the file only on commit. After a failed open or a short write, commit is
    // never called, and the old file stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(content.data(), static_cast<qint64>(content.size())) ==
            static_cast<qint64>(content.size()) &&
        file.commit()) {
        return true;
    }
    links_.prompter.error("Cannot save the profile to " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    return false;
}

void CommissionWindow::closeEvent(QCloseEvent* event) {
    // A commissioning nobody sees goes no further; it is logged as it stands.
    if (run_ && !run_->ended()) run_->stop("the commissioning window was closed");
    event->accept();
}

}  // namespace ts
