// What a connection or listener holds of the server that made it. The
// network layer runs a socket's accept, receive and close on its own
// threads, possibly after the server is gone (a close posted at the server's
// stop, an accept that raced the stop, a connection somebody still holds).
// The server cuts the link as it ends: a callback that is running keeps the
// server until it returns, a later one finds nothing.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>

template <class Server> class CVServerLink {
public:
    explicit CVServerLink(Server *server) : m_server(server) {}
    CVServerLink(const CVServerLink &) = delete;
    CVServerLink &operator=(const CVServerLink &) = delete;

    // Runs f(server) while the server lives; false (f not run) after the cut.
    template <class F> bool With(F &&f) const
    {
        // A cut under way turns newcomers away at once: under a flood of
        // callbacks the cut would otherwise wait for a moment with none.
        if (m_cutting.load(std::memory_order_acquire))
            return false;
        std::shared_lock g(m_lock);
        if (!m_server)
            return false;
        f(*m_server);
        return true;
    }
    // Waits for the callbacks running with the server, then lets go of it.
    // Must not be called from such a callback, nor under a lock one takes.
    void Cut()
    {
        m_cutting.store(true, std::memory_order_release);
        std::unique_lock g(m_lock);
        m_server = nullptr;
    }

private:
    mutable std::shared_mutex m_lock;
    std::atomic<bool> m_cutting{false};
    Server *m_server;
};
