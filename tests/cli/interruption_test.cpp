// What a termination signal means by when it comes, and what a search that found nothing
// says about each port.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cli/interruption.h"
#include "cli/search_outcome.h"

namespace ts::cli {
namespace {

using Meaning = SignalCounter::Meaning;

// Each case gives a fresh counter a list of millisecond times and compares the meaning returned
// for each. A signal less than 500 ms after the one that began the request is a Repeat, and one at
// 500 ms or later is EndNow. The window counts from that first signal, not from the latest repeat:
// for 1000, 1400, 1600 the third is EndNow because 600 ms have passed since 1000. A time earlier
// than the first, such as 999 after 1000, still counts as inside the window.
TEST(SignalCounter, ARepeatWithinHalfASecondIsTheSameRequestALaterOneEndsAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> at;  ///< the signals' times, in ms
        std::vector<Meaning> meaning;
    };
    const Case cases[] = {
        {"one", {1000}, {Meaning::Interrupt}},
        {"timeout: the process, then its group, at once",
         {1000, 1000},
         {Meaning::Interrupt, Meaning::Repeat}},
        {"three in a burst",
         {1000, 1001, 1499},
         {Meaning::Interrupt, Meaning::Repeat, Meaning::Repeat}},
        {"a second request at half a second", {1000, 1500}, {Meaning::Interrupt, Meaning::EndNow}},
        {"a burst, then a second request counted from the first",
         {1000, 1400, 1600},
         {Meaning::Interrupt, Meaning::Repeat, Meaning::EndNow}},
        {"a clock read a little earlier on another thread",
         {1000, 999},
         {Meaning::Interrupt, Meaning::Repeat}},
        {"at the clock's origin",
         {0, 0, 499, 500},
         {Meaning::Interrupt, Meaning::Repeat, Meaning::Repeat, Meaning::EndNow}},
    };
    // A new SignalCounter for each case keeps one case's first signal from deciding the next
    // case's meanings.
    for (const Case& k : cases) {
        SignalCounter counter;
        std::vector<Meaning> got;
        for (std::uint64_t t : k.at) got.push_back(counter.take(t));
        EXPECT_EQ(got, k.meaning) << k.name;
    }
}

// Runs 200 rounds so that a race between the two takes has many chances to show up. In each round
// exactly one thread must see Interrupt and neither may see EndNow, whichever thread goes first.
TEST(SignalCounter, TwoSignalsTakenAtOnceOnTwoThreadsAreOneRequest) {
    for (int round = 0; round < 200; ++round) {
        SignalCounter counter;
        std::atomic<int> interrupts{0};
        std::atomic<int> endNow{0};
        std::atomic<bool> go{false};
        // Both threads spin on go so their take calls start as close together as possible. Both
        // pass the same time, 5000, so whichever comes second falls inside the window and must not
        // start a request of its own.
        auto take = [&] {
            while (!go) std::this_thread::yield();
            const Meaning m = counter.take(5000);
            if (m == Meaning::Interrupt) ++interrupts;
            if (m == Meaning::EndNow) ++endNow;
        };
        std::thread a(take);
        std::thread b(take);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(interrupts, 1) << round;
        ASSERT_EQ(endNow, 0) << round;
    }
}

// An empty failure means the port opened but nothing answered. A rate of 0 reads "at any rate" in
// place of a figure, and a failure that carries a detail string gets it appended in parentheses.
TEST(SearchOutcome, APortThatOpenedDidNotAnswerOneThatDidNotSaysWhy) {
    EXPECT_EQ(portOutcomeText(std::nullopt, 0), "no answer at any rate");
    EXPECT_EQ(portOutcomeText(std::nullopt, 921600), "no answer at 921600 bit/s");
    EXPECT_EQ(portOutcomeText(OpenFailure{OpenFailureKind::InUse}, 921600),
              "in use by another program");
    EXPECT_EQ(portOutcomeText(OpenFailure{OpenFailureKind::NotSerialDevice, "a regular file"}, 0),
              "not a serial device (a regular file)");
}

}  // namespace
}  // namespace ts::cli
