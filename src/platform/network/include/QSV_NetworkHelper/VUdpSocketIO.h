// CVUdpSocketIO: a UDP socket object with the same callbacks as CVSocketIO.
//
// SetServerInfo opens the socket (bound to the local port set before, 0 =
// any) on first use and sets the address that SendTo sends to; after a close
// the next SetServerInfo opens it again. OnReceive is called once per
// datagram (its result is ignored); GetLastSender tells who sent it. OnClose
// is called once per opening, after Close or a fatal socket error. A
// datagram sent while none waits goes to the kernel from the caller's
// thread; its OnSend follows on a library thread, never inside SendTo.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <memory>
#include <string>

namespace vasync::detail {
class UdpCore;
}

class PLEXA_API CVUdpSocketIO : public IAsyncSocket {
public:
    CVUdpSocketIO();
    // A socket served by the threads of `runtime` (null: the shared runtime).
    explicit CVUdpSocketIO(CVIoRuntime *runtime);
    CVUdpSocketIO(const CVUdpSocketIO &) = delete;
    CVUdpSocketIO &operator=(const CVUdpSocketIO &) = delete;

    long AddRef() override;
    long Release() override;

    void OnConnect(int error, int detail) override;
    int OnReceive(IBuffer *buffer) override;
    void OnSend(int error, IBuffer *buffer) override;
    void OnClose() override;
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;

    // Local port used by the next opening (0 = any).
    void SetLocalPort(int port);
    // Kernel receive buffer (SO_RCVBUF) asked for at every opening, and at
    // once when open; 0 (the default) keeps the system's default. A socket
    // that a burst of datagrams reaches faster than OnReceive takes them
    // loses what does not fit. The system caps the size (net.core.rmem_max);
    // GetReceiveBufferBytes tells what was granted.
    void SetReceiveBufferBytes(int bytes);
    // Whether OnSend is called for every datagram sent (the default). A
    // socket that makes no use of it turns it off: a datagram the kernel
    // takes at once then needs nothing more from the socket's threads.
    void SetSendNotifications(bool on);
    // The receive buffer the system reports for the open socket (it counts
    // its own bookkeeping, about twice what was asked), else 0.
    int GetReceiveBufferBytes() const;
    // Opens the socket when closed and sets the target. The host is a dotted
    // address or a name; broadcast sets SO_BROADCAST.
    VResult SetServerInfo(const char *host, int port, bool broadcast);
    // As above, bound to a local address (null or "" = any) on first opening.
    VResult SetServerInfo(const char *localIp, const char *host, int port, bool broadcast);

    // Queues one datagram to the target (bounded queue, as CVSocketIO::Send).
    VResult SendTo(IBuffer *buffer);
    // Queues one datagram to host:port (dotted address).
    VResult SendTo(IBuffer *buffer, const char *host, int port);

    VResult Close();

    bool IsOpen() const;
    int GetLocalPort() const;
    // Sender of the datagram presented by the current (or last) OnReceive.
    bool GetLastSender(std::string &ip, int &port) const;

protected:
    ~CVUdpSocketIO() override;

private:
    std::atomic<long> refs_{1};
    std::shared_ptr<vasync::detail::UdpCore> core_;
};
