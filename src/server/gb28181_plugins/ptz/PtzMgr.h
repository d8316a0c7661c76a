// The GB28181 PTZ plug-in of the master: turns a PTZ request for a camera
// signal into a PTZ command on the GB28181 service's command port and
// returns the service's answer. One client per service address, found by
// one rule for registering and looking up: the local address ("localhost"
// resolved, "127.0.0.1" when it does not resolve) unless the signal names
// another ("OnvifPtzSevrIp" for a signal of the model "ONVIF", compared
// exactly, else "GBIP"); the port "GB28181_SRV_PORT" of ServiceMgrConfig.xml
// unless the signal names one ("OnvifPtzSevrPort", else "GBSrvPort").
//
// Threads: the exports come on the master's command threads; one plug-in
// lock serialises the PTZ exports, the reply wait included. The clients run
// on the plug-in's own runtime, which DllUnInitPTZ stops after closing them.
#pragma once

#include "PtzClient.h"

#include <QSV_DeviceControl/PtzPlugin.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace gbptz {

struct SignalTarget {
    std::wstring address; // the client table's key
    int port = 0;
    std::wstring platformId;
    std::wstring deviceId;
    std::wstring hostAddress;
};

class CGB28181PtzMgr {
public:
    CGB28181PtzMgr();
    ~CGB28181PtzMgr();
    static CGB28181PtzMgr &Instance();

    // The folder of SERVERCONFIG.xml and ServiceMgrConfig.xml (default: the
    // host executable's).
    void SetConfigFolder(const std::wstring &folder);

    int Init();
    void Uninit();
    void CameraModels(std::list<std::wstring> &models) const;
    devctl::Result Control(const devctl::PtzCommand &command, const std::shared_ptr<TVK_RESOURCE> &camera,
                           bool withFallbacks);
    devctl::Result UpdateSubPlatform(const std::shared_ptr<TVK_RESOURCE> &camera);

    // The address, port and identifiers a signal's command goes with.
    SignalTarget TargetOf(const SIGNAL_RESOURCE &signal, bool withFallbacks) const;
    std::size_t ClientCount() const;
    std::shared_ptr<gblink::CGB28181PtzClient> ClientFor(const std::wstring &address) const;

private:
    std::shared_ptr<gblink::CGB28181PtzClient> EnsureClientLocked(const SignalTarget &target);
    int DefaultPort() const;
    std::wstring Folder() const;

    std::wstring m_configFolder;
    std::wstring m_localAddress;
    mutable std::mutex m_lock; // the plug-in lock
    std::unique_ptr<CVIoRuntime> m_runtime;
    std::shared_ptr<gblink::CLinkSupervisor> m_supervisor;
    std::map<std::wstring, std::shared_ptr<gblink::CGB28181PtzClient>> m_clients;
};

} // namespace gbptz
