// The wall-view test client: a TCP client of the preview port that speaks as
// the client wall view does. It sends echo requests (header word 0 0x8877,
// request ids from 0x5567 up, "<request version="1"><record><oid>..</oid>
// <info>..</info></record></request>"), pull requests (0x90001, one "item"
// per id) and raw bytes, and reads everything that comes back on the one
// connection: packets (command replies, result frames, data messages, image
// frames 0x90002) and "wfUD" echo frames, found by their marker.
#pragma once

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pvtest {

struct WirePacket {
    std::uint32_t words[9] = {};
    std::string body; // raw body bytes
    std::wstring BodyText() const; // UTF-16LE body as text
};

struct EchoFrame {
    std::wstring id;
    std::vector<std::uint8_t> jpeg;
    std::size_t totalBytes = 0;
    cv::Mat Decode() const; // empty when the JPEG does not decode
};

class WallViewClient {
public:
    WallViewClient() = default;
    ~WallViewClient();
    WallViewClient(const WallViewClient &) = delete;
    WallViewClient &operator=(const WallViewClient &) = delete;

    // Connects; with a default ticket set, presents it first and is true
    // only when the service admitted it.
    bool Connect(int port, int timeoutMs = 5000);
    // Presents a session ticket (request 0xA0C1) and waits for its answer:
    // true when the service answered success, false when it closed the
    // connection or nothing came.
    bool PresentTicket(const std::wstring &ticket, int timeoutMs = 20000);
    // The ticket every later Connect of the process presents (the e2e
    // fixtures set their viewer's; empty: none).
    static void SetDefaultTicket(const std::wstring &ticket);
    // Logs in to the master on this (not yet connected) client and gives the
    // login's session ticket, empty when the login failed; the ticket holds
    // while this connection stays open.
    std::wstring LoginToMaster(int masterPort, const std::wstring &user, const std::wstring &password,
                               int timeoutMs = 20000);
    static std::wstring DefaultTicket();
    void Close();
    bool SendRaw(const std::string &bytes);
    // The request id used (0x5567, 0x5568 ...).
    std::uint32_t StartEcho(const std::wstring &oid, const std::wstring &info = L"start");
    std::uint32_t Pull(const std::vector<std::wstring> &ids);
    static std::string Packet(std::uint32_t marker, std::uint32_t requestId, std::uint32_t code,
                              const std::wstring &body);

    // Waits for a packet matching pred; the first match (removed from the list).
    bool WaitPacket(const std::function<bool(const WirePacket &)> &pred, WirePacket &out, int timeoutMs);
    bool WaitReply(std::uint32_t requestId, WirePacket &out, int timeoutMs);
    // Waits for an echo frame matching pred (left in the list).
    bool WaitEcho(const std::function<bool(const EchoFrame &)> &pred, EchoFrame &out, int timeoutMs);
    // Waits for an echo frame of the id whose picture has this size and a
    // mean colour (BGR) within the tolerance of this one.
    bool WaitEchoPicture(const std::wstring &id, int width, int height, const cv::Scalar &colour, int timeoutMs,
                         double tolerance = 40);
    std::vector<WirePacket> Packets() const;
    std::vector<EchoFrame> Echoes() const;
    std::size_t EchoCount() const;
    void ClearEchoes();
    bool WaitClosed(int timeoutMs);
    bool Closed() const { return m_closed.load(); }

private:
    void ReadLoop();
    void Consume();

    int m_fd = -1;
    std::uint32_t m_nextId = 0x5567;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::string m_pending;
    std::vector<WirePacket> m_packets;
    std::vector<EchoFrame> m_echoes;
};

} // namespace pvtest
