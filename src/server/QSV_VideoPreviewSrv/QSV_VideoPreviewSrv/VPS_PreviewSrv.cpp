// The start and stop routines of the preview service (see VPS_PreviewSrv.h).
#include "VPS_PreviewSrv.h"

#include "EchoServer.h"
#include "VPS_Config.h"
#include "VPS_TransmitMgr.h"

#include <QCL_CommonHelper/LogHelper.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vps {

namespace {
std::atomic<int> g_settleMs{500};
std::mutex g_runLock; // Start and Stop never overlap
} // namespace

void CVPreviewSrv::SetSettleMsForTest(int ms) { g_settleMs = ms; }

int CVPreviewSrv::Start()
{
    std::lock_guard g(g_runLock);
    const std::wstring model = GetConfigValue(ITEM_PROC_MODEL);
    const int kind = IsOrv600Model(model) ? 0 : 1;
    echo::CEchoServerHelper::GetInstance().CreateServer(kind);
    if (auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer()) {
        // A master or matrix that is not there yet is retried by the server's
        // watchdog; the service runs meanwhile.
        if (!server->Initialize())
            LogHelper::GetInstance()->Info(L"CVPreviewSrv::Start", __LINE__,
                                           L"The echo server started without all its peers; it keeps retrying.");
    } else {
        LogHelper::GetInstance()->Info(L"CVPreviewSrv::Start", __LINE__,
                                       L"PREVIEW_PROC_MODEL \"{0}\" has no echo server in this build.", model);
    }
    LogHelper::GetInstance()->Info(L"CVPreviewSrv::Start", __LINE__, L"Start Preview Service...");
    CTransmitMgr::GetInstance().Init();
    std::this_thread::sleep_for(std::chrono::milliseconds(g_settleMs.load()));
    WriteConfigItem(SERVICE_MGR_CONFIG, ITEM_INIT_STATUS, L"1");
    return 0;
}

int CVPreviewSrv::Stop()
{
    std::lock_guard g(g_runLock);
    LogHelper::GetInstance()->Info(L"CVPreviewSrv::Stop", __LINE__, L"Stop Preview Service...");
    CTransmitMgr::GetInstance().Uninit();
    if (auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer()) {
        server->Uninitialize();
        echo::CEchoServerHelper::GetInstance().SetEchoServer(echo::CEchoServerHelper::GetInstance().Kind(), nullptr);
    }
    return 0;
}

} // namespace vps
