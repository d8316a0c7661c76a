// CTcpClientBase: a plain receiving TCP client over CVSocketIO. It connects
// to one dotted IPv4 address and port, waiting for the outcome (bounded), and
// keeps what arrives as a bounded queue of byte chunks that a derived class
// drains with TakeReceived. The derived class supplies two notifications:
// OnConnected (on the thread that called Connect, after the connection is
// made) and OnDisconnected (on a network thread, once, when the peer closes
// or the connection fails; never for a close the owner asked for).
//
// States: 0 not connected, 1 connecting, 2 connected; a derived class may
// add its own (SetState), and may have a lost connection reported as a state
// of its own (lostState, e.g. 3 "error") instead of 0. The state is atomic:
// the network side writes it and the owner's threads read it.
//
// A derived class must call EndConnection in its own destructor: the
// notifications are virtual and must not reach a half-destroyed object.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PLEXA_API CTcpClientBase {
public:
    using Chunk = std::shared_ptr<std::vector<std::uint8_t>>;

    // chunkBytes: the most bytes one queued chunk holds; queueLimit: the most
    // chunks kept (the oldest are dropped beyond it); lostState: the state a
    // connection lost by the peer or the network leaves behind.
    explicit CTcpClientBase(std::size_t chunkBytes = 2048, std::size_t queueLimit = 5000, int lostState = 0);
    virtual ~CTcpClientBase();
    CTcpClientBase(const CTcpClientBase &) = delete;
    CTcpClientBase &operator=(const CTcpClientBase &) = delete;

    // Connects to address (dotted IPv4 only) and port, waiting at most
    // timeoutMs for the outcome. Empties the queue first; ends a connection
    // that is still open. True when connected (OnConnected has then run).
    bool Connect(const std::string &address, int port, int timeoutMs = 3000);

    // Queues bytes for sending on the open connection; false when there is
    // none or its send queue is full.
    bool Send(const void *bytes, std::size_t count);

    // Appends every queued chunk, oldest first, to out and empties the
    // queue; answers the number of chunks taken times the chunk size.
    std::size_t TakeReceived(std::vector<std::uint8_t> &out);
    // The number of chunks queued now.
    std::size_t QueuedChunks() const;

    int State() const { return m_state.load(); }
    const std::string &Address() const { return m_address; }
    int Port() const { return m_port; }

    // Ends the connection: closes the socket first, then waits (bounded) until
    // the network side has let go of this object. OnDisconnected is not
    // called; one a network thread has begun is waited for until it returns
    // (unless this is called from inside it). Safe to call more than once and
    // on a client never connected.
    void EndConnection();

protected:
    virtual void OnDisconnected() = 0;
    virtual void OnConnected() = 0;
    void SetState(int state) { m_state.store(state); }
    // The EndConnection calls that wait for a lost-connection notice under
    // way now (what a test releases the notice on).
    int EndsWaitingForNotice();

private:
    class Link;
    friend class Link;
    void Received(const std::uint8_t *data, std::size_t size);
    void Closed(Link *link);

    const std::size_t m_chunkBytes;
    const std::size_t m_queueLimit;
    const int m_lostState;
    std::atomic<int> m_state{0};
    std::string m_address;
    int m_port = 8000;

    mutable std::mutex m_queueLock;
    std::deque<Chunk> m_queue;

    std::mutex m_linkLock; // guards m_link and m_telling
    Link *m_link = nullptr;
    // The network thread inside OnDisconnected (none: no such call).
    std::thread::id m_telling;
    int m_endsWaiting = 0; // EndConnection calls in the wait for m_telling
    std::condition_variable m_told;
};
