// A TCP server on 127.0.0.1 for the simulators of the tests: blocking
// Boost.Asio sockets, a thread per connection running the simulator's
// `serve` until it returns. Refuse() stops listening and closes the open
// connections (a peer that is gone); Stop() also joins every thread.
// Header-only.
#pragma once

#include <utility> // before Boost.Asio 1.74, which uses std::exchange unincluded

#include <boost/asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

class LoopbackServer {
public:
    using Socket = boost::asio::ip::tcp::socket;
    // serve: runs on the connection's own thread; the connection is shut down
    // when it returns. onAccept (may be empty): after each accepted connection.
    explicit LoopbackServer(std::function<void(Socket &)> serve, std::function<void()> onAccept = {})
        : m_serve(std::move(serve)), m_onAccept(std::move(onAccept))
    {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Binds 127.0.0.1:port (0: a free port).
    bool Start(std::uint16_t port = 0)
    {
        using boost::asio::ip::tcp;
        try {
            m_acceptor = std::make_unique<tcp::acceptor>(m_io);
            tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
            m_acceptor->open(endpoint.protocol());
            m_acceptor->set_option(boost::asio::socket_base::reuse_address(true));
            m_acceptor->bind(endpoint);
            m_acceptor->listen();
            m_port = m_acceptor->local_endpoint().port();
        } catch (const std::exception &) {
            return false;
        }
        m_closing = false;
        m_acceptThread = std::thread([this] { AcceptLoop(); });
        return true;
    }
    std::uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted; }
    bool Stopping() const { return m_stopping; }

    // Stops listening (new connections are refused) and closes the open ones.
    void Refuse()
    {
        // A blocking accept is not woken by closing its socket: set the flag,
        // connect once to wake it, and let the accept thread close the socket.
        m_closing = true;
        if (m_acceptThread.joinable()) {
            boost::system::error_code ec;
            Socket wake(m_io);
            wake.connect({boost::asio::ip::make_address("127.0.0.1"), m_port}, ec);
            m_acceptThread.join();
        }
        CloseConnections();
    }
    void CloseConnections()
    {
        std::lock_guard l(m_lock);
        for (auto &[id, socket] : m_sockets) {
            boost::system::error_code ec;
            socket->shutdown(Socket::shutdown_both, ec);
        }
    }
    void Stop()
    {
        m_stopping = true;
        Refuse();
        std::vector<std::thread> threads;
        {
            std::lock_guard l(m_lock);
            threads.swap(m_threads);
        }
        for (auto &t : threads)
            t.join();
    }
    // Writes the bytes on the newest open connection; false when none.
    bool WriteNewest(const std::string &bytes)
    {
        std::shared_ptr<Socket> socket;
        {
            std::lock_guard l(m_lock);
            auto it = m_sockets.find(m_newest);
            if (it == m_sockets.end())
                return false;
            socket = it->second;
        }
        boost::system::error_code ec;
        boost::asio::write(*socket, boost::asio::buffer(bytes), ec);
        return !ec;
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            auto socket = std::make_shared<Socket>(m_io);
            boost::system::error_code ec;
            m_acceptor->accept(*socket, ec);
            if (ec || m_closing) {
                boost::system::error_code ignored;
                m_acceptor->close(ignored);
                return;
            }
            {
                std::lock_guard l(m_lock);
                const int id = m_next++;
                m_sockets[id] = socket;
                m_newest = id;
                m_threads.emplace_back([this, id, socket] {
                    m_serve(*socket);
                    boost::system::error_code ignored;
                    socket->shutdown(Socket::shutdown_both, ignored);
                    std::lock_guard done(m_lock);
                    m_sockets.erase(id);
                });
            }
            ++m_accepted;
            if (m_onAccept)
                m_onAccept();
        }
    }

    std::function<void(Socket &)> m_serve;
    std::function<void()> m_onAccept;
    boost::asio::io_context m_io;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptThread;
    std::mutex m_lock;
    int m_next = 1;
    int m_newest = 0;
    std::map<int, std::shared_ptr<Socket>> m_sockets;
    std::vector<std::thread> m_threads;
};

} // namespace devtest
