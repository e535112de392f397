#include "app/mounting_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include "app/prompter.h"
#include "app/widgets.h"
#include "mounting/check_texts.h"
#include "session/mount_check_json.h"
#include "session/session_runner.h"

namespace ts {

namespace {

constexpr Rgb kPassColour = 0x40C040;
constexpr Rgb kFailColour = 0xFF5B5B;
constexpr Rgb kIncompleteColour = 0xFFAA00;
constexpr Rgb kNoVerdictColour = 0xC0C0C0;
/// While a check runs it is drawn at least 25 times a second.
constexpr int kLongestDrawingGapMs = 40;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

/// The encoder's bytes as shown: each a Latin-1 character.
QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

/// The user's settings of Turnscope, whatever the running program calls itself: an INI file
/// in the user's configuration folder on every system (~/.config/Turnscope/Turnscope.ini,
/// %APPDATA%\Turnscope\Turnscope.ini).
struct Stored : QSettings {
    Stored()
        : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Turnscope"),
                    QStringLiteral("Turnscope")) {}
};

/// A limit field: 0 (shown as "none") is no limit.
QDoubleSpinBox* limitSpin(double maximum, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(0.0, maximum);
    spin->setDecimals(1);
    spin->setSingleStep(5.0);
    spin->setSpecialValueText(QStringLiteral("none"));
    spin->setSuffix(QStringLiteral(" \u00B5m"));
    return spin;
}

std::optional<double> limitOf(const QDoubleSpinBox* spin) {
    return spin->value() > 0.0 ? std::optional(spin->value()) : std::nullopt;
}

/// Texts from the encoder in a file name: letters, digits and '-' stay, anything else is '_'.
QString forFileName(const std::string& bytes) {
    QString out;
    for (const char c : bytes) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out += plain ? QChar::fromLatin1(c) : QChar('_');
    }
    while (out.endsWith(QChar('_'))) out.chop(1);
    return out;
}

}  // namespace

MountingWindow::MountingWindow(Links links, QWidget* parent)
    : QWidget(parent, Qt::Window), links_(std::move(links)) {
    setWindowTitle(QStringLiteral("Mounting check"));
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
    revolutions_ = new QSpinBox(this);
    revolutions_->setRange(1, 100);
    timeout_ = new QSpinBox(this);
    timeout_->setRange(1, 3600);
    timeout_->setSuffix(QStringLiteral(" s"));
    gapMin_ = limitSpin(10000.0, this);
    gapMax_ = limitSpin(10000.0, this);
    gapVariation_ = limitSpin(10000.0, this);
    signalMin_ = new QSpinBox(this);
    signalMin_->setRange(0, 65535);
    signalMin_->setSingleStep(50);
    signalMin_->setSpecialValueText(QStringLiteral("none"));
    settings->addWidget(label("Revolutions"), 0, 0);
    settings->addWidget(revolutions_, 1, 0);
    settings->addWidget(label("Time-out"), 0, 1);
    settings->addWidget(timeout_, 1, 1);
    settings->addWidget(label("Air gap at least"), 0, 2);
    settings->addWidget(gapMin_, 1, 2);
    settings->addWidget(label("Air gap at most"), 0, 3);
    settings->addWidget(gapMax_, 1, 3);
    settings->addWidget(label("Peak to peak at most"), 0, 4);
    settings->addWidget(gapVariation_, 1, 4);
    settings->addWidget(label("Signal level at least"), 0, 5);
    settings->addWidget(signalMin_, 1, 5);
    settings->setColumnStretch(6, 1);
    layout->addLayout(settings);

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
    figures_ = new QLabel(this);
    figures_->setTextFormat(Qt::PlainText);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    figures_->setWordWrap(true);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->setFixedWidth(300);
    side->addWidget(figures_, 1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    buttons_ = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("&Start"), this);
    stop_ = new QPushButton(QStringLiteral("S&top"), this);
    save_ = new QPushButton(QStringLiteral("Sa&ve\u2026"), this);
    buttons_->addWidget(start_);
    buttons_->addWidget(stop_);
    buttons_->addWidget(save_);
    buttons_->addStretch(1);
    layout->addLayout(buttons_);
    resize(1000, 640);

    pacer_ = new RefreshPacer(
        links_.clock, [this] { draw(); }, this);
    heartbeat_.setInterval(kLongestDrawingGapMs);
    heartbeat_.setTimerType(Qt::PreciseTimer);
    // Drawn anew when nothing was drawn since the last beat (the session's progress is late).
    connect(&heartbeat_, &QTimer::timeout, this, [this] {
        if (pacer_->drawings() == drawingsAtBeat_) pacer_->offer();
        drawingsAtBeat_ = pacer_->drawings();
    });

    Stored stored;
    revolutions_->setValue(stored.value(QStringLiteral("MountingCheck/revolutions"), 1).toInt());
    timeout_->setValue(stored.value(QStringLiteral("MountingCheck/timeout_s"), 60).toInt());
    connect(revolutions_, &QSpinBox::valueChanged, this,
            [](int n) { Stored().setValue(QStringLiteral("MountingCheck/revolutions"), n); });
    connect(timeout_, &QSpinBox::valueChanged, this,
            [](int s) { Stored().setValue(QStringLiteral("MountingCheck/timeout_s"), s); });
    for (QDoubleSpinBox* spin : {gapMin_, gapMax_, gapVariation_}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { limitsEdited(); });
    }
    connect(signalMin_, &QSpinBox::valueChanged, this, [this] { limitsEdited(); });
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });

    EncoderSession& s = links_.runner.session();
    connect(&s, &EncoderSession::mountCheckProgress, this,
            [this](const MountCheckReport& r) { takeReport(r, false); });
    connect(&s, &EncoderSession::mountCheckEnded, this, [this](const MountCheckReport& r) {
        if (r.started) {
            takeReport(r, true);
        } else {
            takeRefusal(r);
        }
    });
    connect(&s, &EncoderSession::connected, this, [this] { showEncoder(); });
    connect(&s, &EncoderSession::portClosed, this, [this] { showEncoder(); });
    showEncoder();
    status_->setText(QStringLiteral(
        "Turn the shaft slowly, by hand, once round (or as often as the revolutions say) "
        "after Start."));
}

mounting::Limits MountingWindow::limits() const {
    mounting::Limits l;
    l.gapMinUm = limitOf(gapMin_);
    l.gapMaxUm = limitOf(gapMax_);
    l.gapVariationMaxUm = limitOf(gapVariation_);
    if (signalMin_->value() > 0) l.signalMin = signalMin_->value();
    return l;
}

void MountingWindow::start() {
    const std::optional<CommandTarget> target = links_.target();
    if (!target) {
        status_->setText(QStringLiteral("No encoder is connected."));
        return;
    }
    // A second click before the first has run would start it twice.
    if (starting_ || running_) return;
    const mounting::CheckSettings settings{revolutions_->value(),
                                           static_cast<double>(timeout_->value()), limits()};
    starting_ = true;
    enableButtons();
    status_->setText(QStringLiteral("Starting\u2026"));
    links_.runner.post(
        [t = *target, settings](EncoderSession& s) { s.startMountCheck(t, settings); });
}

void MountingWindow::stop() {
    links_.runner.post([](EncoderSession& s) { s.stopMountCheck(); });
}

void MountingWindow::takeReport(const MountCheckReport& report, bool ended) {
    latest_ = report;
    shown_ = report;
    if (ended) shown_->result = mounting::judgedBy(report.result, limits());
    running_ = !ended;
    starting_ = false;
    enableButtons();
    if (running_ && !heartbeat_.isActive()) heartbeat_.start();
    if (!running_) heartbeat_.stop();
    pacer_->setPeriodMs(
        RefreshPacer::periodForRate(screen() != nullptr ? screen()->refreshRate() : 0.0));
    pacer_->offer();
    // The end is shown at once, whatever was drawn a moment ago.
    if (ended) pacer_->flush();
}

void MountingWindow::takeRefusal(const MountCheckReport& report) {
    starting_ = false;
    enableButtons();
    status_->setText(QStringLiteral("The check did not start: ") + text(report.reason) +
                     QChar('.'));
}

void MountingWindow::showEncoder() {
    const std::optional<CommandTarget> target = links_.target();
    if (target) {
        encoder_->setText(QStringLiteral("Encoder: ") + latin1(describeEncoder(target->encoder)));
        std::string part = target->encoder.partNumber;
        while (!part.empty() && (part.back() == ' ' || part.back() == '\0')) part.pop_back();
        if (part != partNumber_) {
            partNumber_ = part;
            loadLimits();
        }
    } else {
        encoder_->setText(QStringLiteral("No encoder connected"));
    }
    enableButtons();
}

QString MountingWindow::settingsGroup() const {
    // The part number is the encoder's text: as hexadecimal it can be no key's syntax.
    const QByteArray part(partNumber_.data(), static_cast<qsizetype>(partNumber_.size()));
    return QStringLiteral("MountingCheck/limits/") + QString::fromLatin1(part.toHex());
}

void MountingWindow::loadLimits() {
    Stored stored;
    stored.beginGroup(settingsGroup());
    loadingLimits_ = true;
    gapMin_->setValue(stored.value(QStringLiteral("gap_min_um"), 0.0).toDouble());
    gapMax_->setValue(stored.value(QStringLiteral("gap_max_um"), 0.0).toDouble());
    gapVariation_->setValue(stored.value(QStringLiteral("gap_variation_max_um"), 0.0).toDouble());
    signalMin_->setValue(stored.value(QStringLiteral("signal_min"), 0).toInt());
    loadingLimits_ = false;
    limitsEdited();
}

void MountingWindow::limitsEdited() {
    if (loadingLimits_) return;
    if (!partNumber_.empty()) {
        Stored stored;
        stored.beginGroup(settingsGroup());
        stored.setValue(QStringLiteral("gap_min_um"), gapMin_->value());
        stored.setValue(QStringLiteral("gap_max_um"), gapMax_->value());
        stored.setValue(QStringLiteral("gap_variation_max_um"), gapVariation_->value());
        stored.setValue(QStringLiteral("signal_min"), signalMin_->value());
    }
    // A check that has ended is judged again by the limits as they are now.
    if (latest_ && !running_) {
        shown_->result = mounting::judgedBy(latest_->result, limits());
        pacer_->offer();
        pacer_->flush();  // an edit is shown at once
    }
}

void MountingWindow::enableButtons() {
    const bool busy = running_ || starting_;
    start_->setEnabled(!busy && links_.target().has_value());
    stop_->setEnabled(running_);
    save_->setEnabled(!busy && shown_.has_value());
    // The limits and settings a check runs with stay as they were while it runs.
    for (QWidget* w : {static_cast<QWidget*>(revolutions_), static_cast<QWidget*>(timeout_),
                       static_cast<QWidget*>(gapMin_), static_cast<QWidget*>(gapMax_),
                       static_cast<QWidget*>(gapVariation_), static_cast<QWidget*>(signalMin_)}) {
        w->setEnabled(!busy);
    }
}

void MountingWindow::draw() {
    if (!shown_) return;
    const mounting::CheckResult& r = shown_->result;
    const mounting::Limits& l = r.settings.limits;
    AnglePlotData gap;
    AnglePlotData signal;
    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const mounting::Bin& b = r.bins[i];
        if (!b.seen()) continue;
        gap.bins[i] = AnglePlotData::Span{b.gapMinUm, b.gapMeanUm(), b.gapMaxUm};
        signal.bins[i] = AnglePlotData::Span{static_cast<double>(b.signalMin), b.signalMean(),
                                             static_cast<double>(b.signalMax)};
    }
    gap.bandLow = l.gapMinUm;
    gap.bandHigh = l.gapMaxUm;
    if (l.signalMin) signal.bandLow = static_cast<double>(*l.signalMin);
    gap.presentAngle = signal.presentAngle = shown_->presentAngle;
    gapPlot_->setData(gap);
    signalPlot_->setData(signal);

    const std::string point = QLocale::system().decimalPoint().toStdString();
    const std::optional<mounting::Verdict> v = r.judgement.verdict;
    verdict_->setText(text(mounting::verdictText(r)));
    setColour(verdict_, !v                              ? kNoVerdictColour
                        : *v == mounting::Verdict::Pass ? kPassColour
                        : *v == mounting::Verdict::Fail ? kFailColour
                                                        : kIncompleteColour);
    QString figures;
    for (const mounting::TextLine& line : mounting::resultLines(r, point)) {
        if (line.label == "Verdict" || (running_ && line.label == "Ended")) continue;
        figures += text(line.label) + QStringLiteral(": ") + text(line.value) + QChar('\n');
    }
    figures_->setText(figures.trimmed());

    QString status;
    if (running_) {
        status = text(mounting::progressText(r, point));
        if (shown_->connectionLost) {
            status += QStringLiteral(". The connection was lost: looking for the encoder\u2026");
        }
        if (shown_->turnSlowerNow)
            status += QStringLiteral(". ") + text(mounting::turnSlowerText(r, point));
    } else {
        status = QStringLiteral("Ended: ") + text(std::string(mounting::endName(r.ended)));
        if (!shown_->reason.empty())
            status += QStringLiteral(" (") + text(shown_->reason) + QChar(')');
        if (!r.missing.empty()) {
            status += QStringLiteral(". Not read: ") + text(mounting::rangesText(r.missing));
        }
        if (r.turnSlower) status += QStringLiteral(". ") + text(mounting::turnSlowerText(r, point));
    }
    status_->setText(status);
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, (running_ ? shown_->turnSlowerNow : r.turnSlower)
                                               ? QColor(0xC0, 0, 0)
                                               : QColor(Qt::black));
    status_->setPalette(palette);
}

void MountingWindow::save() {
    if (!shown_) return;
    const EncoderIdentity& e = shown_->encoder;
    const QString suggested =
        QStringLiteral("MOUNT_") + forFileName(e.partNumber) + QChar('_') +
        forFileName(e.serialNumber) + QChar('_') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
        QStringLiteral(".csv");
    const QString json = QStringLiteral("JSON: figures, limits, verdict, encoder (*.json)");
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save the mounting check"), suggested,
        QStringLiteral("CSV: one row per bin (*.csv);;") + json, &filter);
    if (path.isEmpty()) return;
    if (filter == json && !path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".json");
    }
    saveTo(path);
}

bool MountingWindow::saveTo(const QString& path) {
    if (!shown_) return false;
    QByteArray bytes;
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        bytes = QJsonDocument(mountCheckDocument(*shown_, QDateTime::currentDateTimeUtc()))
                    .toJson(QJsonDocument::Indented);
    } else {
        const std::string csv = mounting::binsCsv(shown_->result.bins);
        bytes = QByteArray(csv.data(), static_cast<qsizetype>(csv.size()));
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        return true;
    }
    links_.prompter.error("Cannot save the mounting check to " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    return false;
}

void MountingWindow::closeEvent(QCloseEvent* event) {
    // Nobody would see a check go on behind a closed window.
    if (running_ || starting_) stop();
    event->accept();
}

}  // namespace ts
