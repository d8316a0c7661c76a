// Keep-alive check (see keep_alive.h).
#include "keep_alive.h"

#include "cmd_tasks.h"
#include "msg_broadcaster.h"
#include "option_store.h"
#include "request_sink.h"
#include "service_files.h"

#include <plexa_os/SysCalls.h>

#include <chrono>
#include <climits>
#include <vector>

namespace qsv {

CCheckKeepAlive &CCheckKeepAlive::GetInstance()
{
    static CCheckKeepAlive instance;
    return instance;
}

CCheckKeepAlive::~CCheckKeepAlive() { DestroyTimer(); }

void CCheckKeepAlive::Start()
{
    int period = GetServerConfigInt(ITEM_KEEPALIVE_TIMER, 10000);
    SetPeriod(period > 0 ? static_cast<unsigned>(period) : 10000u);
    long long limit = static_cast<long long>(GetServerConfigInt(ITEM_KEEPALIVE_MASTER, 3600)) * 1000;
    m_limitMs = static_cast<int>(std::max<long long>(std::min<long long>(limit, INT_MAX), INT_MIN));
    CreateTimer();
}

void CCheckKeepAlive::OnTimer()
{
    // Before a sink is installed there are no command sessions.
    static CNetServer noCommandServer;
    IRequestSink *sink = RequestSink();
    auto &commands = sink ? sink->CommandServer() : noCommandServer;
    auto &broadcaster = CTVKMsgBroadcaster::GetInstance();

    // Sessions leave their set here exactly once and are closed after the
    // locks are released; their close callbacks then find them gone.
    std::vector<CRemoteClient *> toClose;
    {
        std::lock_guard lock(commands.SessionLock());
        auto &set = commands.SessionsLocked();
        for (auto it = set.begin(); it != set.end();) {
            if (m_limitMs > 3000 && !(*it)->TestAlive(m_limitMs)) {
                toClose.push_back(*it); // the set's reference moves to toClose
                it = set.erase(it);
            } else {
                (*it)->TrimIdleReplyBuffer();
                ++it;
            }
        }
    }
    {
        std::lock_guard msgLock(broadcaster.SessionLock());
        std::lock_guard cmdLock(commands.SessionLock());
        auto &msgSet = broadcaster.SessionsLocked();
        const auto &cmdSet = commands.SessionsLocked();
        const auto now = std::chrono::steady_clock::now();
        for (auto it = msgSet.begin(); it != msgSet.end();) {
            // A message connection opens (and logs in with empty credentials)
            // before its client's command login: until its own login succeeds
            // it is left alone for the command-session limit, then closed.
            if (!(*it)->HasMessageLogin()) {
                if (now - (*it)->AcceptedAt() >= std::chrono::milliseconds(m_limitMs)) {
                    toClose.push_back(*it);
                    it = msgSet.erase(it);
                } else {
                    ++it;
                }
                continue;
            }
            // A client that reconnects may log its message connection in
            // (with the account it had) before its command login: a fresh
            // message login is left alone for a while.
            if (now - (*it)->LoginAt() < kMessageLoginGrace) {
                ++it;
                continue;
            }
            // Only a logged-in command session of the same host keeps it: an
            // idle connection that never logged in does not.
            bool found = false;
            for (auto *cmd : cmdSet) {
                CRemoteClient::OnlineUserPtr user;
                if (cmd->PeerIp() == (*it)->PeerIp() && cmd->GetOnlineUser(user))
                    found = true;
            }
            if (!found) {
                toClose.push_back(*it);
                it = msgSet.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Connections that never logged in get a time limit of their own.
    CAnonymousConnections::GetInstance().CloseExpired();
    for (auto *s : toClose) {
        s->Close();
        s->Release();
    }
    // The allocator keeps up to 8 MiB freed per heap (main.cpp), so that
    // small requests do not unmap and refault their blocks; after large ones
    // (a lower platform's catalogue of thousands of cameras, a whole list)
    // freed stretches between blocks still in use stay with their heap.
    // Given back at most once a period, which costs the next large answer a
    // refault only then (a large request's is given back once it is
    // answered, cmd_tasks.cpp).
    if (TakeLargeRequestsSeen())
        plexa::os::TrimHeap();
}

} // namespace qsv
