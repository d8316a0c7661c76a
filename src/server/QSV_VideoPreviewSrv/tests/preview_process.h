// The preview service as its own process, started from a master's runtime
// folder (its settings in that folder's ServiceMgrConfig.xml): started in the
// console and waited for until it has reported its start-up status "1";
// stopped by typing "q", its output shown when the test failed.
#pragma once

#include "service_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace pvtest {

inline void StartPreviewService(const qsvtest::TempDir &runtime, std::unique_ptr<qsvtest::ServiceProcess> &preview)
{
    preview = std::make_unique<qsvtest::ServiceProcess>(runtime, "preview", "QSV_VideoPreviewSrv");
    ASSERT_TRUE(preview->StartWith({"-console"}));
    ASSERT_TRUE(preview->WaitForOutput(" success.", 30000)) << preview->Output();
    ASSERT_TRUE(qsvtest::WaitUntil(
        [&] { return qsvtest::ConfigValue(runtime.path() / "ServiceMgrConfig.xml", "PREVIEW_SRV_INIT_STATUS") == "1"; },
        30000));
}

inline void StopPreviewService(std::unique_ptr<qsvtest::ServiceProcess> &preview, bool failed)
{
    if (!preview)
        return;
    if (failed)
        std::printf("preview output:\n%s\n", preview->Output().c_str());
    preview->Type("q");
    preview->WaitExit(20000);
}

} // namespace pvtest
