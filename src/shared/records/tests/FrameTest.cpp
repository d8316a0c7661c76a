#include <QSV_ResourceRecords/ResourceXml.h>
#include <gtest/gtest.h>
TEST(Frame, Smoke) { EXPECT_TRUE(true); }
