// A small HTTP server on 127.0.0.1 (port 0) for tests of HTTP clients:
// every connection gets the same canned answer after its request head, or
// (silent) none at all. Header-only; the device tests use it as the video
// platform.
#pragma once

#include <utility> // before Boost.Asio 1.74, which uses std::exchange unincluded

#include <boost/asio.hpp>

#include <memory>
#include <chrono>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

using boost::asio::ip::tcp;

// Answers every connection with `reply` (or with nothing when silent), after
// reading the request head; records the request line. One thread runs the
// server's own io_context; the destructor stops it.
class TinyServer {
public:
    explicit TinyServer(std::string reply, bool silent = false) : m_reply(std::move(reply)), m_silent(silent)
    {
        m_acceptor.open(tcp::v4());
        m_acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        m_acceptor.listen();
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~TinyServer()
    {
        m_io.stop();
        m_thread.join();
    }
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
        explicit Connection(boost::asio::io_context &io) : socket(io) {}
        tcp::socket socket;
        boost::asio::streambuf head;
    };
    void Accept()
    {
        auto c = std::make_shared<Connection>(m_io);
        m_acceptor.async_accept(c->socket, [this, c](const boost::system::error_code &ec) {
            if (ec)
                return;
            boost::asio::async_read_until(c->socket, c->head, "\r\n\r\n",
                                          [this, c](const boost::system::error_code &rec, std::size_t) {
                                              if (!rec)
                                                  Answer(c);
                                          });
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
        boost::asio::async_write(c->socket, boost::asio::buffer(m_reply),
                                 [c](const boost::system::error_code &, std::size_t) {
                                     boost::system::error_code ignored;
                                     c->socket.shutdown(tcp::socket::shutdown_both, ignored);
                                 });
    }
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

// A whole HTTP/1.1 answer with a JSON body.
inline std::string Http(int status, const std::string &body)
{
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace httptest
