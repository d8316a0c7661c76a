// The output channels of a matrix that an outside video platform drives,
// read again from the platform over HTTP (request 0x5013): the least form of
// the platform client's UpdateDeviceChannel. One read runs at a time on its
// own worker; it asks "api/open/outputs/all" and replaces the matrix's
// output channels with the platform's outputs (stored through the resource
// manager, announced to the clients).
//
// A read that gets no usable answer (no connection, a status other than 200,
// a body that is not JSON or lacks "outputList") changes nothing: the
// matrix keeps its channels.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include "result_codes.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qsv {

class CTVKResourceMgr;

class CPlatformChannels {
public:
    static CPlatformChannels &GetInstance();
    // resources: the manager the matrix is read from and stored in (null:
    // the process's); requestTimeoutMs bounds the platform's answer.
    explicit CPlatformChannels(CTVKResourceMgr *resources = nullptr, int requestTimeoutMs = kRequestTimeoutMs);
    ~CPlatformChannels();
    CPlatformChannels(const CPlatformChannels &) = delete;
    CPlatformChannels &operator=(const CPlatformChannels &) = delete;

    // Starts the read for the matrix (type, id) from the platform at
    // host:port; each new channel supports the signal output kinds `kinds`.
    // Waits up to waitMs for it to end. {0, 0x10001} started, {1, 0x10001}
    // a read still runs (the request is dropped).
    TVKRESULT UpdateDeviceChannel(const std::wstring &host, std::uint16_t port, int type, const std::wstring &deviceId,
                                  const std::set<int32_t> &kinds, int waitMs = 10000);
    // Waits for the running read (service stop, tests).
    void Wait();

    // The platform's output answer as channels: each element of "outputList"
    // gives "outputId" (decimal; 0 when not a number) as its number and
    // "departId" "-" "showName" as its name when all three are present.
    // False (and nothing appended) when the text is not JSON or has no
    // "outputList" array.
    static bool ParseOutputs(const std::string &json, const std::set<int32_t> &kinds,
                             std::vector<SPATH_OUTPUT_STATIC> &channels);

    static constexpr int kRequestTimeoutMs = 5000;

private:
    void Run(std::string host, std::uint16_t port, int type, std::wstring deviceId, std::set<int32_t> kinds);
    CTVKResourceMgr &Resources() const;

    CTVKResourceMgr *m_resources = nullptr;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_running = false;
    std::thread m_worker;
};

} // namespace qsv
