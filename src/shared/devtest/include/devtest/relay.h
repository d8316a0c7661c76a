// A simulated serial relay on 127.0.0.1 for the tests of its clients: COM
// ports behind which simulated devices sit, the relay's text requests and
// its raw-bytes path.
//
// Requests (one per chunk; text lines ending in "\r\n", data bytes right
// behind the line):
//   "PORTS?"                                  -> "PORTS:" the port numbers joined by ','
//   "OPEN <port> <setting>"                   -> "OK" or "ERR <status>"
//   "SEND <port> <n> <setting>" + n bytes     -> "OK" or "ERR <status>"
//   "XCHG <port> <n> <count> <ms> <setting>" + n bytes
//                                             -> "DATA <m>" + m bytes (what the device answered)
//   "RECV <port> <count> <ms>"                -> "DATA <m>" + m bytes (what the device sent since)
//   "CLOSE <port>"                            -> "OK" or "ERR <status>"
// Status 2: no such port; 1: a request that does not parse. Anything else
// is raw bytes, recorded (Received) and handed to the first port's device,
// as the relay serves one port per raw connection.
#pragma once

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

class SerialRelaySim {
public:
    using Bytes = std::vector<std::uint8_t>;
    // A device behind a COM port: its answer to bytes written to the port.
    using PortDevice = std::function<Bytes(const Bytes &written)>;

    // Listens on 127.0.0.1:port (0: any free port; Port() tells).
    explicit SerialRelaySim(int port = 0);
    ~SerialRelaySim();
    SerialRelaySim(const SerialRelaySim &) = delete;
    SerialRelaySim &operator=(const SerialRelaySim &) = delete;

    bool Listening() const { return m_listen >= 0; }
    int Port() const { return m_port; }
    // Adds a COM port; a device may be null (writes are only recorded).
    void AddPort(int com, PortDevice device = {});
    // The bytes written to a port by requests, in order.
    Bytes Written(int com) const;
    // The settings each OPEN, SEND and XCHG named for a port.
    std::vector<std::string> Settings(int com) const;
    bool IsOpen(int com) const;
    // SEND and XCHG requests that reached a port while it was not open.
    int WritesWhileClosed(int com) const;
    // Raw bytes received (no request), in order.
    std::string Received() const;
    bool WaitReceived(std::size_t n, int timeoutMs) const;
    // Connections the client closed.
    int Closed() const { return m_closed; }
    // Connections accepted so far.
    int Connections() const { return m_accepted; }

private:
    struct ComPort {
        PortDevice device;
        Bytes written;
        Bytes pending; // what the device sent, for RECV
        std::vector<std::string> settings;
        bool open = false;
        int closedWrites = 0;
    };
    void Accept();
    void Serve(int fd);
    std::string Handle(const Bytes &chunk, Bytes &payload);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_closed{0};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_lock;
    std::map<int, ComPort> m_ports;
    std::string m_received;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace devtest
