// Bare Asio framed echo server (see BareEchoServer.h).
#include "BareEchoServer.h"
#include "EchoFraming.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace bench {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Accepts loopback connections and sends every complete packet straight back. Each accepted socket
// gets a Connection that loops from Read through OnRead and an async write back to Read. Only one
// operation per connection is outstanding at a time, so its buffers need no lock although several
// threads run the io_context. The shared_ptr held by each handler keeps the Connection alive; a
// path that starts no further operation lets it be destroyed, which closes its socket.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(tcp::socket socket) : socket_(std::move(socket)) { in_.resize(64 * 1024); }

    void Read()
    {
        // At least 16 KiB stay free for each read: with 50 KiB used of 64, only 14 are left, so
        // the buffer doubles to 128 KiB. No read is pending here, so the reallocation is harmless.
        if (in_.size() - used_ < 16 * 1024)
            in_.resize(in_.size() * 2);
        socket_.async_read_some(asio::buffer(in_.data() + used_, in_.size() - used_),
                                [self = shared_from_this()](const boost::system::error_code &ec, std::size_t n) {
                                    if (!ec)
                                        self->OnRead(n);
                                });
    }

private:
    void OnRead(std::size_t n)
    {
        used_ += n;
        // Every complete packet goes back unchanged; a partial one waits.
        std::size_t at = 0;
        if (!echo::CompletePackets(in_.data(), used_, at))
            return; // unusable stream: drop the connection
        if (at == 0) {
            Read();
            return;
        }
        // async_write does not copy its buffer, so the reply lives in out_ until the handler runs.
        // With used_ 100 and at 80, 80 bytes are sent and the last 20 move to the front; memmove
        // allows the ranges to overlap.
        out_.assign(in_.begin(), in_.begin() + long(at));
        std::memmove(in_.data(), in_.data() + at, used_ - at);
        used_ -= at;
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this()](const boost::system::error_code &ec, std::size_t) {
                              if (!ec)
                                  self->Read();
                          });
    }

    tcp::socket socket_;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    std::size_t used_ = 0;
};

} // namespace

struct BareEchoServer::Impl {
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    int port = 0;

    void Accept()
    {
        acceptor->async_accept([this](const boost::system::error_code &ec, tcp::socket socket) {
            if (ec)
                return;
            std::make_shared<Connection>(std::move(socket))->Read();
            Accept();
        });
    }
};

BareEchoServer::BareEchoServer() : impl_(std::make_unique<Impl>()) {}

BareEchoServer::~BareEchoServer() { Stop(); }

bool BareEchoServer::Start()
{
    boost::system::error_code ec;
    impl_->acceptor.emplace(impl_->io);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        impl_->acceptor->bind(endpoint, ec);
    if (!ec)
        impl_->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return false;
    // The bind was to port 0, so the real number is known only now.
    impl_->port = impl_->acceptor->local_endpoint().port();
    impl_->guard.emplace(impl_->io.get_executor());
    impl_->Accept();
    // hardware_concurrency may return 0, hence the minimum of one thread.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i)
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    return true;
}

int BareEchoServer::Port() const { return impl_->port; }

void BareEchoServer::Stop()
{
    if (impl_->threads.empty())
        return;
    impl_->guard.reset();
    impl_->io.stop();
    // Handlers use the acceptor, so every thread must have ended before it is destroyed.
    for (auto &t : impl_->threads)
        t.join();
    impl_->threads.clear();
    impl_->acceptor.reset();
}

} // namespace bench
