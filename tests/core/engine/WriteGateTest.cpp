// The write gate between the process's writers of one table: a run of many transactions lets the
// writers that came during one of them go before its next one.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/WriteGate.h"

using namespace tellmark;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WriteGate, ARunLetsTheWritersThatCameMeanwhileGoFirst) {
    const std::string key = "write-gate-test-run";
    std::mutex mutex;
    std::vector<std::string> order;
    auto took = [&](const char* who) {
        std::lock_guard lock(mutex);
        order.push_back(who);
    };
    ASSERT_TRUE(WriteGate::Enter(key, Clock::now() + 1s));
    std::thread scan([&] {
        ASSERT_TRUE(WriteGate::Enter(key, Clock::now() + 5s));
        took("scan");
        WriteGate::Leave(key);
    });
    std::this_thread::sleep_for(50ms);  // the scan waits for the gate
    // The run's next transaction: without the wait, this running thread would take the gate
    // before the woken scan is scheduled.
    WriteGate::Leave(key);
    WriteGate::LetWaitersIn(key, Clock::now() + 5s);
    ASSERT_TRUE(WriteGate::Enter(key, Clock::now() + 5s));
    took("run");
    WriteGate::Leave(key);
    scan.join();
    EXPECT_EQ(order, (std::vector<std::string>{"scan", "run"}));
}

TEST(WriteGate, LettingWaitersInEndsAtItsDeadline) {
    const std::string key = "write-gate-test-deadline";
    ASSERT_TRUE(WriteGate::Enter(key, Clock::now() + 1s));
    const auto start = Clock::now();
    WriteGate::LetWaitersIn(key, start + 100ms);  // held by this thread: nobody gets in
    EXPECT_GE(Clock::now() - start, 100ms);
    WriteGate::Leave(key);
    WriteGate::LetWaitersIn(key, Clock::now() + 5s);  // free, nobody waiting: returns at once
}
