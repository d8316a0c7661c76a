// CIocpTcpObject: the socket object processor connections derive from. It
// moves byte blocks only: a receive asks for an exact number of bytes and
// OnRecv sees that many at once; a send is written whole, in issue order,
// followed by one OnSend; a connection that ends raises OnDisconnect once.
//
// Built on the network layer: each Connect makes a new CVSocketIO on the
// driver's runtime, tagged with a 64-bit generation, so notices of an
// earlier connection never reach a later one. Every callback of one
// connection runs on its strand, one at a time; callbacks of different
// objects run on the runtime's threads in parallel.
//
// Reference counting: 1 for the creator; each socket the object creates holds
// one more until its last callback. Release at 0 destroys the object.
#pragma once

#include <QSV_NetworkHelper/ExactReceiver.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CVIoRuntime;

namespace psdk {

class CIocpSocket;

class CIocpTcpObject {
public:
    // runtime: the runtime the sockets run on (null: CIocpBase's).
    explicit CIocpTcpObject(CVIoRuntime *runtime = nullptr);
    CIocpTcpObject(const CIocpTcpObject &) = delete;
    CIocpTcpObject &operator=(const CIocpTcpObject &) = delete;

    long AddRef();
    long Release();

    // Connects to ip:port with up to 20 waits of 10 ms; gives up at once when
    // *cancel or the connect-stop flag is set. 0 connected, -1 failed.
    int Connect(const char *ip, int port, const std::atomic<bool> *cancel = nullptr);
    // Asks for exactly `length` bytes (one OnRecv when they are there).
    // 1 when asked, 0 when not open or the length is not acceptable (the
    // connection is then closed).
    int Recv(std::size_t length, void *userData);
    virtual bool Send(const std::uint8_t *bytes, std::size_t length, void *userData);
    bool SendData(const std::uint8_t *bytes, std::size_t length, void *userData)
    {
        return Send(bytes, length, userData);
    }
    // Closes the current connection (OnDisconnect follows on a runtime thread).
    virtual int Close();

    bool IsOpen() const { return open_.load(); }
    std::uint64_t Generation() const;
    // Most bytes one Recv may ask for (default 64 MiB).
    void SetMaxReceive(std::size_t bytes) { maxReceive_ = bytes; }

protected:
    virtual ~CIocpTcpObject();

    virtual void OnSend(void *userData) { (void)userData; }
    virtual void OnRecv(const std::uint8_t *buffer, std::size_t size, std::size_t received, void *userData)
    {
        (void)buffer, (void)size, (void)received, (void)userData;
    }
    virtual void OnDisconnect() {}

private:
    friend class CIocpSocket;
    int HandleReceive(std::uint64_t generation, IBuffer *buffer);
    void HandleSent(std::uint64_t generation, IBuffer *buffer);
    void HandleFinished(std::uint64_t generation, bool wasOpen);

    CVIoRuntime *runtime_;
    std::atomic<long> refs_{1};
    std::atomic<bool> open_{false};
    std::size_t maxReceive_ = 64u * 1024 * 1024;

    mutable std::mutex mu_;
    std::uint64_t generation_ = 0;
    CIocpSocket *socket_ = nullptr; // the current connection's socket (one reference)
    CVExactReceiver reader_;        // the pending Recv (at most one)
};

} // namespace psdk
