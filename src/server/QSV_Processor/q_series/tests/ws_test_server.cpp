// The WebSocket test server (see ws_test_server.h): one io_context thread,
// every operation of the session posted onto it, writes queued one at a
// time.
#include "ws_test_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace q5test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using asio::ip::tcp;

// Runs a WebSocket server for one client at a time, with its whole session on one io_context
// thread. Accept takes a TCP client, finishes the handshake and starts Read; a failed read marks
// the connection as ended and goes back to Accept for the next client. The methods called from a
// test thread post their work to that thread instead of touching the stream. What happened comes
// back through connected, closed and pongs, which are guarded by lock and announced through
// changed.
struct WsTestServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
    uint16_t port = 0;

    // Replaced for each accepted client and not reset when a connection ends, so a null check only
    // tells whether a client was ever accepted.
    std::unique_ptr<ws::stream<tcp::socket>> stream;
    beast::flat_buffer buffer;
    // (kind, payload): 0 text, 1 binary, 2 ping
    std::deque<std::pair<int, std::string>> writes;

    // Guards connected, closed and pongs only; stream, buffer and writes are used in handlers on
    // the io thread and need no lock.
    mutable std::mutex lock;
    std::condition_variable changed;
    bool connected = false;
    bool closed = false;
    std::vector<size_t> pongs;

    void Accept()
    {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec)
                return;
            stream = std::make_unique<ws::stream<tcp::socket>>(std::move(socket));
            // Beast calls this only while a read is running, so pongs are noticed because Read
            // keeps one outstanding.
            stream->control_callback([this](ws::frame_type kind, beast::string_view payload) {
                if (kind == ws::frame_type::pong) {
                    std::lock_guard l(lock);
                    pongs.push_back(payload.size());
                    changed.notify_all();
                }
            });
            stream->async_accept([this](beast::error_code ec) {
                if (ec)
                    return;
                {
                    // Both flags change under one lock, so after a reconnect a waiter can't see
                    // closed left over from the previous client.
                    std::lock_guard l(lock);
                    connected = true;
                    closed = false;
                }
                changed.notify_all();
                Read();
            });
        });
    }
    void Read()
    {
        stream->async_read(buffer, [this](beast::error_code ec, size_t) {
            if (ec) {
                {
                    // An ordinary close from the client ends here too, as an error of the read.
                    // The pongs are kept, so their count runs on across connections.
                    std::lock_guard l(lock);
                    connected = false;
                    closed = true;
                }
                changed.notify_all();
                writes.clear();
                Accept(); // the next client
                return;
            }
            // The content is dropped; without this the next message would be appended to the old
            // one in the buffer.
            buffer.consume(buffer.size());
            Read();
        });
    }
    void Write()
    {
        if (writes.empty() || !stream)
            return;
        // The front entry is popped only on completion, because async_write sends straight from
        // that string.
        auto next = [this](beast::error_code) {
            writes.pop_front();
            Write();
        };
        if (writes.front().first == 2) {
            stream->async_ping({}, next);
            return;
        }
        stream->binary(writes.front().first == 1);
        stream->async_write(asio::buffer(writes.front().second), [next](beast::error_code ec, size_t) { next(ec); });
    }
    void Queue(int kind, std::string payload)
    {
        asio::post(io, [this, kind, payload = std::move(payload)] {
            writes.emplace_back(kind, payload);
            // A size of 1 means nothing was being written, so the chain must be started; with 2 or
            // more, the completion handler in Write gets to the new entry.
            if (writes.size() == 1)
                Write();
        });
    }
    bool Wait(bool wantConnected)
    {
        std::unique_lock l(lock);
        // The condition is tested before waiting, so a state already reached returns at once;
        // false means ten seconds passed.
        return changed.wait_for(l, std::chrono::seconds(10),
                                [&] { return wantConnected ? connected : closed; });
    }
};

WsTestServer::WsTestServer() : m_impl(std::make_unique<Impl>()) {}

WsTestServer::~WsTestServer() { Stop(); }

bool WsTestServer::Start()
{
    try {
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        m_impl->acceptor.open(endpoint.protocol());
        m_impl->acceptor.bind(endpoint);
        m_impl->acceptor.listen();
        // Binding to port 0 lets the system pick a free port, so the real number is known only
        // after bind.
        m_impl->port = m_impl->acceptor.local_endpoint().port();
    } catch (const std::exception &) {
        return false;
    }
    // The accept must be pending before the thread starts, since run() returns as soon as there is
    // no work.
    m_impl->Accept();
    m_impl->thread = std::thread([this] { m_impl->io.run(); });
    return true;
}

void WsTestServer::Stop()
{
    // Covers a Start that failed and the destructor's call after an explicit Stop.
    if (!m_impl->thread.joinable())
        return;
    asio::post(m_impl->io, [this] {
        beast::error_code ec;
        m_impl->acceptor.close(ec);
        if (m_impl->stream)
            m_impl->stream->next_layer().close(ec);
    });
    m_impl->io.stop();
    m_impl->thread.join();
}

uint16_t WsTestServer::Port() const { return m_impl->port; }

std::wstring WsTestServer::Uri() const { return L"ws://127.0.0.1:" + std::to_wstring(m_impl->port) + L"/events"; }

bool WsTestServer::WaitConnected() { return m_impl->Wait(true); }

bool WsTestServer::WaitClosed() { return m_impl->Wait(false); }

void WsTestServer::SendText(const std::string &text) { m_impl->Queue(0, text); }

void WsTestServer::SendPing() { m_impl->Queue(2, {}); }

void WsTestServer::SendBinary(const std::vector<uint8_t> &bytes)
{
    m_impl->Queue(1, std::string(bytes.begin(), bytes.end()));
}

void WsTestServer::CloseFromServer()
{
    asio::post(m_impl->io, [this] {
        // When the closing handshake is done, the pending read fails, and that is what sets closed
        // and wakes WaitClosed.
        if (m_impl->stream)
            m_impl->stream->async_close(ws::close_code::normal, [](beast::error_code) {});
    });
}

std::vector<size_t> WsTestServer::Pongs() const
{
    std::lock_guard l(m_impl->lock);
    return m_impl->pongs;
}

} // namespace q5test
