// Where the network layer hands what it receives on command sessions. The
// network layer knows nothing of what runs a request: the dispatcher installs
// itself as the sink when it is built, before any listener opens. Every call
// comes from a network or command-pool thread, several at once.
#pragma once

#include <QSV_Wire/StreamBuffer.h>

#include <cstdint>
#include <string>

namespace qsv {

class CNetServer;
class CRemoteClient;

class IRequestSink {
public:
    virtual ~IRequestSink() = default;
    // Runs one complete request packet of a command session (on a command-
    // pool thread) and appends the response body behind the header in reply.
    virtual void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                          wire::CTVKStreamBuffer *reply) = 0;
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
