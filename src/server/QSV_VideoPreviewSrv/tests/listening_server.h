// The command server on a free loopback port of the test's own, knowing one
// ticket (the master double of viewer_admission.h).
#pragma once

#include "VPS_TransmitMgr.h"
#include "viewer_admission.h"

#include <memory>

namespace pvtest {

class ListeningServer final : public vps::CTransmitMgr {
public:
    ListeningServer() { AdmitViewer(*this, nullptr); }
    // The most derived destructor cuts the links first (VPS_NetServer.h): a
    // connection's close callback then no longer calls into a server whose
    // destruction has begun.
    ~ListeningServer() override { CutLinks(); }
    // The port listened on, or 0 when listening failed.
    int Listen()
    {
        m_pool = std::make_shared<vps::CCmdThreadPool>();
        m_pool->CreateThreadPool(1);
        auto *listener = new vps::CServerListen(this, m_pool);
        int port = 0;
        if (!VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true))) {
            listener->Release();
            return 0;
        }
        m_listeners.push_back(listener);
        return port;
    }
    using vps::CNetServer::StartSilenceSweep;
};

} // namespace pvtest
