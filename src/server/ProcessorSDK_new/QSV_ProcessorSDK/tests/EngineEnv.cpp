// Starts the process-wide network runtime (the simulator's) and the engine's
// own runtime once for the whole test program.
#include "IocpInterface/PS_IocpBase.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

namespace {
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(VSucceeded(DllInitVAsync()));
        ASSERT_TRUE(psdk::CIocpBase::Instance().StartWorkers(4));
    }
    void TearDown() override
    {
        psdk::CIocpBase::Instance().StopWorkers();
        DllUninitVAsync();
    }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
} // namespace
