// CGB28181Mgr: the GB28181 preview plug-in's manager behind its exports.
// One link per GB28181 service address, shared by every instance behind it;
// per instance an RTP receive session on the next free even port (5500 to
// 65534, wrapping, ports of live sessions skipped; one full turn without a
// port fails the instance) and a play sent over the link; the play is
// recorded, so the link sends it again whenever it comes up. A play the
// service refuses, or leaves unanswered within the link's bound, is logged
// with the reason and told to the instance's viewers as a failed result
// (OnMessage kind 1, the answer's status and module).
//
// Threads and locks: one manager lock over "clients", "previews",
// "sessions", "ports" and the port counter (creation and destruction may
// come from different threads); a client's port map under the client's own
// lock. Sockets and timers run on the manager's own network runtime, which
// Uninit stops after closing every instance and link.
#pragma once

#include "GB28181Client.h"
#include "RtpSession.h"

#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_VideoImage/PreviewPluginApi.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace gbpreview {

inline constexpr std::uint16_t kFirstRtpPort = 5500;
inline constexpr std::uint16_t kLastRtpPort = 65534;

// The instance handle's record: its link and the host's event object.
struct CGB28181Preview {
    std::shared_ptr<gblink::CGB28181Client> client;
    std::shared_ptr<IPluginEvent> event;
    std::uint16_t port = 0;
};

// The play record's identifiers from a signal identifier ("GB28181." type
// "." platform "." channel); both empty for any other shape.
void SignalIds(const std::wstring &signalId, std::wstring &deviceId, std::wstring &subPlatformId);
// "GBSrvPort": 6071 when missing, not a number, 0 or above 65535.
std::uint16_t ServicePort(const PreviewParamTable &params);

class CGB28181Mgr {
public:
    CGB28181Mgr();
    ~CGB28181Mgr();
    CGB28181Mgr(const CGB28181Mgr &) = delete;
    CGB28181Mgr &operator=(const CGB28181Mgr &) = delete;

    // The folder PreviewConfig.xml is read from (default: the host
    // executable's folder). Tests point it elsewhere.
    void SetConfigFolder(const std::wstring &folder);

    // Dll_Protocal_Init: reads "GB28181Parse2". 0.
    int Init();
    // Dll_Protocal_Name: appends the models of the "GB28181" item. 0.
    int Names(std::list<std::wstring> &names) const;
    // Dll_Protocal_CreatePreviewInstance: 0 and the handle, or -1.
    int CreatePreview(std::uint32_t *handle, const PREVIEW_SIGNAL_RECORD &record, IPluginEvent *event);
    // Dll_Protocal_DestroyPreview: an unknown handle does nothing.
    void DestroyPreview(std::uint32_t handle);
    // Dll_Protocal_Uninit: every instance stopped (0xB005, RTCP BYE), every
    // link closed, the runtime stopped (their last callbacks have run).
    void Uninit();

    bool MarkerMode() const { return m_markerMode; }
    // Observation (tests).
    std::size_t ClientCount() const;
    std::size_t PreviewCount() const;
    std::shared_ptr<gblink::CGB28181Client> ClientFor(const std::string &address) const;
    std::shared_ptr<CGB28181RTPSession> SessionOf(std::uint32_t handle) const;
    std::uint16_t PortOf(std::uint32_t handle) const;
    std::uint16_t NextPort() const;
    void SetNextPortForTest(std::uint16_t port);

    static CGB28181Mgr &Instance();

private:
    std::uint16_t Advance(std::uint16_t port) const;
    void DestroyLocked(std::uint32_t handle);
    bool EnsureRuntimeLocked();

    std::wstring m_configFolder;
    bool m_markerMode = false;
    std::atomic<bool> m_initialised{false};
    std::unique_ptr<CVIoRuntime> m_runtime;
    std::shared_ptr<gblink::CLinkSupervisor> m_supervisor;

    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<gblink::CGB28181Client>> m_clients;
    std::map<std::uint32_t, std::shared_ptr<CGB28181Preview>> m_previews;
    std::map<std::uint16_t, std::shared_ptr<CGB28181RTPSession>> m_sessions;
    std::map<std::uint32_t, std::uint16_t> m_ports;
    std::shared_ptr<CGB28181RTPSession> m_lastSession;
    std::uint16_t m_nextPort = kFirstRtpPort;
    std::uint32_t m_nextHandle = 1;
};

} // namespace gbpreview
