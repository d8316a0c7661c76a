// The start and stop routines of the preview service (see VPS_PreviewSrv.h).
#include "VPS_PreviewSrv.h"

#include "EchoServer.h"
#include "VPS_Config.h"
#include "VPS_KopaServer.h"
#include "VPS_TransmitMgr.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <thread>

namespace vps {

namespace {
std::atomic<int> g_settleMs{500};
std::mutex g_runLock; // Start and Stop never overlap
} // namespace

void CVPreviewSrv::SetSettleMsForTest(int ms) { g_settleMs = ms; }

namespace {

// The window stream server on its port of PreviewConfig.xml, admitting its
// connections as the command port does and closing silent ones as soon.
void StartKopaServer()
{
    std::uint32_t port = kDefaultKopaPort;
    std::uint32_t keyFrameValue = kDefaultKopaKeyFrameValue;
    ReadPreviewNumber(ITEM_KOPA_PORT, L"value", port);
    ReadPreviewNumber(ITEM_KOPA_PORT, L"frames", keyFrameValue);
    CTransmitMgr &command = CTransmitMgr::GetInstance();
    CKopaServer &kopa = CKopaServer::GetInstance();
    kopa.SetPresentationCheck([](const std::u16string &body) {
        return AdmitPresentation(CTransmitMgr::GetInstance(), body);
    });
    kopa.SetTicketRecheck([](const std::string &ticket) {
        return CTransmitMgr::GetInstance().RecheckTicket(shared::UTF8ToUTF16(ticket));
    });
    kopa.SetSilenceLimitMs(command.SilenceLimitMs());
    if (port == 0 || port > 65535) {
        LogHelper::GetInstance()->Info(L"CVPreviewSrv::Start", __LINE__,
                                       L"KopaPort is 0: the window stream server is not started.");
        return;
    }
    const int listening = kopa.Start(static_cast<int>(port), static_cast<int>(std::min<std::uint32_t>(keyFrameValue, 0x7FFFFFFF)),
                                     command.Pool());
    if (listening == 0) {
        LogHelper::GetInstance()->Error(L"CVPreviewSrv::Start", __LINE__,
                                        L"The window stream server cannot listen on port {0}.", port);
        std::printf("kopa stream port %u not opened.\n", port);
    } else {
        std::printf("kopa stream port %d open.\n", listening);
    }
    std::fflush(stdout);
}

} // namespace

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
    StartKopaServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(g_settleMs.load()));
    WriteConfigItem(SERVICE_MGR_CONFIG, ITEM_INIT_STATUS, L"1");
    return 0;
}

int CVPreviewSrv::Stop()
{
    std::lock_guard g(g_runLock);
    LogHelper::GetInstance()->Info(L"CVPreviewSrv::Stop", __LINE__, L"Stop Preview Service...");
    // First: the stream server runs its commands on the command port's pool.
    CKopaServer::GetInstance().Stop();
    CTransmitMgr::GetInstance().Uninit();
    if (auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer()) {
        server->Uninitialize();
        echo::CEchoServerHelper::GetInstance().SetEchoServer(echo::CEchoServerHelper::GetInstance().Kind(), nullptr);
    }
    return 0;
}

} // namespace vps
