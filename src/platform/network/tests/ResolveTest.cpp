// The blocking IPv4 look-up, on names the local hosts file answers.
#include <QSV_NetworkHelper/Resolve.h>

#include <gtest/gtest.h>

TEST(ResolveIPv4, LocalNamesAndDottedText)
{
    std::string dotted = "unchanged";
    EXPECT_FALSE(vasync::ResolveIPv4("", dotted));
    EXPECT_EQ(dotted, "unchanged");
    ASSERT_TRUE(vasync::ResolveIPv4("localhost", dotted));
    EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
    ASSERT_TRUE(vasync::ResolveIPv4("127.0.0.1", dotted));
    EXPECT_EQ(dotted, "127.0.0.1");
}
