// The listening front of the master service. Two process-wide servers derive
// from CNetServer: the request dispatcher (command listeners and command
// sessions) and the message broadcaster (message listeners and message
// sessions). Each keeps its sessions in a set under one lock; every pointer
// in the set holds one counted reference on its session. The command thread
// pool on which every received request runs is shared by every listener and
// session.
#pragma once

#include "result_codes.h"

#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VThreadPool.h>

#include <QSV_Wire/StreamBuffer.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace qsv {

class CCmdThreadPool : public CVThreadPool {
public:
    void OnThreadStart() override {}
    void OnThreadStop() override {}
};

// The process-wide command pool (empty until the dispatcher starts).
std::shared_ptr<CCmdThreadPool> CommandPool();
void SetCommandPool(std::shared_ptr<CCmdThreadPool> pool);

// Upper bound of a received packet body (setting "MAX_PACKET_BODY", bytes).
std::uint64_t MaxPacketBodyBytes();
void SetMaxPacketBodyBytes(std::uint64_t bytes);

class CNetServer;

// A session: a connection accepted by a listener. Command sessions run
// requests through the dispatcher, message sessions through the
// broadcaster's message-channel handler.
class CRemoteClient : public CVSocketIO {
public:
    CRemoteClient(std::shared_ptr<CCmdThreadPool> pool, std::string peerIp, int peerPort, bool messageSession);

    int OnReceive(IBuffer *buffer) override;
    void OnClose() override;

    bool IsMessageSession() const { return m_message; }
    // The peer's address, a colon and its port.
    const std::string &PeerText() const { return m_peerText; }
    const std::string &PeerIp() const { return m_peerIp; }

private:
    std::shared_ptr<CCmdThreadPool> m_pool;
    std::string m_peerIp;
    std::string m_peerText;
    bool m_message = false;
};

// A listening socket; accepted connections join the owning server's set.
class CServerListen : public CVSocketIO {
public:
    CServerListen(CNetServer &owner, std::shared_ptr<CCmdThreadPool> pool, bool messageListener);
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;

private:
    CNetServer &m_owner;
    std::shared_ptr<CCmdThreadPool> m_pool;
    bool m_message = false;
};

class CNetServer {
public:
    virtual ~CNetServer();

    // Opens one listener. Writes "\nlisten(cmd) ip=<addr>:<port>" and the
    // outcome to log. 0 on success; otherwise the network library's result.
    TVKRESULT Listen(const char *address, int port, std::ostream &log, int *actualPort, bool messageListener);
    // Closes listeners and sessions and destroys the command pool.
    void Stop();
    // Takes a session out of the set and gives back the set's reference.
    void RemoveSession(CRemoteClient *session);
    // Puts a session into the set, taking the set's reference.
    void InsertSession(CRemoteClient *session);

    // The session set and its lock, for the keep-alive check.
    std::mutex &SessionLock() { return m_sessionLock; }
    std::set<CRemoteClient *> &SessionsLocked() { return m_sessions; }
    size_t SessionCount();

protected:
    std::mutex m_sessionLock;
    std::set<CRemoteClient *> m_sessions;
    std::list<CServerListen *> m_listeners;
};

// The ready keep-alive frame, sent once per received batch that holds one.
IBuffer *KeepAliveFrame();

} // namespace qsv
