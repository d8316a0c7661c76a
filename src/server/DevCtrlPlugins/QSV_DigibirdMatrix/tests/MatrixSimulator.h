// A simulated video matrix on 127.0.0.1 speaking the matrix's text protocol:
// it records the texts it receives ("<SWCH,...>", "<PING>") with their
// arrival times, pushes "<RISC,...>" bytes as the test writes them (whole,
// split or several in one chunk), and closes the connection on demand.
// Silent, it holds its connections and takes nothing from them, as a matrix
// whose control has hung with its link up: what arrives meanwhile is neither
// recorded nor handled until it speaks again, then in order. On
// the tests' loopback server (devtest::LoopbackServer). A program that shows
// what the matrix got (the demo) installs a command handler.
#pragma once

#include <devtest/LoopbackServer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace dbsim {

class MatrixSimulator {
public:
    struct Text {
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    MatrixSimulator();
    ~MatrixSimulator() { Stop(); }
    // Binds 127.0.0.1:port (0: a free port).
    bool Start(std::uint16_t port = 0);
    void Stop();
    std::uint16_t Port() const { return m_server.Port(); }

    std::vector<Text> Texts();
    // Texts that are not "<PING>".
    std::vector<std::string> Commands();
    std::size_t Count(const std::string &text);
    bool WaitFor(const std::string &text, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool WaitConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int Connections() const { return m_server.Accepted(); }
    // Sends the bytes on the newest open connection; false when none.
    bool Push(const std::string &bytes) { return m_server.WriteNewest(bytes); }
    // Closes the open connections (the listener stays).
    void CloseConnections() { m_server.CloseConnections(); }
    // On: nothing more is taken from the connections (they stay open); off:
    // what waited is taken in order. Off by default.
    void SetSilent(bool on);
    // Called with every text that is not "<PING>", on the connection's
    // thread, after the text is recorded; set before Start.
    void OnCommand(std::function<void(const std::string &)> handler) { m_onCommand = std::move(handler); }

private:
    void Serve(devtest::LoopbackServer::Socket &socket);
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Text> m_texts;
    bool m_silent = false;
    bool m_stopping = false; // a silent connection's thread gives up its wait
    std::function<void(const std::string &)> m_onCommand;
    devtest::LoopbackServer m_server; // last: its threads stop before the members go
};

} // namespace dbsim
