// The preview-port double: a TCP server on 127.0.0.1 (port 0) standing in
// for the preview service's echo port. It records the echo requests it
// receives (sequence word, signal id, info, raw body) and sends what a test
// scripts: "wfUD" frames with JPEG pictures made at test time, raw bytes, a
// frame split into pieces at chosen bytes, silence, a close.
#pragma once

#include <devtest/LoopbackServer.h>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace walltest {

struct EchoRequest {
    std::uint32_t marker = 0;
    std::uint32_t sequence = 0;
    std::uint32_t command = 0;
    std::wstring body;   // the UTF-16LE body as text
    std::wstring oid;    // read back by an XML parser
    std::wstring info;
};

class PreviewPortDouble {
public:
    PreviewPortDouble();
    ~PreviewPortDouble();
    int Port() const { return m_port; }

    bool WaitClient(int timeoutMs = 10000);
    bool WaitRequests(std::size_t count, int timeoutMs = 10000);
    std::vector<EchoRequest> Requests() const;
    void ClearRequests();
    int Accepted() const { return m_server.Accepted(); }

    bool Send(const std::vector<std::uint8_t> &bytes);
    bool SendFrame(const std::wstring &id, const std::vector<std::uint8_t> &jpeg);
    // The bytes in pieces cut at the given offsets, each sent on its own.
    bool SendSplit(const std::vector<std::uint8_t> &bytes, const std::vector<std::size_t> &cuts);
    // Closes the current connection (the listener stays).
    void CloseClient();
    // Stops listening and closes everything (a service that went away).
    void Shutdown();

    // A JPEG of one colour (BGR), made with OpenCV.
    static std::vector<std::uint8_t> Jpeg(int width, int height, const cv::Scalar &bgr);
    // A JPEG of four quarters (top-left, top-right, bottom-left, bottom-right).
    static std::vector<std::uint8_t> QuarterJpeg(int width, int height, const cv::Scalar q[4]);

private:
    void Serve(devtest::LoopbackServer::Socket &socket);

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    int m_connections = 0; // open now
    std::vector<EchoRequest> m_requests;
    devtest::LoopbackServer m_server;
    int m_port = 0;
};

} // namespace walltest
