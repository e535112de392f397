// The session's end: whatever happens to the recording's file, the timers stop and the port
// closes; a timer tick that falls due once the program is closing does nothing.
#include <QDir>
#include <QTemporaryDir>

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#endif

#include "session_fixture.h"

namespace ts::test {
namespace {

struct SessionShutdown : SessionFixture {
    std::vector<std::string> boxes;
    void connect() {
        addEncoder("ttyUSB0", still());
        session->start();
        session->searchPorts();
        ASSERT_TRUE(session->readEncoder());
        QObject::connect(session.get(), &EncoderSession::boxRequested, [this](const BoxRequest& r) {
            boxes.push_back(r.text);
            if (r.ticket) r.ticket->close();
        });
    }
};

TEST_F(SessionShutdown, TicksThatFallDueOnceClosingHasBegunDoNothing) {
    connect();
    lines[0]->commands.clear();
    session->stopSignal().raise();
    emit session->pollTimer().tick();
    emit session->searchTimer().tick();
    EXPECT_TRUE(lines[0]->commands.empty());
    EXPECT_NE(session->serialLine(), nullptr);  // no search closed the port either
}

TEST_F(SessionShutdown, ARecordingThatFailsToCloseStillLetsTheTimersStopAndThePortClose) {
#ifdef _WIN32
    GTEST_SKIP() << "the file's descriptor is taken away through /proc";
#else
    connect();
    QTemporaryDir dir;
    const std::string name = QDir(dir.path()).filePath(QStringLiteral("r.csv")).toStdString();
    session->setRecordingFileName(name);
    session->setRecording(true);
    ASSERT_TRUE(session->recording());
    // The file's descriptor goes away behind the recording's back: closing it then fails.
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    int victim = -1;
    while (dirent* e = ::readdir(fds)) {
        const std::string fd = e->d_name;
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + fd;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == name)
            victim = std::stoi(fd);
    }
    ::closedir(fds);
    ASSERT_GE(victim, 0);
    ::close(victim);

    session->shutdown();
    EXPECT_FALSE(session->searchTimer().enabled());
    EXPECT_FALSE(session->pollTimer().enabled());
    EXPECT_EQ(session->serialLine(), nullptr);
    EXPECT_TRUE(lines[0]->closed);
    EXPECT_FALSE(session->recording());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find(name), std::string::npos) << boxes.front();
#endif
}

}  // namespace
}  // namespace ts::test
