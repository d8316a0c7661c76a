// A simulated video platform on 127.0.0.1 speaking the platform's HTTP
// interface: GET "api/open/departs", "api/open/signals/all",
// "api/open/signals/<department id>", "api/open/outputs/all" and POST
// "VideoSystem/video/screenPush" and "VideoSystem/video/screenClean". The test sets the content (departments,
// signals, outputs, or a hand-written body per path), the body's encoding
// (UTF-8 or GBK) and the Content-Type the answer carries, and gzip on or
// off. Faults per path or for all: 404, 500, a body that is not JSON, an
// empty 200, a reply slower than the client waits, a connection closed
// without an answer; Refuse() closes the port. Every request is recorded
// with its headers and body.
//
// Used by the library's tests, the master's end-to-end tests and the bench.
// Boost.Beast over blocking sockets, a thread per connection.
#pragma once

#include <devtest/LoopbackServer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dbsim {

// Texts are UTF-8; the simulator converts them when the body is GBK.
struct Department {
    std::string departId, showName, pId;
};
struct Signal {
    std::string signalId, showName, departId, status = "ONLINE";
};
struct Output {
    std::string outputId, showName, departId;
};

enum class Fault { None, NotFound, ServerError, NotJson, EmptyBody, Slow, Close };

struct Recorded {
    std::string method;
    std::string target; // as sent: path and query, percent-encoding kept
    std::vector<std::pair<std::string, std::string>> headers; // in order
    std::string body;
    std::string Header(const std::string &name) const; // first of that name, any case; "" when none
};

class PlatformSimulator {
public:
    PlatformSimulator();
    ~PlatformSimulator();

    // Binds 127.0.0.1:port (0: a free port).
    bool Start(std::uint16_t port = 0);
    void Stop();
    // Closes the listening port and the open connections: new connections
    // are refused.
    void Refuse();
    std::uint16_t Port() const { return m_port; }

    // ---- content ----
    void SetDepartments(std::vector<Department> d);
    void SetSignals(std::vector<Signal> s);
    void SetOutputs(std::vector<Output> o);
    // The body of `path` (as "/api/open/departs") sent as given (UTF-8, then
    // encoded like every body); empty text clears it.
    void SetBody(const std::string &path, const std::string &utf8Body);
    // "utf-8" (default) or "gbk": the bytes of every body.
    void SetEncoding(const std::string &encoding);
    // The Content-Type header; empty: none is sent.
    void SetContentType(const std::string &contentType);
    // Bodies gzip-encoded ("Content-Encoding: gzip") or deflate ("deflate").
    void SetContentEncoding(const std::string &encoding);

    // ---- faults ----
    // `path` empty: every path.
    void SetFault(Fault fault, const std::string &path = "");
    void SetSlowMs(int ms) { m_slowMs = ms; }

    // ---- record ----
    std::vector<Recorded> Requests();
    void ClearRequests();
    // Waits until `count` requests arrived; false after `timeout`.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    struct Reply {
        unsigned status = 200;
        std::string body;
        bool utf8Body = true; // convert when the encoding is GBK
        int delayMs = 0;
        bool close = false;
    };
    void Serve(devtest::LoopbackServer::Socket &socket);
    Reply Handle(const Recorded &request);
    std::string Encode(std::string body, bool utf8Body);

    devtest::LoopbackServer m_server;
    std::uint16_t m_port = 0;
    std::atomic<int> m_slowMs{3000};

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Department> m_departments;
    std::vector<Signal> m_signals;
    std::vector<Output> m_outputs;
    std::map<std::string, std::string> m_bodies;
    std::string m_encoding = "utf-8";
    std::string m_contentType = "application/json; charset=UTF-8";
    std::string m_contentEncoding;
    std::map<std::string, Fault> m_faults;
    std::vector<Recorded> m_requests;
};

// Percent-decoding of a path segment or query value.
std::string PercentDecode(const std::string &text);

} // namespace dbsim
