// A small HTTP server on 127.0.0.1 (port 0) for tests of HTTP clients:
// every connection gets the same canned answer after its request head, or
// (silent) none at all. Header-only; the device tests use it as the video
// platform.
#pragma once

#include <utility> // before Boost.Asio 1.74, which uses std::exchange unincluded

#include <boost/asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

using boost::asio::ip::tcp;

// The server over a stream kind (a TCP socket, or TLS over one): answers
// every connection with `reply` (or with nothing when silent), after
// reading the request head; records the request line. `make` creates a
// connection's stream; `start` (may be empty) runs after the accept and
// calls its continuation when the stream may be read (TLS: after the
// handshake; a failed start drops the connection). One thread runs the
// server's own io_context; the destructor stops it.
template <class Stream>
class BasicTinyServer {
public:
    using Make = std::function<std::unique_ptr<Stream>(boost::asio::io_context &)>;
    using Start = std::function<void(Stream &, std::function<void()>)>;

    BasicTinyServer(std::string reply, bool silent, Make make, Start start)
        : m_make(std::move(make)), m_start(std::move(start)), m_reply(std::move(reply)), m_silent(silent)
    {
        m_acceptor.open(tcp::v4());
        m_acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        m_acceptor.listen();
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~BasicTinyServer()
    {
        m_io.stop();
        m_thread.join();
    }
    BasicTinyServer(const BasicTinyServer &) = delete;
    BasicTinyServer &operator=(const BasicTinyServer &) = delete;
    std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }
    std::string RequestLine()
    {
        std::lock_guard l(m_lock);
        return m_requestLine;
    }
    // The last request head as it arrived (request line and header lines).
    std::string RequestHead()
    {
        std::lock_guard l(m_lock);
        return m_head;
    }
    // How many request heads arrived.
    int RequestCount()
    {
        std::lock_guard l(m_lock);
        return m_requests;
    }

private:
    struct Connection {
        std::unique_ptr<Stream> stream;
        boost::asio::streambuf head;
    };
    void Accept()
    {
        auto c = std::make_shared<Connection>();
        c->stream = m_make(m_io);
        m_acceptor.async_accept(c->stream->lowest_layer(), [this, c](const boost::system::error_code &ec) {
            if (ec)
                return;
            auto readHead = [this, c] {
                boost::asio::async_read_until(*c->stream, c->head, "\r\n\r\n",
                                              [this, c](const boost::system::error_code &rec, std::size_t) {
                                                  if (!rec)
                                                      Answer(c);
                                              });
            };
            if (m_start)
                m_start(*c->stream, readHead);
            else
                readHead();
            Accept();
        });
    }
    void Answer(const std::shared_ptr<Connection> &c)
    {
        {
            std::lock_guard l(m_lock);
            m_head.assign(boost::asio::buffers_begin(c->head.data()), boost::asio::buffers_end(c->head.data()));
            std::istream in(&c->head);
            std::getline(in, m_requestLine);
            ++m_requests;
        }
        if (m_silent) {
            m_held.push_back(c); // open and mute until the server stops
            return;
        }
        boost::asio::async_write(*c->stream, boost::asio::buffer(m_reply),
                                 [c](const boost::system::error_code &, std::size_t) {
                                     boost::system::error_code ignored;
                                     c->stream->lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
                                 });
    }
    // Before the io_context: its pending handlers hold streams made by it.
    Make m_make;
    Start m_start;
    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor{m_io};
    std::string m_reply;
    bool m_silent = false;
    std::vector<std::shared_ptr<Connection>> m_held;
    std::mutex m_lock;
    std::string m_requestLine;
    std::string m_head;
    int m_requests = 0;
    std::thread m_thread;
};

// Plain HTTP.
class TinyServer : public BasicTinyServer<tcp::socket> {
public:
    explicit TinyServer(std::string reply, bool silent = false)
        : BasicTinyServer(
              std::move(reply), silent, [](boost::asio::io_context &io) { return std::make_unique<tcp::socket>(io); },
              {})
    {
    }
};

// A whole HTTP/1.1 answer with a JSON body.
inline std::string Http(int status, const std::string &body)
{
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace httptest
