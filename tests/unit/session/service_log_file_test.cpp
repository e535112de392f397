// The service log on the disk: whole lines when the disk is full, after a torn line, and
// with two programs appending at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <map>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "session/service_log.h"
#include "support/file_size_limit.h"

namespace ts {
namespace {

using namespace servicelog;

// Reads a whole file; a file that cannot be opened, such as one not yet made, reads as empty.
QByteArray contents(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Every line of `data` parsed; a line that is no JSON object fails the test.
std::vector<QJsonObject> parsedLines(const QByteArray& data) {
    // A file that does not end with '\n' ends inside a line. Splitting "a\nb\n" gives "a", "b" and
    // an empty last element, which removeLast drops.
    EXPECT_TRUE(data.isEmpty() || data.endsWith('\n')) << "the file ends inside a line";
    std::vector<QJsonObject> out;
    QList<QByteArray> lines = data.split('\n');
    lines.removeLast();
    for (const QByteArray& line : lines) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject())
            << "a torn or merged line: " << line.left(200).toStdString();
        out.push_back(doc.object());
    }
    return out;
}

// Every test writes this same intent, so byte counts and line counts depend only on how many lines
// were written.
Intent zero() {
    Intent intent;
    intent.action = Action::Zero;
    intent.port = "/dev/ttyUSB0";
    intent.baud = 115200;
    intent.encoder = {"KR106BAA19M00000", "SIM001", "2.9.1.300"};
    intent.state = {true, 1000, 0, 0x1000, false};
    return intent;
}

// The helper writer program must sit beside the test binary. It takes a file, then either a count
// and a tag, or "lock" and "-".
QString writerProgram() {
#ifdef _WIN32
    return QCoreApplication::applicationDirPath() + "/service_log_writer.exe";
#else
    return QCoreApplication::applicationDirPath() + "/service_log_writer";
#endif
}

struct ServiceLogFile : ::testing::Test {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("service-log.jsonl")).toStdString();
    // Each test gets its own log in a fresh temporary folder, written as front end "window".
    ServiceLog log{path, "window"};
    std::string error;

    // If the temporary folder could not be made, path would point nowhere, so the test stops here.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

TEST_F(ServiceLogFile, AFullDiskLeavesNoPartOfTheLineAndTheNextLineIsWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) stands in for a full disk on POSIX only";
#else
    std::string id;
    // Three whole lines come first, so the limit below is measured from a non-empty file.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.writeIntent(zero(), id, error)) << error;
    const QByteArray before = contents(path);
    const auto size = static_cast<rlim_t>(before.size());
    // Nothing fits; one byte fits; half a line fits.
    for (const rlim_t room : {rlim_t{0}, rlim_t{1}, rlim_t{50}}) {
        SCOPED_TRACE(room);
        {
            // For the life of this block, the file may grow by only `room` bytes. With 50 bytes,
            // half a line would fit, yet the write must fail and leave no bytes of it behind.
            const test::FileSizeLimit full(size + room);
            EXPECT_FALSE(log.writeIntent(zero(), id, error));
            // The error names the path and the system's message for an exceeded file size.
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find("File too large"), std::string::npos) << error;
            // The outcome and the event fail under the same limit, just like the intent.
            EXPECT_FALSE(log.writeOutcome(id, {Action::Zero, Result::Done, "", {}}, error));
            EXPECT_FALSE(log.writeEvent({}, error));
        }
        // The limit is lifted at the end of the block. The file still equals `before`, so none of
        // the failed calls in any round left a fragment.
        EXPECT_EQ(contents(path), before);
    }
    // Room again: the next line starts on a line of its own.
    ASSERT_TRUE(log.writeOutcome(id, {Action::Zero, Result::Done, "", {}}, error)) << error;
    // There are four lines: three intents and the outcome. A leftover fragment joined to the
    // outcome would make parsedLines report a merged line.
    const std::vector<QJsonObject> lines = parsedLines(contents(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back().value("kind"), "outcome");
#endif
}

TEST_F(ServiceLogFile, ADeviceThatTakesNothingIsReportedNotThrown) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full exists on Linux only";
#else
    // The device is missing on some systems, so the test is skipped there instead of failing.
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
    ServiceLog full("/dev/full", "cli");
    std::string id;
    EXPECT_FALSE(full.writeIntent(zero(), id, error));
    // The error reads as the path, a colon, then the system's message.
    EXPECT_NE(error.find("/dev/full: No space left on device"), std::string::npos) << error;
#endif
}

TEST_F(ServiceLogFile, ALineTornBeforeDoesNotSwallowTheNextOne) {
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is left ending in the middle of a JSON object, with no line end.
        f.write("{\"time\":\"2026-12-13T09:46:27.123Z\",\"kind\":\"intent\",\"encoder\":{\"part");
    }
    std::string id;
    ASSERT_TRUE(log.writeIntent(zero(), id, error)) << error;
    ASSERT_TRUE(log.writeOutcome(id, {Action::Zero, Result::Done, "", {}}, error)) << error;
    QList<QByteArray> lines = contents(path).split('\n');
    // Four parts mean the writer began a new line before its intent instead of appending to the
    // torn text. The last part is the empty rest after the final '\n'.
    ASSERT_EQ(lines.size(), 4);  // the torn line, the intent, the outcome, nothing after
    EXPECT_TRUE(lines[0].endsWith("\"part"));
    // The two lines are rejoined with their line ends so parsedLines accepts them as a whole file.
    EXPECT_EQ(parsedLines(lines[1] + '\n' + lines[2] + '\n').size(), 2u);
}

TEST_F(ServiceLogFile, TwoProgramsAppendingAtOnceNeverTearOrLoseALine) {
    constexpr int kChanges = 1000;  // an intent and an outcome each: 2000 lines a program
    QProcess first;
    QProcess second;
    const QString file = QString::fromStdString(path);
    // The tag "A" or "B" becomes the serial number of each intent the program writes, which is how
    // lines are sorted back to their program below.
    first.start(writerProgram(), {file, QString::number(kChanges), QStringLiteral("A")});
    second.start(writerProgram(), {file, QString::number(kChanges), QStringLiteral("B")});
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForStarted(10000)) << writerProgram().toStdString();
    }
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    const std::vector<QJsonObject> lines = parsedLines(contents(path));
    // Two programs times 1000 changes times two lines each gives 4000 lines.
    ASSERT_EQ(lines.size(), std::size_t{4 * kChanges});
    // Per program: every change's intent, then its outcome under the same id, in order.
    std::map<QString, QString> intentOf;  // id -> serial number
    std::map<QString, std::vector<int>> seen;
    QSet<QString> ids;
    for (const QJsonObject& line : lines) {
        const QString id = line.value("id").toString();
        if (line.value("kind") == "intent") {
            // Ids must be unique across both programs, not only within one.
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
            ids.insert(id);
            const QString serial =
                line.value("encoder").toObject().value("serial_number").toString();
            intentOf[id] = serial;
            // The part number is expected to carry a quote, brace, comma and line end before the
            // serial. A line keeps it as data only if that text was escaped.
            EXPECT_EQ(line.value("encoder").toObject().value("part_number"), "KR\"},\n{" + serial);
        } else {
            ASSERT_EQ(intentOf.count(id), 1u) << "an outcome before its intent";
            // "k" in the outcome's "after" numbers the change within its program. The numbers are
            // gathered per tag, in file order.
            seen[intentOf[id]].push_back(line.value("after").toObject().value("k").toInt());
            intentOf.erase(id);
        }
    }
    // Each intent in the file was followed by its outcome.
    EXPECT_TRUE(intentOf.empty());
    for (const QString& tag : {QStringLiteral("A"), QStringLiteral("B")}) {
        // Each program's numbers must run 0 to 999 in order, so no line was lost or reordered
        // within a program.
        std::vector<int> expected(kChanges);
        for (int k = 0; k < kChanges; ++k) expected[static_cast<std::size_t>(k)] = k;
        EXPECT_EQ(seen[tag], expected) << tag.toStdString();
    }
}

#ifndef _WIN32
/// The permission bits of `path`.
mode_t modeOf(const QString& path) {
    // Returns 0 when stat fails. The mask keeps the permission bits plus the setuid, setgid and
    // sticky bits.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

/// Sets the umask for the life of the object.
struct Umask {
    // ::umask returns the previous mask, which the destructor puts back.
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};
#endif

TEST_F(ServiceLogFile, WhatTheLogMakesIsPrivateAndAnExistingFileKeepsItsMode) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits";
#else
    // Under umask 0002, folders would normally come out 0775 and files 0664. The log must still
    // make 0700 and 0600.
    const Umask open(0002);  // a umask that would share files with the group
    const QString outer = dir.filePath(QStringLiteral("data"));
    const QString folder = outer + QStringLiteral("/Turnscope");
    const QString file = folder + QStringLiteral("/service-log.jsonl");
    ServiceLog own(file.toStdString(), "window");
    std::string id;
    ASSERT_TRUE(own.writeIntent(zero(), id, error)) << error;
    // Both folders the log made are private, the outer one as well as the inner one.
    EXPECT_EQ(modeOf(outer), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // A log shared on purpose: made beforehand, in a folder of its own, for a group.
    const QString shared = dir.filePath(QStringLiteral("line 3"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // 02775 is group-writable with setgid, so files made inside take the folder's group.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    const QString sharedFile = shared + QStringLiteral("/service-log.jsonl");
    {
        QFile made(sharedFile);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    // The file already exists with group write. The log must append to it without changing its
    // mode.
    ASSERT_EQ(::chmod(QFile::encodeName(sharedFile).constData(), 0664), 0);
    ServiceLog line3(sharedFile.toStdString(), "cli");
    ASSERT_TRUE(line3.writeIntent(zero(), id, error)) << error;
    EXPECT_EQ(modeOf(shared), 02775u);
    EXPECT_EQ(modeOf(sharedFile), 0664u);
    EXPECT_EQ(parsedLines(contents(sharedFile.toStdString())).size(), 1u);
#endif
}

TEST_F(ServiceLogFile, ALockHeldByAnotherProgramFailsTheLineWithinItsWait) {
#ifdef _WIN32
    GTEST_SKIP() << "the other program locks with flock";
#else
    std::string id;
    ASSERT_TRUE(log.writeIntent(zero(), id, error)) << error;
    const QByteArray before = contents(path);
    QProcess locker;
    // The helper started with "lock" and "-" prints "locked" once it holds the lock, and keeps
    // holding it until killed.
    locker.start(writerProgram(),
                 {QString::fromStdString(path), QStringLiteral("lock"), QStringLiteral("-")});
    ASSERT_TRUE(locker.waitForStarted(10000));
    while (!locker.canReadLine()) ASSERT_TRUE(locker.waitForReadyRead(30000));
    // Waiting for that whole line ensures the lock is taken before the write below begins.
    ASSERT_EQ(locker.readLine().trimmed(), "locked");

    QElapsedTimer waited;
    waited.start();
    // The write waits for the lock, then gives up. The message states a wait of more than 900 ms.
    EXPECT_FALSE(log.writeOutcome(id, {Action::Zero, Result::Done, "", {}}, error));
    const qint64 ms = waited.elapsed();
    EXPECT_GE(ms, 800);  // the other program holds it until killed: the caller's wait ended it
    EXPECT_NE(error.find(path + ": locked by another program for more than 900 ms"),
              std::string::npos)
        << error;
    // A line that goes without waiting is handed over at once: true, with the lock held.
    EXPECT_TRUE(log.writeEvent({}, error, ServiceLog::Wait::No));
    // flush returns true within its five seconds even though the lock is still held.
    EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
    EXPECT_EQ(contents(path), before);  // neither got in

    locker.kill();
    ASSERT_TRUE(locker.waitForFinished(10000));
    // After the kill releases the lock, the outcome goes in. The file then holds the intent and
    // the outcome, but not the event handed over earlier.
    ASSERT_TRUE(log.writeOutcome(id, {Action::Zero, Result::Done, "", {}}, error)) << error;
    EXPECT_EQ(parsedLines(contents(path)).size(), 2u);
#endif
}

TEST_F(ServiceLogFile, AStorageThatStopsAnsweringHoldsTheCallerNoLongerThanItsWait) {
#ifdef _WIN32
    GTEST_SKIP() << "a full pipe stands in for a storage that stops answering on POSIX";
#else
    // A pipe whose buffer is full: a write into it hangs until someone reads.
    const std::string fifo = dir.filePath(QStringLiteral("stuck.jsonl")).toStdString();
    // A named pipe with owner-only permissions takes the place of the log file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening both ends at once means the open does not wait for a reader. O_NONBLOCK makes each
    // filling write stop with EAGAIN once the pipe's buffer is full, instead of hanging.
    const int keep = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(keep, 0);
    const std::string fill(4096, 'x');
    std::size_t filled = 0;
    while (::write(keep, fill.data(), fill.size()) > 0) filled += fill.size();
    ASSERT_GT(filled, 0u);

    ServiceLog stuck(fifo, "window");
    std::string id;
    QElapsedTimer waited;
    waited.start();
    // The write blocks on the full pipe. The caller is released after the 1000 ms wait named in
    // the error, and the outcome call does the same, about 1900 ms together.
    EXPECT_FALSE(stuck.writeIntent(zero(), id, error));
    EXPECT_NE(error.find("the storage did not answer within 1000 ms"), std::string::npos) << error;
    EXPECT_FALSE(stuck.writeOutcome(id, {Action::Zero, Result::Done, "", {}}, error));
    const qint64 ms = waited.elapsed();
    EXPECT_GE(ms, 1900);  // the storage hangs until read: the callers' waits ended them

    // The storage answers again: both lines arrive, whole and in order.
    QByteArray read;
    // The reader drains the pipe until two line ends arrive or ten seconds pass, sleeping 10 ms
    // whenever nothing is ready.
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    char buffer[8192];
    QElapsedTimer reading;
    reading.start();
    while (read.count('\n') < 2 && reading.elapsed() < 10000) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n > 0) {
            read.append(buffer, n);
        } else {
            QThread::msleep(10);
        }
    }
    ::close(in);
    ::close(keep);
    // The filler comes out first. What follows it is the intent, then the outcome, each whole, so
    // the writes the callers gave up on still finished in order.
    const QByteArray linesRead = read.mid(static_cast<qsizetype>(filled));
    const std::vector<QJsonObject> lines = parsedLines(linesRead);
    ASSERT_EQ(lines.size(), 2u) << linesRead.toStdString();
    EXPECT_EQ(lines[0].value("kind"), "intent");
    EXPECT_EQ(lines[1].value("kind"), "outcome");
    // Both pending lines are out, so flush returns true.
    EXPECT_TRUE(stuck.flush(std::chrono::seconds(5)));
#endif
}

}  // namespace
}  // namespace ts
