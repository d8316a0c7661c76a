// Configuration items of the host program (see ConfigItem.h).
#include <QSV_DriverFramework/ConfigItem.h>

#include <QCL_CommonHelper/Process.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_os/Library.h>

namespace drvfw {

// Finds the host's configuration folder and reads single items from files in it. The host's export
// is asked anew on each call; if it is absent or leaves the text empty, the executable's folder
// serves. The closing '/' lets ReadConfigItem append the file name directly.
std::wstring HostConfigDir()
{
    using HostDirFn = void (*)(std::wstring &);
    std::wstring dir;
    if (auto fn = reinterpret_cast<HostDirFn>(plexa::os::FindHostSymbol("GetHostConfigDir")))
        fn(dir);
    if (dir.empty())
        dir = shared::win32::GetModuleDirectory(nullptr);
    if (!dir.empty() && dir.back() != L'/')
        dir += L'/';
    return dir;
}

void ReadConfigItem(const std::wstring &fileName, const std::wstring &key, std::wstring &value,
                    const std::wstring &attribute)
{
    if (key.empty() || fileName.empty())
        return;
    const std::wstring file = HostConfigDir() + fileName;
    // Null asks for the item's value instead of an attribute.
    GetValueFromXmlEx(file.c_str(), key.c_str(), attribute.empty() ? nullptr : attribute.c_str(), value);
}

} // namespace drvfw
