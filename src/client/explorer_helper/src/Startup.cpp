// The client core's start-up and shutdown, and the module-name functions.
#include <QCL_PlexaExplorerHelper/Startup.h>

#include "Store_p.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

namespace {

// Empty when the handle names no mapped module or its path cannot be read.
std::wstring PathOf(void *module) { return shared::win32::GetModulePathName(module); }

} // namespace

void InitTVKExplorerHelper()
{
    LoadCodeTextsForUILanguage();
    StartLocalResourceListeners();
}

void UninitTVKExplorerHelper()
{
    StopLocalResourceListeners();
    store::ClearResourceStorages();
}

void GetModuleName(void *module, std::wstring &out)
{
    const std::wstring path = PathOf(module);
    if (path.empty())
        return;
    std::wstring name = path.substr(path.find_last_of(L'/') + 1);
    // Programs here carry no extension: their whole name is their module name.
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    out = name;
}

void GetModuleFilePath(void *module, std::wstring &out)
{
    const std::wstring path = PathOf(module);
    if (path.empty())
        return;
    out = path.substr(0, path.find_last_of(L'/') + 1);
}
