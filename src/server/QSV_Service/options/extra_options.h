// System options with behaviour of their own: the interconnection switch with
// its device list, the device-lock list, the ZAD mode choice and the SDK path.
#pragma once

#include "sys_options.h"

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qsv {

// ---- interconnection --------------------------------------------------------

class CEnableInterconnection : public CBoolOption {
public:
    CEnableInterconnection();
    // Reads the "device" list of the option's item (with the store's fall-backs).
    void LoadDevices();
    // True when the switch is on; when off, false for a listed id (any case).
    bool IsDeviceEnabled(const std::wstring &deviceId) const;

private:
    std::vector<std::wstring> m_list;
    std::set<std::wstring> m_lowerSet;
};

// ---- device lock --------------------------------------------------------------

struct DeviceLockEntry {
    int type = 0;
    std::set<std::wstring> ids;
};
using DeviceLockList = std::list<DeviceLockEntry>;

void ParseDeviceLockList(const std::wstring &text, DeviceLockList &list);
void BuildDeviceLockXml(const DeviceLockList &list, std::wstring &text);

// Merges a device-lock list into the stored one and hands the result on.
class CDeviceLockOpt : public CLocalSysOpt {
public:
    using UpdateFn = std::function<void(const DeviceLockList &)>;
    explicit CDeviceLockOpt(UpdateFn onUpdate = {});
    TVKRESULT SetValue(const std::wstring &text) override;
    std::wstring GetValue() override { return {}; }

private:
    UpdateFn m_onUpdate;
};

// ---- ZAD mode -------------------------------------------------------------------

class CZadMSMode : public CComboxOption {
public:
    CZadMSMode();
};

// ---- SDK path -------------------------------------------------------------------

// "3RD_SDK_PATH": folders from which outside SDK libraries load by absolute
// path. The environment is never changed (PATH does not steer dlopen): the
// option keeps the ordered list of existing folders, listed ones first, then
// "ext_sdk" of the service directory and its sub-folders. Listed folders must
// lie inside the service directory.
class C3RdSdkPath : public CLocalSysOpt {
public:
    C3RdSdkPath();
    TVKRESULT ApplyValue(const std::wstring &text) override;
    std::vector<std::wstring> SearchFolders();
    // The absolute path of a library in the first folder that holds it, or
    // empty. The name must be a plain file name.
    std::wstring FindLibrary(const std::wstring &fileName);

private:
    std::mutex m_foldersLock;
    std::vector<std::wstring> m_folders;
};

std::shared_ptr<C3RdSdkPath> &SdkPathOption();

} // namespace qsv
