/*
 * Checks ConnectedUnitList as a set of address strings kept in text order, matched without regard
 * to case, where Add and Remove report whether they changed the list. It is also driven from
 * several threads at once, and the final contents are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "settings/ConnectedUnitList.h"

using tellmark::ConnectedUnitList;

TEST(ConnectedUnitList, SortsAsTextEachOnce) {
    ConnectedUnitList list;
    EXPECT_TRUE(list.Add("10.0.0.9"));
    EXPECT_TRUE(list.Add("10.0.0.10"));
    EXPECT_FALSE(list.Add("10.0.0.9"));
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"10.0.0.10", "10.0.0.9"}));
    EXPECT_TRUE(list.Remove("10.0.0.9"));
    EXPECT_FALSE(list.Remove("10.0.0.9"));
    EXPECT_EQ(list.size(), 1u);
}

// The listed spelling is the one first added: "fe80::b" stays lower case after the refused
// "FE80::B". The order ignores case, so "FE80::A" comes first. Contains needs the whole address,
// not a prefix.
TEST(ConnectedUnitList, ComparesWithoutCase) {
    ConnectedUnitList list;
    EXPECT_TRUE(list.Add("fe80::b"));
    EXPECT_TRUE(list.Add("FE80::A"));
    EXPECT_FALSE(list.Add("FE80::B"));
    EXPECT_TRUE(list.Contains("Fe80::a"));
    EXPECT_FALSE(list.Contains("fe80::"));
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"FE80::A", "fe80::b"}));
    EXPECT_TRUE(list.Remove("FE80::b"));
    list.Clear();
    EXPECT_EQ(list.size(), 0u);
}

// Connect and disconnect events of many workers at once.
TEST(ConnectedUnitList, ConcurrentAddAndRemove) {
    ConnectedUnitList list;
    std::vector<std::thread> workers;
    // Each of the 4 workers adds 200 distinct addresses and removes the odd-numbered ones. That
    // leaves 4 × 100 = 400, which must still be in order despite the interleaving.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&list, w] {
            for (int i = 0; i < 200; ++i) {
                std::string address = "10.0." + std::to_string(w) + "." + std::to_string(i);
                EXPECT_TRUE(list.Add(address));
                EXPECT_TRUE(list.Contains(address));
                if (i % 2) {
                    EXPECT_TRUE(list.Remove(address));
                }
                (void)list.Items();
            }
        });
    }
    for (std::thread& t : workers)
        t.join();
    std::vector<std::string> items = list.Items();
    EXPECT_EQ(items.size(), 400u);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
}
