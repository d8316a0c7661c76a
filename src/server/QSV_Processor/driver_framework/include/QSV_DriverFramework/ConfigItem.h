// Settings the drivers read from the host program's configuration-item files
// ("result"/"config"/"item" with "oid" and "value"), such as
// "ServiceMgrConfig.xml" beside the master.
#pragma once

#include <string>

namespace drvfw {

// The folder of the host's configuration files, with a trailing '/': the one
// the host names through its export "GetHostConfigDir" when it has that
// export, else the folder of the running executable.
std::wstring HostConfigDir();

// The value (or, with a non-empty attribute, that attribute) of the item
// `key` in the file `fileName` of HostConfigDir(). An empty key, a missing or
// unreadable file or no such item leaves `value` as it was.
void ReadConfigItem(const std::wstring &fileName, const std::wstring &key, std::wstring &value,
                    const std::wstring &attribute = {});

} // namespace drvfw
