// The service log's writing thread with a storage of the test's own: a line held up behind a
// slow write gets its whole lock wait when its turn comes, and a line that fails after its
// caller stopped waiting is kept to be reported.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/service_log_file.h"
#include "session/service_log_thread.h"

namespace ts::servicelog {
namespace {

using namespace std::chrono_literals;

/// A storage whose first write hangs until released; every later one answers with `answer`.
/// Each records the lock wait it was given.
struct SlowStorage {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int writes = 0;
    std::string answer;
    std::vector<std::chrono::milliseconds> lockWaits;

    WriterThread::Append append() {
        return [this](const std::string&, std::string_view, std::chrono::milliseconds lockWait) {
            std::unique_lock<std::mutex> lock(mutex);
            lockWaits.push_back(lockWait);
            if (writes++ > 0) return answer;
            changed.wait(lock, [this] { return released; });
            return std::string();
        };
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

TEST(ServiceLogThread, ALineHeldUpPastItsDeadlineGetsItsWholeLockWaitAndAFailureIsKept) {
    struct Case {
        const char* name;
        std::string answer;  ///< of the held-up line's write
        bool failed;
    };
    for (const Case& k :
         {Case{"written", "", false}, Case{"locked", std::string(kLockedReason), true}}) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        SlowStorage storage;
        storage.answer = k.answer;
        WriterThread writer(dir.filePath(QStringLiteral("log.jsonl")).toStdString(),
                            storage.append());
        const auto first = writer.write("first\n", 60s);
        const auto handed = std::chrono::steady_clock::now();
        const auto second = writer.write("second\n", 50ms);
        // Its caller stops waiting (as after its bound), and its deadline passes while the
        // first line hangs.
        std::string reason;
        EXPECT_EQ(WriterThread::waitFor(second, 0ms, nullptr, reason), LineState::Waiting);
        while (std::chrono::steady_clock::now() < handed + 60ms) std::this_thread::sleep_for(5ms);
        storage.release();
        ASSERT_TRUE(writer.drain(60s));

        ASSERT_EQ(storage.lockWaits.size(), 2u);
        EXPECT_EQ(storage.lockWaits[1], 50ms) << "the whole lock wait, not one try";
        EXPECT_EQ(WriterThread::waitFor(second, 0ms, nullptr, reason),
                  k.failed ? LineState::Failed : LineState::Written);
        std::string unreported;
        EXPECT_EQ(writer.unreported(unreported), k.failed ? 1 : 0);
        if (k.failed) {
            EXPECT_EQ(unreported, std::string(kLockedReason) + " for more than 50 ms");
            EXPECT_EQ(writer.unreported(unreported), 0) << "taken once";
        }
        EXPECT_EQ(WriterThread::waitFor(first, 0ms, nullptr, reason), LineState::Written);
    }
}

}  // namespace
}  // namespace ts::servicelog
