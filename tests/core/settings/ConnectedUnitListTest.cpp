#include <gtest/gtest.h>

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
