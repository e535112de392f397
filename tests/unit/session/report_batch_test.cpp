// Reports of the poll cycle gathered into batches for a front end on another thread: every
// reply and debug frame arrives once, in the order read, and before anything reported after it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace ts::test {
namespace {

struct ReportBatchTest : SessionFixture {
    std::vector<std::string> events;  ///< what arrived, in order
    int batches = 0;

    void SetUp() override {
        SessionFixture::SetUp();
        auto poll = [](const PollReport& r) { return "poll " + std::to_string(r.k); };
        QObject::connect(session.get(), &EncoderSession::polled,
                         [&, poll](const PollReport& r) { events.push_back(poll(r)); });
        QObject::connect(session.get(), &EncoderSession::debugRead,
                         [&](const DebugReport&) { events.push_back("frame"); });
        QObject::connect(session.get(), &EncoderSession::reportsBatched,
                         [&, poll](const ReportBatch& batch) {
                             ++batches;
                             for (const auto& item : batch) {
                                 const auto* r = std::get_if<PollReport>(&item);
                                 events.push_back("batched " + (r ? poll(*r) : "frame"));
                             }
                         });
        QObject::connect(session.get(), &EncoderSession::noAnswer,
                         [&] { events.push_back("no answer"); });
        addEncoder("ttyUSB0", still());
        session->searchPorts();
        ASSERT_TRUE(session->readEncoder());
        ASSERT_GT(session->unlockDebug(), 0);
        session->setReadConst(true);
        session->pollTimer().setInterval(5);
        events.clear();
    }
    /// One tick of the poll cycle, `gapMs` after the one before.
    void tick(std::uint32_t gapMs = 5) {
        clock.advance(gapMs);
        session->pollTick();
    }
};

TEST_F(ReportBatchTest, RepliesAndFramesComeTogetherInOrderOnceTheOldestIsOldEnough) {
    session->setReportBatching(15);
    const std::uint32_t first = clock.tickCount();
    while (events.empty() && clock.tickCount() - first < 100) tick();
    ASSERT_EQ(batches, 1);
    EXPECT_GE(clock.tickCount() - first, 15u) << "the oldest report waited its period";
    EXPECT_LT(clock.tickCount() - first, 30u);
    ASSERT_GE(events.size(), 6u);
    // Each tick's reply, then its frame; the poll cycle's commands in their order.
    int k = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i % 2 == 1) {
            EXPECT_EQ(events[i], "batched frame") << i;
            continue;
        }
        ASSERT_EQ(events[i].rfind("batched poll ", 0), 0u) << events[i];
        const int next = std::stoi(events[i].substr(13));
        EXPECT_GT(next, k) << i;
        k = next;
    }
}

TEST_F(ReportBatchTest, TheTickAfterWhichTheNextWouldComeTooLateDeliversTheBatchItself) {
    // Ticks 10 ms apart against a 15 ms period: two ticks a batch, delivered as the second
    // ends, not by a timer of its own a few milliseconds later (a wake-up for nothing else).
    session->setReportBatching(15);
    session->pollTimer().setInterval(10);
    tick(10);
    EXPECT_EQ(batches, 0);
    tick(10);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(events.size(), 4u);
    tick(10);
    tick(10);
    EXPECT_EQ(batches, 2);
}

TEST_F(ReportBatchTest, WhatComesAfterTheBatchWaitsForIt) {
    session->setReportBatching(1000);
    tick();
    tick();
    ASSERT_TRUE(events.empty());
    // The encoder falls silent: the poll's failure is reported after the replies before it.
    lines[0]->responder = [](const ByteString&) { return std::vector<Piece>{}; };
    tick();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "batched poll 1");
    EXPECT_EQ(events[3], "batched frame");
    EXPECT_EQ(events[4], "no answer");
    EXPECT_EQ(batches, 1);
}

TEST_F(ReportBatchTest, APendingBatchIsDeliveredWhenPollingStops) {
    session->setReportBatching(15);
    tick();
    session->setReadEncoder(false);  // reported at once, after the batch
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "batched poll 1");
    events.clear();
    session->setReadEncoder(true);
    session->pollTimer().setEnabled(false);  // the ticks are this test's
    tick();
    ASSERT_TRUE(events.empty());
    // Nothing else is reported: the batch's own timer delivers it.
    QElapsedTimer waited;
    waited.start();
    while (events.empty() && waited.elapsed() < 2000) QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"batched poll 1", "batched frame"}));
}

TEST_F(ReportBatchTest, WithoutBatchingOrWithPollsFurtherApartEachTickIsReportedAtOnce) {
    tick();
    EXPECT_EQ(events, (std::vector<std::string>{"poll 1", "frame"}));
    events.clear();
    session->setReportBatching(15);
    session->pollTimer().setInterval(50);
    tick(50);
    EXPECT_EQ(events, (std::vector<std::string>{"batched poll 2", "batched frame"}));
    EXPECT_EQ(batches, 1);
}

}  // namespace
}  // namespace ts::test
