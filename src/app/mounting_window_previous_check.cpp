// The check before of the encoder the mounting check window shows, found in the service log on
// a thread of its own, so that a long log never holds the window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include "app/mounting_window.h"

namespace ts {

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
