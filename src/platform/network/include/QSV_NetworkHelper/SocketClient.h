// CSocketClient<Owner>: a TCP socket that holds its owner and hands it the
// network library's callbacks.
//
// Clients that reconnect make a new socket for every attempt; the socket
// keeps a strong reference to its owner until the connection fails, closes or
// the owner detaches it, so an owner stays alive while a callback of its
// socket may still arrive, and a replaced socket can no longer reach it.
//
// The owner provides, called on a thread of the network library without any
// lock of the socket held:
//   void OnConnectResult(int error, int detail, CSocketClient<Owner> *socket);
//   int  OnReceive(IBuffer *buffer, CSocketClient<Owner> *socket); // bytes consumed
//   void OnClose(CSocketClient<Owner> *socket);
// The socket argument tells an owner whether the report comes from its current
// socket. After a failed connect and after the close the owner reference is
// dropped (outside the socket's lock: the owner may go with it).
#pragma once

#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <memory>
#include <mutex>
#include <utility>

template <class Owner> class CSocketClient final : public CVSocketIO {
public:
    // `runtime`: the network runtime whose threads serve it (null: the
    // process-wide one).
    explicit CSocketClient(std::shared_ptr<Owner> owner, CVIoRuntime *runtime = nullptr)
        : CVSocketIO(runtime), owner_(std::move(owner))
    {
    }

    void OnConnect(int error, int detail) override
    {
        if (auto o = GetOwner())
            o->OnConnectResult(error, detail, this);
        if (error != 0)
            Detach();
    }
    int OnReceive(IBuffer *buffer) override
    {
        auto o = GetOwner();
        return o ? o->OnReceive(buffer, this) : int(buffer->GetBufferSize());
    }
    void OnClose() override
    {
        std::shared_ptr<Owner> o;
        {
            std::lock_guard<std::mutex> g(lock_);
            o.swap(owner_);
        }
        if (o)
            o->OnClose(this);
    }
    // Drops the owner reference: later callbacks reach nobody.
    void Detach()
    {
        std::shared_ptr<Owner> o;
        std::lock_guard<std::mutex> g(lock_);
        o.swap(owner_); // released after the lock: the owner may go with it
    }

private:
    std::shared_ptr<Owner> GetOwner()
    {
        std::lock_guard<std::mutex> g(lock_);
        return owner_;
    }
    std::mutex lock_;
    std::shared_ptr<Owner> owner_;
};

template <class Owner> using SocketClientPtr = std::shared_ptr<CSocketClient<Owner>>;

// A new socket for `owner`, released (not deleted) when the last shared
// owner lets go.
template <class Owner>
SocketClientPtr<Owner> MakeSocketClient(std::shared_ptr<Owner> owner, CVIoRuntime *runtime = nullptr)
{
    return SocketClientPtr<Owner>(new CSocketClient<Owner>(std::move(owner), runtime),
                                  [](CSocketClient<Owner> *s) { s->Release(); });
}
