#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/file_chooser.h"
#include "app/prompter.h"
#include "app/report_saver.h"

namespace ts {

MainWindow* mainWindow = nullptr;

MainWindow::MainWindow(Platform platform, QWidget* parent)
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
    if (platform_.fileChooser == nullptr) {
        ownChooser_ = std::make_unique<DialogFileChooser>();
        platform_.fileChooser = ownChooser_.get();
    }
    reportSaver_ =
        new ReportSaver({*platform_.fileChooser, platform_.prompter, platform_.serviceLogPath,
                         platform_.documentsFolder, QString::fromStdString(platform_.version)},
                        this);
    reportPacer_ = new RefreshPacer(
        platform_.clock,
        [this] {
            bool changed = false;
            guarded([&] { changed = drawReports(); });
            return changed;
        },
        this);
    setOuterSize(kDesignClientWidth + kFrameWidth, kDesignClientHeight + kFrameHeight);

    auto session = std::make_unique<EncoderSession>(
        SessionPlatform{platform_.clock, platform_.ports, platform_.recordingFolder,
                        platform_.documentsFolder, platform_.serviceLogPath, "window"});
    // From a thread of its own, the poll cycle's replies come in batches: one wake-up of
    // this thread for several replies.
    if (platform_.sessionMode == SessionRunner::Mode::Thread) {
        session->setReportBatching(kReportBatchMs);
    }
    connectReports(*session);
    connectTrend(*session);
    runner_ = std::make_unique<SessionRunner>(std::move(session), platform_.sessionMode);
    connectHandlers();
    qApp->installEventFilter(this);
    initialize();
}

MainWindow::~MainWindow() {
    closing_ = true;
    qApp->removeEventFilter(this);
    guarded([this] { finalize(); });
    if (mainWindow == this) mainWindow = nullptr;
}

void MainWindow::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        platform_.prompter.error(e.what());
    } catch (...) {
        platform_.prompter.error("Unknown error");
    }
}

void MainWindow::post(SessionRunner::Command command) {
    runner_->post(std::move(command));
}

void MainWindow::connectHandlers() {
    auto on = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(c_.readEncoderCheck, &QCheckBox::toggled, &MainWindow::onReadEncoderToggled);
    on(c_.pollIntervalSpin, &QSpinBox::valueChanged, &MainWindow::onPollIntervalChanged);
    on(c_.multiturnZeroButton, &QPushButton::clicked, &MainWindow::zeroMultiturn);
    on(c_.zeroHereButton, &QPushButton::clicked, &MainWindow::zeroHere);
    on(c_.resetFactoryButton, &QPushButton::clicked, &MainWindow::resetFactory);
    on(c_.resetStatusButton, &QPushButton::clicked, &MainWindow::resetPersistentStatus);
    on(c_.startSelfCalButton, &QPushButton::clicked, &MainWindow::startSelfCalibration);
    on(c_.unlockButton, &QPushButton::clicked, &MainWindow::unlockDebug);
    on(c_.debugReadButton, &QPushButton::clicked, &MainWindow::readDebugFrame);
    on(c_.recordDebugCheck, &QCheckBox::toggled, &MainWindow::onRecordDebugToggled);
    on(c_.reportButton, &QPushButton::clicked, &MainWindow::saveReport);
    on(c_.trendButton, &QPushButton::clicked, &MainWindow::openTrend);
    on(c_.mountCheckButton, &QPushButton::clicked, &MainWindow::openMountingWindow);
    on(c_.commissionButton, &QPushButton::clicked, &MainWindow::openCommissionWindow);
    // The two boxes the session reads as it goes: it learns of every change.
    connect(c_.readConstCheck, &QCheckBox::toggled, this,
            [this](bool on) { post([on](EncoderSession& s) { s.setReadConst(on); }); });
    connect(c_.persistentStatusCheck, &QCheckBox::toggled, this,
            [this](bool on) { post([on](EncoderSession& s) { s.setPersistentStatus(on); }); });
    c_.dialBox->onPaint = [this](QPainter& p) { guarded([&] { paintDial(p); }); };
}

void MainWindow::connectReports(EncoderSession& s) {
    auto quiet = [](QCheckBox* box) { return [box](bool on) { setCheckedQuietly(box, on); }; };
    auto shown = [this](auto slot) {
        return [this, slot](const auto&... args) { guarded([&] { (this->*slot)(args...); }); };
    };
    connect(&s, &EncoderSession::portsListed, this, shown(&MainWindow::showPorts));
    connect(&s, &EncoderSession::portSelected, this, shown(&MainWindow::showPortSelected));
    connect(&s, &EncoderSession::rateSelected, this,
            [this](int index) { c_.baudRateGroup->setItemIndex(index); });
    connect(&s, &EncoderSession::identified, this, shown(&MainWindow::showIdentification));
    connect(&s, &EncoderSession::connected, this, shown(&MainWindow::showConnected));
    connect(&s, &EncoderSession::changeEnded, this, shown(&MainWindow::changeEnded));
    connect(&s, &EncoderSession::persistentStatusChanged, this, quiet(c_.persistentStatusCheck));
    connect(&s, &EncoderSession::noAnswer, this, [this] {
        reportPacer_->flush();  // what the replies before it showed comes first
        setCaption(c_.degreesPanel, QStringLiteral("no answer"));
    });
    connect(&s, &EncoderSession::portClosed, this, shown(&MainWindow::showPortClosed));
    connect(&s, &EncoderSession::readEncoderChanged, this, quiet(c_.readEncoderCheck));
    connect(&s, &EncoderSession::readConstChanged, this, quiet(c_.readConstCheck));
    // A poll reply goes to the live display and the trend, alone or in a batch.
    auto poll = [this](const PollReport& report) {
        guarded([&] { takeReply(report); });
        guarded([&] { trendWindow_->takeReply(report); });
    };
    connect(&s, &EncoderSession::polled, this, poll);
    connect(&s, &EncoderSession::selfCalTimeoutChanged, this,
            [this](int seconds) { c_.selfCalTimeoutSpin->setValue(seconds); });
    connect(&s, &EncoderSession::selfCalProgressMaximumChanged, this,
            [this](int maximum) { c_.selfCalProgressBar->setMaximum(maximum); });
    connect(&s, &EncoderSession::selfCalProgressChanged, this,
            [this](int position) { c_.selfCalProgressBar->setValue(position); });
    connect(&s, &EncoderSession::selfCalCounter, this, [this](const std::string& line) {
        setCaption(c_.selfCalResultLabel, QString::fromStdString(line));
    });
    connect(&s, &EncoderSession::selfCalFinished, this, shown(&MainWindow::showSelfCalResult));
    connect(&s, &EncoderSession::selfCalCleared, this, shown(&MainWindow::showSelfCalCleared));
    connect(&s, &EncoderSession::chartShown, this, [this] { c_.debugChart->setVisible(true); });
    connect(&s, &EncoderSession::debugRead, this, shown(&MainWindow::showDebugFrame));
    connect(&s, &EncoderSession::reportsBatched, this, [this, poll](const ReportBatch& batch) {
        for (const auto& report : batch) {
            if (const auto* reply = std::get_if<PollReport>(&report)) {
                poll(*reply);
            } else {
                guarded([&] { showDebugFrame(std::get<DebugReport>(report)); });
            }
        }
    });
    connect(&s, &EncoderSession::recordingBoxChanged, this, quiet(c_.recordDebugCheck));
    connect(&s, &EncoderSession::recordingStarted, this, shown(&MainWindow::showRecordingStarted));
    connect(&s, &EncoderSession::recordingStopped, this, shown(&MainWindow::showRecordingStopped));
    connect(&s, &EncoderSession::boxRequested, this, shown(&MainWindow::showBox));
}

bool MainWindow::settle(int timeoutMs) {
    const bool done = runner_->flush(timeoutMs);
    showAll_ = true;
    reportPacer_->flush();
    showAll_ = false;
    return done;
}

void MainWindow::offerDrawing() {
    // At most once per refresh of the screen, and at most about twenty-seven times a second: a
    // needle or a number that moves that often moves smoothly to the eye, and each drawing
    // costs the processor, so a faster screen gets no more.
    const QScreen* shownOn = screen();
    reportPacer_->setPeriodMs(
        std::max(kLeastDrawingPeriodMs,
                 RefreshPacer::periodForRate(shownOn != nullptr ? shownOn->refreshRate() : 0.0)));
    reportPacer_->offer();
}

bool MainWindow::drawReports() {
    const bool live = drawLiveDisplay();
    const bool debug = drawDebugFrame();
    return live || debug;
}

void MainWindow::setCheckedQuietly(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

void MainWindow::showBox(const BoxRequest& request) {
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

void MainWindow::setOuterSize(int width, int height) {
    outerWidth_ = width;
    outerHeight_ = height;
    setFixedSize(width - kFrameWidth, height - kFrameHeight);
}

void MainWindow::initialize() {
    setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" (Ver: ") +
                   QString::fromStdString(platform_.version) + QStringLiteral(")"));
    setOuterSize(outerWidth_, 534);
    setOuterSize(725, outerHeight_);
    // The session sets its state up and starts its search 200 ms later.
    post([](EncoderSession& s) { s.start(); });
}

void MainWindow::onClose() {
    c_.recordDebugCheck->setChecked(false);
}

void MainWindow::finalize() {
    // Ends the recording, stops polling and the search and closes the port, after the
    // command that runs now (a programming sequence that has begun runs to its end, about a
    // second); then shows what that reported. A session that has not ended in time (a
    // driver hanging in a write) is left behind: the program ends without it. A report
    // being made is cancelled: the window does not wait for the log.
    reportSaver_->cancel();
    runner_->stop(kCloseLimitMs);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    guarded([this] { onClose(); });
    // The window closes in every case, and with it the program: the session ends what it
    // runs at once (pauses, searches between attempts) and closes the recording and port.
    guarded([this] { finalize(); });
    event->accept();
    if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

bool MainWindow::onKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_A && held == Qt::ControlModifier) {
        setOuterSize(outerWidth_, 600);
        setOuterSize(725, outerHeight_);
        c_.recordDebugCheck->setVisible(true);
    }
    if (key == Qt::Key_A && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        c_.recordDebugCheck->setVisible(true);
        setOuterSize(outerWidth_, 600);
        setOuterSize(1302, outerHeight_);
    }
    if (key == Qt::Key_D && held == (Qt::ShiftModifier | Qt::AltModifier) && outerWidth_ > 1000) {
        c_.unlockButton->setVisible(true);
    }
    if (held != Qt::ControlModifier) return false;
    switch (key) {
        case Qt::Key_R:
            saveReport();
            return true;
        case Qt::Key_T:
            openTrend();
            return true;
        case Qt::Key_M:
            openMountingWindow();
            return true;
        case Qt::Key_K:
            openCommissionWindow();
            return true;
        default:
            return false;
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: the window sees every key press in it before the focused control does.
    // A press travels from the focused control up to its parents; act on its first stop only.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool first = focus != nullptr && focus->window() == this ? w == focus : w == this;
        if (w->window() == this && first) {
            auto* ke = static_cast<QKeyEvent*>(event);
            bool opened = false;
            guarded([&] { opened = onKeyDown(ke->key(), ke->modifiers()); });
            // What the shortcut opened took the focus (a dialog still does after it has
            // closed, until this window is active again): the press's later stops could no
            // longer be told from a new press's first one. It ends here.
            if (opened) {
                ke->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ts
