// The option manager: the process-wide registry of system options. Managers
// register their options at start-up; the system-option commands and the
// exported AddSysOpt / GetSysOptValue pass through it. Keys that no option
// registered are answered from the option store.
#pragma once

#include "sys_options.h"

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <shared_mutex>
#include <string>

namespace qsv {

// One key/value pair of an option list, and the result of one step of an
// operation (collected into user-log records): the records library's own.
using DEVICE_OPTION_VALUE = ::DEVICE_OPTION_VALUE;
using OpStatTree = ::OpStatTree;

// The request record of the device-option commands.
struct DEVICE_OPTION_PARAM {
    virtual ~DEVICE_OPTION_PARAM() = default;
    int type = 0;
    std::wstring oid;
    std::wstring ip;
    std::wstring flag;
    std::wstring sysid;
};

class CSysOptMgr {
public:
    static CSysOptMgr &GetInstance();

    void AddSysOpt(const std::shared_ptr<ISysOpt> &option);
    void AddHiddenSysOpt(const std::shared_ptr<ISysOpt> &option);
    void AddSysOptToGroup(const std::wstring &group, const std::shared_ptr<ISysOpt> &option);

    TVKRESULT GetSysOptValue(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                             std::list<OpStatTree> &results);
    // Sets one value; the caller holds the manager's lock in shared mode
    // (SharedLock()). A key that no option has is not written anywhere.
    TVKRESULT SetSysOptValue(const DEVICE_OPTION_VALUE &value, std::list<OpStatTree> &results);
    void WriteXmlUI(std::wostream &os);

    bool FindValueOpt(const std::wstring &key, std::shared_ptr<ISysOptValue> &option);
    bool FindHiddenValueOpt(const std::wstring &key, std::shared_ptr<ISysOptValue> &option);

    std::shared_lock<std::shared_mutex> SharedLock() { return std::shared_lock(m_lock); }

    // Stop routine: empties the value, group and radio-group maps.
    void ClearRegistered();
    // Tests start from an empty manager.
    void ResetForTest();

    // Keys that the client's read command may serve straight from the store
    // when no option registered them (see IsReadableStoreKey).
    static bool IsReadableStoreKey(const std::wstring &key);

private:
    CSysOptMgr() = default;
    TVKRESULT GetOneValue(const std::wstring &key, std::list<DEVICE_OPTION_VALUE> &values,
                          std::list<OpStatTree> &results, bool storeOnlyAllowListed);

    std::shared_mutex m_lock;
    std::map<std::wstring, std::shared_ptr<ISysOpt>> m_values;
    std::map<std::wstring, std::shared_ptr<ISysOpt>> m_hidden;
    std::map<std::wstring, std::shared_ptr<ISysOpt>> m_groups;
    std::map<std::wstring, std::shared_ptr<ISysOpt>> m_radioGroups;

public:
    // The client's read command (served for outside peers): a key that no
    // option registered is read from the store only when allow-listed.
    TVKRESULT GetSysOptValueForClient(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                                      std::list<OpStatTree> &results);
};

} // namespace qsv
