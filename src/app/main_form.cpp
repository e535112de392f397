#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <exception>

#include "app/prompter.h"
#include "diagnostics/recording.h"
#include "util/termination.h"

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
    InitTimer_ = new FormTimer(200, this);
    TimerBeriEnkoder_ = new FormTimer(50, this);
    setOuterSize(kDesignClientWidth + kFrameWidth, kDesignClientHeight + kFrameHeight);
    connectHandlers();
    qApp->installEventFilter(this);
    FormCreate();
}

TMainForm::~TMainForm() {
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

void TMainForm::connectHandlers() {
    auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(InitTimer_, &FormTimer::tick, &TMainForm::InitTimerTimer);
    on(TimerBeriEnkoder_, &FormTimer::tick, &TMainForm::TimerBeriEnkoderTimer);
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
    c_.PaintBoxKot->onPaint = [this](QPainter& p) { guarded([&] { PaintBoxKotPaint(p); }); };
}

void TMainForm::setOuterSize(int width, int height) {
    outerWidth_ = width;
    outerHeight_ = height;
    setFixedSize(width - kFrameWidth, height - kFrameHeight);
}

void TMainForm::FormCreate() {
    ComID_.reset();
    state_.model.Enkoder_CPR = 1;
    setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" (Ver: ") +
                   QString::fromStdString(platform_.version) + QStringLiteral(")"));
    setOuterSize(outerWidth_, 534);
    setOuterSize(725, outerHeight_);
    InitTimer_->setEnabled(true);
}

void TMainForm::FormClose() {
    c_.cbShranjujMeritveDebug->setChecked(false);
}

void TMainForm::FormDestroy() {
    TimerBeriEnkoder_->setEnabled(false);
    state_.RxBuffer.clear();
    CloseComPort();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    // The window closes in every case, and with it the program: anything still waiting
    // (a Delay, a search between attempts) sees the terminating flag and returns.
    setTerminating(true);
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
