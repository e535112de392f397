#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/prompter.h"

namespace ts {

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(Platform platform, QWidget* parent)
    : QWidget(parent), platform_(std::move(platform)) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    QFont f = font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    setFont(f);
    c_ = buildControls(this);
    reportPacer_ = new RefreshPacer(
        platform_.clock, [this] { guarded([this] { drawReports(); }); }, this);
    setOuterSize(kDesignClientWidth + kFrameWidth, kDesignClientHeight + kFrameHeight);

    auto session = std::make_unique<EncoderSession>(
        SessionPlatform{platform_.clock, platform_.ports, platform_.recordingFolder,
                        platform_.documentsFolder, platform_.serviceLogPath, "window"});
    connectReports(*session);
    runner_ = std::make_unique<SessionRunner>(std::move(session), platform_.sessionMode);
    connectHandlers();
    qApp->installEventFilter(this);
    FormCreate();
}

TMainForm::~TMainForm() {
    closing_ = true;
    qApp->removeEventFilter(this);
    guarded([this] { FormDestroy(); });
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        platform_.prompter.error(e.what());
    } catch (...) {
        platform_.prompter.error("Unknown error");
    }
}

void TMainForm::post(SessionRunner::Command command) {
    runner_->post(std::move(command));
}

void TMainForm::connectHandlers() {
    auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(c_.cbBeriEnkoder, &QCheckBox::toggled, &TMainForm::cbBeriEnkoderClick);
    on(c_.seDelay, &QSpinBox::valueChanged, &TMainForm::seDelayChange);
    on(c_.btnMTzero, &QPushButton::clicked, &TMainForm::btnMTzeroClick);
    on(c_.btnSTzero, &QPushButton::clicked, &TMainForm::btnSTzeroClick);
    on(c_.btnResetFactory, &QPushButton::clicked, &TMainForm::btnResetFactoryClick);
    on(c_.btnResetPersistentStatus, &QPushButton::clicked,
       &TMainForm::btnResetPersistentStatusClick);
    on(c_.btnStartSelfCal, &QPushButton::clicked, &TMainForm::btnStartSelfCalClick);
    on(c_.btnDebugUnlock, &QPushButton::clicked, &TMainForm::btnDebugUnlockClick);
    on(c_.btnDebugRead, &QPushButton::clicked, &TMainForm::btnDebugReadClick);
    on(c_.cbShranjujMeritveDebug, &QCheckBox::toggled, &TMainForm::cbShranjujMeritveDebugClick);
    // The two boxes the session reads as it goes: it learns of every change.
    connect(c_.cbBeriDebug, &QCheckBox::toggled, this,
            [this](bool on) { post([on](EncoderSession& s) { s.setReadConst(on); }); });
    connect(c_.cbPersistentStatus, &QCheckBox::toggled, this,
            [this](bool on) { post([on](EncoderSession& s) { s.setPersistentStatus(on); }); });
    c_.PaintBoxKot->onPaint = [this](QPainter& p) { guarded([&] { PaintBoxKotPaint(p); }); };
}

void TMainForm::connectReports(EncoderSession& s) {
    auto quiet = [](QCheckBox* box) { return [box](bool on) { setCheckedQuietly(box, on); }; };
    auto shown = [this](auto slot) {
        return [this, slot](const auto&... args) { guarded([&] { (this->*slot)(args...); }); };
    };
    connect(&s, &EncoderSession::portsListed, this, shown(&TMainForm::showPorts));
    connect(&s, &EncoderSession::portSelected, this, shown(&TMainForm::showPortSelected));
    connect(&s, &EncoderSession::rateSelected, this,
            [this](int index) { c_.rgBaudrate->setItemIndex(index); });
    connect(&s, &EncoderSession::identified, this, shown(&TMainForm::showIdentification));
    connect(&s, &EncoderSession::connected, this, shown(&TMainForm::showConnected));
    connect(&s, &EncoderSession::persistentStatusChanged, this, quiet(c_.cbPersistentStatus));
    connect(&s, &EncoderSession::noAnswer, this, [this] {
        reportPacer_->flush();  // what the replies before it showed comes first
        setCaption(c_.pnlAbsPosDeg, QStringLiteral("no answer"));
    });
    connect(&s, &EncoderSession::portClosed, this, shown(&TMainForm::showPortClosed));
    connect(&s, &EncoderSession::readEncoderChanged, this, quiet(c_.cbBeriEnkoder));
    connect(&s, &EncoderSession::readConstChanged, this, quiet(c_.cbBeriDebug));
    connect(&s, &EncoderSession::polled, this, shown(&TMainForm::DecodeReply));
    connect(&s, &EncoderSession::selfCalTimeoutChanged, this,
            [this](int seconds) { c_.seSelfCalTimeout->setValue(seconds); });
    connect(&s, &EncoderSession::selfCalProgressMaximumChanged, this,
            [this](int maximum) { c_.pbSelfCalProgress->setMaximum(maximum); });
    connect(&s, &EncoderSession::selfCalProgressChanged, this,
            [this](int position) { c_.pbSelfCalProgress->setValue(position); });
    connect(&s, &EncoderSession::selfCalCounter, this, [this](const std::string& line) {
        setCaption(c_.lblAselfCalResult, QString::fromStdString(line));
    });
    connect(&s, &EncoderSession::selfCalFinished, this, shown(&TMainForm::showSelfCalResult));
    connect(&s, &EncoderSession::selfCalCleared, this, shown(&TMainForm::showSelfCalCleared));
    connect(&s, &EncoderSession::chartShown, this, [this] { c_.ChartDebug->setVisible(true); });
    connect(&s, &EncoderSession::debugRead, this, shown(&TMainForm::showDebugFrame));
    connect(&s, &EncoderSession::recordingBoxChanged, this, quiet(c_.cbShranjujMeritveDebug));
    connect(&s, &EncoderSession::recordingStarted, this, shown(&TMainForm::showRecordingStarted));
    connect(&s, &EncoderSession::recordingStopped, this, shown(&TMainForm::showRecordingStopped));
    connect(&s, &EncoderSession::boxRequested, this, shown(&TMainForm::showBox));
}

bool TMainForm::settle(int timeoutMs) {
    const bool done = runner_->flush(timeoutMs);
    reportPacer_->flush();
    return done;
}

void TMainForm::offerDrawing() {
    // At most once per refresh of the screen, and at most ten times a second: a person reads
    // a number or follows the signal's shape no faster, and each drawing of the live display
    // and the chart costs a millisecond or more of the processor.
    const QScreen* shownOn = screen();
    reportPacer_->setPeriodMs(
        std::max(kLeastDrawingPeriodMs,
                 RefreshPacer::periodForRate(shownOn != nullptr ? shownOn->refreshRate() : 0.0)));
    reportPacer_->offer();
}

void TMainForm::drawReports() {
    drawLiveDisplay();
    drawDebugFrame();
}

void TMainForm::setCheckedQuietly(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

void TMainForm::showBox(const BoxRequest& request) {
    // The session may wait for the box: it learns that it was closed also when showing it
    // failed.
    const struct Closed {
        const std::shared_ptr<BoxTicket>& ticket;
        ~Closed() {
            if (ticket) ticket->close();
        }
    } closed{request.ticket};
    // Closing never waits for a person (a logout, a terminate signal): what would have been
    // a box goes to standard error.
    if (closing_) {
        std::fprintf(stderr, "turnscope: %s\n", request.text.c_str());
        std::fflush(stderr);
        return;
    }
    switch (request.kind) {
        case BoxKind::Warning:
            platform_.prompter.warning(request.text);
            break;
        case BoxKind::Error:
            platform_.prompter.error(request.text);
            break;
        case BoxKind::Information:
            platform_.prompter.information(request.text);
            break;
    }
}

void TMainForm::setOuterSize(int width, int height) {
    outerWidth_ = width;
    outerHeight_ = height;
    setFixedSize(width - kFrameWidth, height - kFrameHeight);
}

void TMainForm::FormCreate() {
    setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" (Ver: ") +
                   QString::fromStdString(platform_.version) + QStringLiteral(")"));
    setOuterSize(outerWidth_, 534);
    setOuterSize(725, outerHeight_);
    // The session sets its state up and starts its search 200 ms later.
    post([](EncoderSession& s) { s.start(); });
}

void TMainForm::FormClose() {
    c_.cbShranjujMeritveDebug->setChecked(false);
}

void TMainForm::FormDestroy() {
    // Ends the recording, stops polling and the search and closes the port, after the
    // command that runs now (a programming sequence that has begun runs to its end, about a
    // second); then shows what that reported. A session that has not ended in time (a
    // driver hanging in a write) is left behind: the program ends without it.
    runner_->stop(kCloseLimitMs);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    closing_ = true;
    guarded([this] { FormClose(); });
    // The window closes in every case, and with it the program: the session ends what it
    // runs at once (pauses, searches between attempts) and closes the recording and port.
    guarded([this] { FormDestroy(); });
    event->accept();
    if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

void TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_A && held == Qt::ControlModifier) {
        setOuterSize(outerWidth_, 600);
        setOuterSize(725, outerHeight_);
        c_.cbShranjujMeritveDebug->setVisible(true);
    }
    if (key == Qt::Key_A && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        c_.cbShranjujMeritveDebug->setVisible(true);
        setOuterSize(outerWidth_, 600);
        setOuterSize(1302, outerHeight_);
    }
    if (key == Qt::Key_D && held == (Qt::ShiftModifier | Qt::AltModifier) && outerWidth_ > 1000) {
        c_.btnDebugUnlock->setVisible(true);
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: the window sees every key press in it before the focused control does.
    // A press travels from the focused control up to its parents; act on its first stop only.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool first = focus != nullptr && focus->window() == this ? w == focus : w == this;
        if (w->window() == this && first) {
            auto* ke = static_cast<QKeyEvent*>(event);
            guarded([&] { FormKeyDown(ke->key(), ke->modifiers()); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ts
