// Where the network layer hands what it receives on command sessions. The
// network layer knows nothing of what runs a request: the dispatcher installs
// itself as the sink when it is built, before any listener opens. Every call
// comes from a network, command-pool or login-pool thread, several at once.
#pragma once

#include <QSV_Wire/StreamBuffer.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qsv {

class CNetServer;
class CRemoteClient;

class IRequestSink {
public:
    virtual ~IRequestSink() = default;
    // True when the request of this code never waits: no database, device or
    // peer I/O, no password hash, and no lock that such work holds. Such a
    // request of a session with nothing queued runs at once on the network
    // thread that received it; every other one on the command pool (logins
    // on the login pool, see ChecksPassword).
    virtual bool NeverWaits(std::uint32_t code) const
    {
        (void)code;
        return false;
    }
    // True when the request of this code checks a password (a login): it
    // runs on the login pool, so that however many logins arrive at once,
    // the command pool stays free for every other request.
    virtual bool ChecksPassword(std::uint32_t code) const
    {
        (void)code;
        return false;
    }
    // Runs one complete request packet of a command session (on a network,
    // command-pool or login-pool thread, see NeverWaits and ChecksPassword) and appends the response body
    // behind the header in reply. One session's requests run one at a time,
    // in arrival order.
    virtual void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                          wire::CTVKStreamBuffer *reply) = 0;
    // ---- binary bodies (the KVM window commands) ----
    // True when the request of this code carries a packed binary body: it
    // goes to DispatchBinary with the packet's bytes and their count, never
    // to Dispatch as UTF-16 text (which would drop an odd last byte).
    virtual bool TakesBinaryBody(std::uint32_t code) const
    {
        (void)code;
        return false;
    }
    // Runs one such request (threads as Dispatch) and appends the reply
    // body behind the header in reply.
    virtual void DispatchBinary(CRemoteClient *session, std::uint32_t code, const std::uint8_t *body,
                                std::size_t bytes, wire::CTVKStreamBuffer *reply)
    {
        (void)session, (void)code, (void)body, (void)bytes, (void)reply;
    }
    // ---- bodies refused at their header ----
    // True when a request of this code with a body of this many bytes is
    // refused without its body: a logged-in session's network thread drops
    // the body as it arrives (nothing of it is kept) and, in the request's
    // turn, has DispatchRefused answer it (threads as Dispatch).
    virtual bool RefusesBody(std::uint32_t code, std::uint64_t bodyBytes) const
    {
        (void)code, (void)bodyBytes;
        return false;
    }
    // Why a body was refused at its header.
    enum class BodyRefusal {
        OverBound,   // RefusesBody: over what a request of its code may hold
        AccountBusy, // the account's large requests in flight are at their bound (net_server.h)
        AccountQueueFull, // the account's unanswered requests are at their bound (cmd_tasks.h)
    };
    virtual void DispatchRefused(CRemoteClient *session, std::uint32_t code, BodyRefusal why,
                                 wire::CTVKStreamBuffer *reply)
    {
        (void)session, (void)code, (void)why, (void)reply;
    }
    // A command session closed.
    virtual void OnSessionClosed(CRemoteClient *session) = 0;
    // The server holding the command sessions (the keep-alive check walks it).
    virtual CNetServer &CommandServer() = 0;
};

// The installed sink, or null before one is installed (the installer keeps
// it alive for as long as sessions may call it).
void SetRequestSink(IRequestSink *sink);
IRequestSink *RequestSink();

} // namespace qsv
