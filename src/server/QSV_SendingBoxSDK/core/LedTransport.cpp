// The LED transport (see LedTransport.h).
#include "LedTransport.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/Resolve.h>
#include <plexa_os/AtomicFile.h>
#include <plexa_os/PortOwner.h>

#include <arpa/inet.h>
#include <cerrno>

namespace ledsdk {

std::uint64_t TickMs() { return GetSysTickCount64(); }

namespace {
bool IsDottedIPv4(const std::string &host)
{
    in_addr a{};
    return host.find('.') != std::string::npos && ::inet_pton(AF_INET, host.c_str(), &a) == 1;
}
} // namespace

// ---------------------------------------------------------------- TCP client

TCPClient::TCPClient(std::uint16_t port) : port_(port) {}
TCPClient::~TCPClient() { Release(); }

bool TCPClient::Connect(const std::string &host)
{
    std::lock_guard lock(mu_);
    // The host is stored even while a connection is open. That connection stays in use, and the
    // new host counts from the next Reconnect.
    host_ = host;
    if (connected_)
        return true;
    connected_ = Reconnect();
    return connected_;
}

// A lastFailureMs_ of zero means no failure yet. With a failure at tick 10000, attempts are
// refused up to 11999 and allowed again from 12000.
bool TCPClient::Reconnect()
{
    // A box that just failed is not asked again for a while.
    if (lastFailureMs_ != 0 && TickMs() < lastFailureMs_ + kConnectBackoffMs)
        return false;
    socket_.ShutdownClose();
    std::string address = host_;
    if (!IsDottedIPv4(address) && !vasync::ResolveIPv4(host_, address))
        return false;
    if (!socket_.Connect(address, port_, kConnectWaitMs)) {
        // Only a failed connect starts the back-off, and not one that ends in EINVAL; a failed
        // name lookup above does not start it either.
        if (socket_.LastError() != EINVAL)
            lastFailureMs_ = TickMs();
        return false;
    }
    timeoutMs_ = 0;
    return true;
}

bool TCPClient::ReceiveExact(void *data, std::size_t size, int timeoutMs)
{
    // The stream must be usable before a read starts.
    if (!socket_.WaitWritable(kWritableWaitMs))
        return false;
    bool failed = false;
    const std::size_t got = socket_.ReceiveExact(data, size, timeoutMs, failed);
    // Clearing connected_ sends the next exchange through Reconnect, which closes this socket
    // first. A reply that arrives late on it can then not be taken for the answer to a newer
    // request.
    if (failed) {
        connected_ = false;
        timedOut_ = socket_.LastError() == ETIMEDOUT;
    }
    return !failed && got == size;
}

bool TCPClient::RecvFrame(std::uint32_t &sequence, Bytes &body, int timeoutMs)
{
    // SendAndReceive already holds mu_ when it calls this, so the mutex has to stay recursive; a
    // plain one would deadlock here.
    std::lock_guard lock(mu_);
    if (!connected_ && !(connected_ = Reconnect()))
        return false;
    timeoutMs_ = timeoutMs;
    std::uint8_t head[10] = {};
    if (!ReceiveExact(head, sizeof head, timeoutMs))
        return false;
    std::uint32_t length = 0;
    std::uint16_t kind = 0;
    ReadUInt32(head, head + 4, sequence);
    ReadUInt16(head + 4, head + 6, kind);
    ReadUInt32(head + 6, head + 10, length);
    // The upper bound also caps the resize below at 5242879 bytes, whatever length the header
    // announces.
    if (length == 0 || length > kMaxRestLength) {
        // The rest of such a frame cannot be skipped safely: start over on a new connection.
        socket_.ShutdownClose();
        connected_ = false;
        return false;
    }
    body.resize(length);
    if (!ReceiveExact(body.data(), length, timeoutMs)) {
        body.clear();
        return false;
    }
    return true;
}

bool TCPClient::SendAndReceive(std::uint32_t sequence, const Bytes &request, std::uint16_t expectedCode, Bytes &reply,
                               int timeoutMs)
{
    std::lock_guard lock(mu_);
    // Cleared before anything can fail, so that TimedOut() speaks of this exchange and not of an
    // earlier one.
    timedOut_ = false;
    if (!connected_ && !(connected_ = Reconnect()))
        return false;
    connected_ = socket_.SendAll(request.data(), request.size());
    if (!connected_)
        return false;
    std::uint32_t got = 0;
    Bytes body;
    if (!RecvFrame(got, body, timeoutMs))
        return false;
    // When waiting for sequence 7, frames 5 and 6 are dropped and 7 or anything higher ends the
    // loop. Each frame read gets the full timeoutMs again, so the whole exchange can last longer
    // than that.
    while (got < sequence) {
        if (!RecvFrame(got, body, timeoutMs))
            return false;
    }
    std::uint16_t code = 0;
    if (body.size() >= 2)
        ReadUInt16(body.data(), body.data() + 2, code);
    if (body.size() >= 2 && code == expectedCode) {
        reply.assign(body.begin() + 2, body.end());
        return true;
    }
    // A body too short to hold a code also ends here. When sending or receiving fails earlier,
    // reply is left as the caller passed it.
    reply = std::move(body);
    return false;
}

bool TCPClient::TimedOut() const
{
    std::lock_guard lock(mu_);
    return timedOut_;
}

bool TCPClient::GetServerIP(std::wstring &out) const
{
    std::lock_guard lock(mu_);
    out.clear();
    if (!host_.empty())
        s2w(host_.c_str(), static_cast<int>(host_.size()), out);
    return true;
}

int TCPClient::SocketHandle() const
{
    std::lock_guard lock(mu_);
    return socket_.Handle();
}

bool TCPClient::IsConnected() const
{
    std::lock_guard lock(mu_);
    return connected_;
}

void TCPClient::Release()
{
    // host_ is kept, so a later SendAndReceive can reconnect without another call to Connect.
    std::lock_guard lock(mu_);
    socket_.ShutdownClose();
    connected_ = false;
}

// ---------------------------------------------------------------- broadcast endpoint

BroadcastEndpoint::BroadcastEndpoint() { socket_.Open(); }

bool BroadcastEndpoint::BindBroadcastPort(const std::filesystem::path &reportFolder)
{
    if (!socket_.IsOpen())
        return false;
    if (!socket_.Bind("", kSearchPort)) {
        // Tell the installer who holds the port, from the kernel's tables
        // rather than a shell command.
        const auto holders = plexa::os::FindPortHolders(kSearchPort, true, true);
        // The report names the programs that hold the port, for whoever looks
        // into the failure: no secret, readable by all.
        plexa::os::WriteFileAtomic(reportFolder / kPortReportFile, plexa::os::FormatPortHolders(kSearchPort, holders),
                                   nullptr, 0644);
        return false;
    }
    return socket_.SetBroadcast(true);
}

bool BroadcastEndpoint::SendBroadcast(const Bytes &frame, TVKRESULT &result, const std::filesystem::path &reportFolder)
{
    result = Result(0);
    if (!hasEvent_)
        return false;
    if (!bound_) {
        if (!BindBroadcastPort(reportFolder)) {
            result = Result(25);
            return false;
        }
        // Set only after both the bind and the broadcast option succeeded; until then each call
        // tries the bind again.
        bound_ = true;
    }
    return socket_.SendTo("255.255.255.255", kSearchPort, frame.data(), frame.size());
}

} // namespace ledsdk
