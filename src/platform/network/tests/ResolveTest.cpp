// The blocking IPv4 look-up, on names the local hosts file answers.
#include <QSV_NetworkHelper/Resolve.h>

#include <gtest/gtest.h>

#include <algorithm>

TEST(ResolveIPv4, LocalNamesAndDottedText)
{
    // A non-empty start value shows that a failed look-up leaves the output string untouched.
    std::string dotted = "unchanged";
    EXPECT_FALSE(vasync::ResolveIPv4("", dotted));
    EXPECT_EQ(dotted, "unchanged");
    ASSERT_TRUE(vasync::ResolveIPv4("localhost", dotted));
    // Searching back from position 0 can match only at the start, so any 127.x.x.x address passes,
    // such as 127.0.1.1.
    EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
    ASSERT_TRUE(vasync::ResolveIPv4("127.0.0.1", dotted));
    EXPECT_EQ(dotted, "127.0.0.1");
}

TEST(LocalIPv4Addresses, ListsTheUpLoopbackInDottedForm)
{
    const auto list = vasync::LocalIPv4Addresses();
    EXPECT_NE(std::find(list.begin(), list.end(), "127.0.0.1"), list.end());
    // An empty list would skip this loop, but the search above fails then.
    for (const auto &address : list)
        EXPECT_NE(address, "0.0.0.0");
}
