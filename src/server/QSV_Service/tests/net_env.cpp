// Starts the network library once for the in-process network tests.
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

namespace {
class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);
} // namespace
