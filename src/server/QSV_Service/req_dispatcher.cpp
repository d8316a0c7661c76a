// Least request dispatcher (see req_dispatcher.h).
#include "req_dispatcher.h"

#include "config_items.h"
#include "debug_log.h"
#include "msg_broadcaster.h"
#include "service_files.h"

#include <QSV_Wire/XmlProtocolNode.h>

#include <sstream>

namespace qsv {

namespace {
// Guards the two start readings as a pair: writer and reader each handle both under one lock, so a
// reply can't mix values from two SetStartTicks calls.
std::mutex g_ticksLock;
// Initialised at load, so the version query has usable readings even before SetStartTicks runs.
std::chrono::steady_clock::time_point g_startSteady = std::chrono::steady_clock::now();
std::chrono::system_clock::time_point g_startWall = std::chrono::system_clock::now();
} // namespace

void SetStartTicks(std::chrono::steady_clock::time_point t, std::chrono::system_clock::time_point wall)
{
    std::lock_guard lock(g_ticksLock);
    g_startSteady = t;
    g_startWall = wall;
}

CTVKReqDispatcher &CTVKReqDispatcher::GetInstance()
{
    static CTVKReqDispatcher instance;
    return instance;
}

TVKRESULT CTVKReqDispatcher::Start()
{
    // A pool set beforehand is kept. Pool and broadcaster come before ListenAll, which opens the
    // ports that bring in work.
    if (!CommandPool()) {
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(0);
        SetCommandPool(pool);
    }
    CTVKMsgBroadcaster::GetInstance().Start();
    ListenAll();
    return MakeMasterResult(kStatusOk);
}

void CTVKReqDispatcher::ListenAll()
{
    std::ostringstream log;
    for (const auto &[host, port] : ReadServerIpList(ITEM_SERVERIP, true)) {
        Listen(host.c_str(), port, log, nullptr, false);
        int actual = 0;
        TVKRESULT r = CTVKMsgBroadcaster::GetInstance().Listen(host.c_str(), port + 1, log, &actual, true);
        // The first message listener that opens decides the port MessagePort reports; later
        // addresses leave it alone. With command port 5000 it is 5001, unless Listen reports
        // another in `actual`.
        if (r == 0 && m_msgPort.load() == 0)
            m_msgPort = actual ? actual : port + 1;
    }
    if (auto dbg = CurrentDebugLog()) {
        AStreamHolder h{std::make_unique<std::ostringstream>(log.str())};
        dbg->LogStreamA(h);
    }
    // Cleared whatever the Listen calls returned: it marks the end of the pass, not an open port.
    m_startingUp = false;
}

// `reply` must not be null; session and body are ignored. Both branches write a status before the
// tree is saved.
void CTVKReqDispatcher::Dispatch(CRemoteClient *, std::uint32_t code, const std::u16string &,
                                 wire::CTVKStreamBuffer *reply)
{
    wire::xmlprotocol_node root;
    root.create_root(L"response");
    // A request code here; kStatusNotImplemented has the same number but is a status, so the two
    // must stay separate.
    if (code == 0x1001) { // the version query
        const ServiceTexts &t = ServiceVersionTexts();
        std::chrono::steady_clock::time_point steady;
        std::chrono::system_clock::time_point wall;
        {
            std::lock_guard lock(g_ticksLock);
            steady = g_startSteady;
            wall = g_startWall;
        }
        root.write_string(L"version", t.version);
        root.write_string(L"ecn", t.ecn);
        root.write_string(L"softversion", t.softVersion);
        root.write_string(L"ProductName", t.productName);
        root.write_string(L"ProductVersion", t.productVersion);
        root.write_string(L"LastRunStatus", t.lastRunStatus);
        // Seconds since the clock's epoch, whereas RunningTime is in milliseconds: 90 seconds
        // after the start it reads 90000.
        root.write_int64(L"StartupTime",
                         std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count());
        // Measured on the steady clock, so setting the system time doesn't distort it.
        root.write_int64(L"RunningTime", std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - steady)
                                             .count());
        root.write_uint64(L"status", MakeMasterResult(kStatusOk));
    } else {
        // Placeholder until the command handlers exist.
        root.write_uint64(L"status", MakeMasterResult(kStatusNotImplemented));
    }
    root.save_to_packet(*reply);
}

void CTVKReqDispatcher::OnSessionClosed(CRemoteClient *session) { RemoveSession(session); }

} // namespace qsv
