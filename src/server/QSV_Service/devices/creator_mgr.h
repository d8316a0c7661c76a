// The central-control manager: one entry per central-control host (RT_CREATOR)
// with the manager's copy of its record and its link; follows the hosts
// through the resource delegates, executes central-control requests (0x8100)
// and refreshes light states for resource queries.
//
// Locks: the host map under a reader/writer lock, held only while the map is
// read or changed, never across a network exchange (connecting, commands and
// light queries run outside it). Each entry's item states are guarded by the
// entry's record mutex.
#pragma once

#include "central_ctrl.h"
#include "least_manager.h"

#include <plexa_os/RwLock.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qsv {

class CTVKResourceMgr;

class CCreatorMgr {
public:
    struct Hooks {
        CTVKResourceMgr *resources = nullptr;
        std::filesystem::path commandFile; // empty: ServiceDir() + "CentralCmd.xml"
        CentralPorts ports;
        // Stores a changed host record (default: the resource manager).
        std::function<TVKRESULT(const std::shared_ptr<CENTRAL_RESOURCE> &)> store;
    };
    struct Entry {
        std::shared_ptr<CENTRAL_RESOURCE> record;
        std::shared_ptr<CentralCtrl> link;
        std::shared_ptr<std::mutex> recordLock = std::make_shared<std::mutex>();
    };

    static CCreatorMgr &GetInstance();
    explicit CCreatorMgr(Hooks hooks);
    ~CCreatorMgr();

    // Start step 17: reads the command table, loads the hosts, registers the
    // delegates. A table that does not load leaves central control without
    // commands (logged) and lets the service start.
    TVKRESULT Start();
    TVKRESULT Init() { return Start(); }
    void Stop();

    // {0, 0x10001} with the answer record, or {1, 0x10001} with an error text.
    TVKRESULT Control(const svc::CENTRAL_CTRL_STATE &request, std::shared_ptr<CENTRAL_RESOURCE> &out,
                      std::wstring &error);
    void RefreshLightStates(const TVK_RESOURCE_LIST &records);

    void OnCreatorsChanged(const TVK_RESOURCE_LIST &records);
    void OnCreatorsDeleted(const TVK_RESOURCE_LIST &records);

    // The manager's copy of a host record (null when unknown).
    std::shared_ptr<CENTRAL_RESOURCE> Record(const std::wstring &oid) const;
    bool HasLink(const std::wstring &oid) const;

private:
    bool CheckConnect(const std::wstring &oid, Entry &entry);
    static std::wstring HostOf(const CENTRAL_RESOURCE &r, int &port);

    Hooks m_hooks;
    bool m_tableLoaded = false;
    bool m_registered = false;
    mutable plexa::os::WriterPreferringLock m_lock;
    std::map<std::wstring, Entry> m_hosts;
};

} // namespace qsv
