#include "link/qserial_line.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace ts {

namespace {

/// How long one byte may take to leave; a healthy line needs far less.
constexpr int kWriteTimeoutMs = 200;

/// The device a port name stands for, as QSerialPort opens it: a path as given, a bare
/// name (ttyUSB0) under /dev.
std::string devicePathOf(const QString& name) {
    const bool path = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
                      name.startsWith(QLatin1String("../"));
    return (path ? name : QStringLiteral("/dev/") + name).toStdString();
}

PathFacts::OpenError openErrorOf(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::NoError:
            return PathFacts::OpenError::None;
        case QSerialPort::DeviceNotFoundError:
            return PathFacts::OpenError::NotFound;
        case QSerialPort::PermissionError:  // a lock file, EBUSY, EACCES, EPERM
            return PathFacts::OpenError::Refused;
        case QSerialPort::UnsupportedOperationError:  // ENOTTY, EINVAL
            return PathFacts::OpenError::NotATerminal;
        default:
            return PathFacts::OpenError::Other;
    }
}

}  // namespace

std::unique_ptr<QSerialLine> QSerialLine::open(const QString& path, SerialDriver& driver,
                                               OpenFailure* why) {
    std::unique_ptr<QSerialLine> line(new QSerialLine());
    line->port_.setPortName(path);
    if (!line->port_.open(QIODevice::ReadWrite)) {
        if (why != nullptr) {
            // What is at the path tells more than the library's error, which names a lock
            // held by another program and a device this account may not open alike.
            *why = diagnoseOpenFailure(devicePathOf(path), openErrorOf(line->port_.error()),
                                       line->port_.errorString().toStdString());
        }
        return nullptr;
    }
    // A USB adapter otherwise holds every reply until its latency timer runs out (16 ms
    // on FTDI's chips): longer than a poll reply takes on the wire.
    line->lowLatency_ = requestLowLatency(static_cast<int>(line->port_.handle()), driver);
    return line;
}

QSerialLine::~QSerialLine() {
    close();
}

bool QSerialLine::broken() const {
    const auto e = port_.error();
    return e != QSerialPort::NoError && e != QSerialPort::TimeoutError;
}

void QSerialLine::purgeOutput() {
    if (port_.isOpen()) port_.clear(QSerialPort::Output);
}

void QSerialLine::purgeInput() {
    if (!port_.isOpen()) return;
    // Drops the port's own buffer and what the driver holds alike.
    port_.clear(QSerialPort::Input);
    if (port_.error() != QSerialPort::NoError) port_.clearError();
}

bool QSerialLine::writeByte(std::uint8_t byte) {
    if (!port_.isOpen()) return false;
    const char c = static_cast<char>(byte);
    // Straight to the driver when nothing of ours waits to go out before it: a write through
    // the port's buffer arms its write notifier and wakes this thread's event loop twice more
    // for each byte, at two hundred commands a second. Anything else (a full or failing
    // driver) takes the port's way, which waits for room and records the error. On Windows
    // the port's handle is no file descriptor: there the port's way is the only one.
#ifdef Q_OS_UNIX
    if (port_.bytesToWrite() == 0) {
        const int fd = port_.handle();
        ssize_t n = 0;
        do {
            n = ::write(fd, &c, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1) return true;
    }
#endif
    if (port_.write(&c, 1) != 1) return false;
    if (port_.bytesToWrite() > 0 && !port_.waitForBytesWritten(kWriteTimeoutMs)) return false;
    return !broken();
}

int QSerialLine::bytesWaiting() {
    if (!port_.isOpen()) return 0;
    if (port_.bytesAvailable() == 0) port_.waitForReadyRead(0);
    return static_cast<int>(port_.bytesAvailable());
}

ByteString QSerialLine::read(int count) {
    ByteString out;
    if (!port_.isOpen() || count <= 0) return out;
    const QByteArray got = port_.read(count);
    out.assign(got.begin(), got.end());
    return out;
}

bool QSerialLine::waitForBytes(std::uint32_t ms) {
    if (!port_.isOpen()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    if (port_.bytesAvailable() > 0) return true;
    QElapsedTimer timer;
    timer.start();
    if (port_.waitForReadyRead(static_cast<int>(ms))) return true;
    // A vanished device makes the wait return at once: sleep out the rest instead of
    // letting the caller spin on it.
    const auto spent = static_cast<std::uint32_t>(timer.elapsed());
    if (spent < ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms - spent));
    return false;
}

bool QSerialLine::setRate(std::uint32_t baud) {
    if (!port_.isOpen()) return false;
    bool ok = port_.setBaudRate(static_cast<qint32>(baud));
    ok = port_.setDataBits(QSerialPort::Data8) && ok;
    ok = port_.setParity(QSerialPort::NoParity) && ok;
    ok = port_.setStopBits(QSerialPort::OneStop) && ok;
    return ok;
}

void QSerialLine::close() {
    if (!port_.isOpen()) return;
    // What was written goes out whole before the port closes: closing restores the settings
    // the port had when it was opened, at once, and a rate changed under bytes still in the
    // driver or the adapter would garble the last frame written.
    if (port_.bytesToWrite() > 0) port_.waitForBytesWritten(kWriteTimeoutMs);
#ifdef Q_OS_UNIX
    int drained = 0;
    do {
        drained = ::tcdrain(port_.handle());
    } while (drained != 0 && errno == EINTR);
#endif
    port_.close();
}

}  // namespace ts
