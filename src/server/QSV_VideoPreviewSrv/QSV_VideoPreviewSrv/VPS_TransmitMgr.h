// CTransmitMgr: the preview command server. It listens on the preview port
// ("PREVIEW_SRV_PORT", every address), hands each command frame to its
// handler by code and answers with a response frame:
//   0x8001  start, stop or tune the echo of a signal (the bare header back);
//   0x90001 pull the live pictures of signals or walls from preview plug-ins.
// Other codes answer status 0x1005 (module 0x10001). The plug-in table is
// empty in this build, so a pull of a known id finds no plug-in (0x2008); a
// pull of a signal no table holds parks the connection (one entry per id and
// connection, freed when the connection closes).
#pragma once

#include "VPS_NetServer.h"

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include <QSV_ResourceRecords/Response.h>

namespace vps {

inline constexpr std::uint32_t CMD_PREVIEW_START_ECHO = 0x8001;
inline constexpr std::uint32_t CMD_PREVIEW_PULL_DATA = 0x90001;

// The parsed start request.
struct StartRequest {
    std::wstring oid;
    std::wstring info;
    int channel = -1;
    int width = 0;
    int height = 0;
};
StartRequest ReadStartRequest(const char16_t *text, std::uint32_t chars);
// The ids of a pull request, in document order.
std::vector<std::wstring> ReadPullIds(const char16_t *text, std::uint32_t chars);

class CTransmitMgr : public CNetServer {
public:
    static CTransmitMgr &GetInstance();

    // Opens the port, registers the handlers, reads the frame count. True.
    bool Init();
    // Closes the port and every connection, stops the pool. Safe to repeat.
    void Uninit();

    void Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                  wire::CTVKStreamBuffer &reply) override;
    void OnConnectionClosed(CRemoteClient *connection) override;

    using Handler = std::function<std::unique_ptr<CRespon>(CRemoteClient *, const char16_t *, std::uint32_t)>;
    std::unique_ptr<CRespon> StartEcho(CRemoteClient *connection, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> PullData(CRemoteClient *connection, const char16_t *text, std::uint32_t chars);

    // The port listened on (0 when none).
    int ListenPort() const { return m_listenPort; }
    std::size_t PendingCount() const;
    // Registers a handler (tests add one that throws).
    void SetHandler(std::uint32_t code, Handler handler);

    CTransmitMgr();
    ~CTransmitMgr() override;

private:
    void RegisterHandlers();

    std::mutex m_responseLock;
    std::uint64_t m_responseCounter = 1;
    std::map<std::uint32_t, Handler> m_handlers;
    mutable std::mutex m_pullLock;
    std::map<std::wstring, std::list<CRemoteClient *>> m_pending;
    int m_listenPort = 0;
    bool m_running = false;
};

} // namespace vps
