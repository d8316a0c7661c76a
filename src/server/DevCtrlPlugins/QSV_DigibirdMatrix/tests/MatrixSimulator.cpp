// The simulated matrix (see MatrixSimulator.h).
#include "MatrixSimulator.h"

namespace dbsim {

MatrixSimulator::MatrixSimulator()
    : m_server([this](devtest::LoopbackServer::Socket &s) { Serve(s); },
               [this] {
                   { std::lock_guard l(m_lock); }
                   // The empty lock above pairs with WaitConnections: the count it checks is not
                   // guarded by m_lock, so without it this wake-up could fall between a waiter's
                   // check and its sleep and be lost.
                   m_cv.notify_all();
               })
{}

bool MatrixSimulator::Start(std::uint16_t port)
{
    {
        std::lock_guard l(m_lock);
        // Lets a stopped simulator serve again; the recorded texts and the silent setting carry
        // over.
        m_stopping = false;
    }
    return m_server.Start(port);
}

void MatrixSimulator::Stop()
{
    {
        std::lock_guard l(m_lock);
        m_stopping = true;
    }
    // Comes before the server's stop, since a thread held by silence waits on m_cv and not on its
    // socket.
    m_cv.notify_all();
    m_server.Stop();
}

void MatrixSimulator::SetSilent(bool on)
{
    {
        std::lock_guard l(m_lock);
        m_silent = on;
    }
    m_cv.notify_all();
}

void MatrixSimulator::Serve(devtest::LoopbackServer::Socket &socket)
{
    std::string pending;
    char chunk[4096];
    for (;;) {
        boost::system::error_code ec;
        const std::size_t n = socket.read_some(boost::asio::buffer(chunk), ec);
        if (ec)
            return;
        pending.append(chunk, n);
        {
            // Bytes read while silent wait here, untaken, like those the
            // kernel still holds; a stop ends the wait.
            std::unique_lock l(m_lock);
            m_cv.wait(l, [&] { return !m_silent || m_stopping; });
            if (m_stopping)
                return;
        }
        std::size_t close;
        // Texts are cut at each ">", however they were received: "<PI" then "NG><SWCH,1,4>" gives
        // "<PING>" and "<SWCH,1,4>", and an unfinished tail stays in `pending`.
        while ((close = pending.find('>')) != std::string::npos) {
            const std::string text = pending.substr(0, close + 1);
            {
                std::lock_guard l(m_lock);
                m_texts.push_back({text, std::chrono::steady_clock::now()});
            }
            pending.erase(0, close + 1);
            m_cv.notify_all();
            // Runs with m_lock released, so the handler may call Texts() or Commands().
            if (m_onCommand && text != "<PING>")
                m_onCommand(text);
        }
    }
}

std::vector<MatrixSimulator::Text> MatrixSimulator::Texts()
{
    std::lock_guard l(m_lock);
    return m_texts;
}

std::vector<std::string> MatrixSimulator::Commands()
{
    std::vector<std::string> out;
    for (const auto &t : Texts())
        if (t.text != "<PING>")
            out.push_back(t.text);
    return out;
}

std::size_t MatrixSimulator::Count(const std::string &text)
{
    std::size_t n = 0;
    for (const auto &t : Texts())
        n += t.text == text;
    return n;
}

bool MatrixSimulator::WaitFor(const std::string &text, std::size_t count, std::chrono::milliseconds timeout)
{
    // Counts the whole record, not just new arrivals: with two matches already there, a count of 3
    // waits for one more.
    std::unique_lock l(m_lock);
    return m_cv.wait_for(l, timeout, [&] {
        std::size_t n = 0;
        for (const auto &t : m_texts)
            n += t.text == text;
        return n >= count;
    });
}

bool MatrixSimulator::WaitConnections(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock l(m_lock);
    // Closed connections still count, so a first reconnection is awaited with 2.
    return m_cv.wait_for(l, timeout, [&] { return m_server.Accepted() >= count; });
}

} // namespace dbsim
