// The preview service as its own process, started from a master's runtime
// folder (its settings in that folder's ServiceMgrConfig.xml): started in the
// console and waited for until it has reported its start-up status "1";
// stopped by typing "q", its output shown when the test failed.
#pragma once

#include "service_process.h"
#include "test_support.h"

#include <QSV_CommonHelper/ConfigItems.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace pvtest {

// The window stream server's port in a runtime folder's PreviewConfig.xml:
// a free one of the kernel's, never the default that parallel runs would
// share. A file the test wrote itself is kept.
inline void WriteFreeStreamPort(const std::filesystem::path &runtime)
{
    const auto previewConfig = runtime / "PreviewConfig.xml";
    if (!std::filesystem::exists(previewConfig))
        qsvtest::WriteFile(previewConfig, "<?xml version=\"1.0\"?><preview><config><item oid=\"KopaPort\" value=\"" +
                                              std::to_string(qsvtest::FreePort()) +
                                              "\" frames=\"200\"/></config><moduleNo/></preview>");
}

// With `port` (the PREVIEW_SRV_PORT the test wrote, chosen free beforehand):
// a port another program took meanwhile ("listen(cmd) ... failed") is
// replaced by a new free one, written into the settings and `port`, and the
// service started again (at most five tries).
inline void StartPreviewService(const qsvtest::TempDir &runtime, std::unique_ptr<qsvtest::ServiceProcess> &preview,
                                int *port = nullptr)
{
    WriteFreeStreamPort(runtime.path());
    for (int attempt = 0;; ++attempt) {
        preview = std::make_unique<qsvtest::ServiceProcess>(runtime, "preview", "QSV_VideoPreviewSrv");
        ASSERT_TRUE(preview->StartWith({"-console"}));
        const bool listening = preview->WaitForOutput(" success.", 30000);
        const std::string out = preview->Output();
        if (!listening && port && attempt < 4 &&
            out.find(":" + std::to_string(*port) + " failed.") != std::string::npos) {
            preview->Type("q");
            preview->WaitExit(20000);
            *port = qsvtest::FreePort();
            ASSERT_NE(*port, 0);
            ASSERT_TRUE(configitems::WriteConfigItemValueAt((runtime.path() / "ServiceMgrConfig.xml").wstring(),
                                                            L"PREVIEW_SRV_PORT", std::to_wstring(*port)));
            continue;
        }
        ASSERT_TRUE(listening) << out;
        break;
    }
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
