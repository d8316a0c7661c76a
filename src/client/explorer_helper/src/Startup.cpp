// The client core's start-up and shutdown, and the module-name functions.
#include <QCL_PlexaExplorerHelper/Startup.h>

#include "Store_p.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

namespace {

// Empty when the handle names no mapped module or its path cannot be read.
std::wstring PathOf(void *module) { return shared::win32::GetModulePathName(module); }

} // namespace

void InitTVKExplorerHelper()
{
    LoadCodeTextsForUILanguage();
    StartLocalResourceListeners();
    CreateResourceImageCache();
}

void UninitTVKExplorerHelper()
{
    StopLocalResourceListeners();
    store::ClearResourceStorages();
    ClearSysOptionLists();
    DestroyResourceImageCache();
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

const std::wstring &ProgramModuleName()
{
    static const std::wstring name = [] {
        std::wstring module;
        GetModuleName(nullptr, module);
        return module;
    }();
    return name;
}

std::wstring DeviceType2LocalStr(const int &type)
{
    const wchar_t *key = ResourceType2Str(type);
    const std::wstring name = key ? key : L"";
    const std::wstring &text = getLangDesc(ProgramModuleName(), name);
    if (!text.empty())
        return text;
    if (type != 0)
        return name;
    // No type: the program's word for it, in the operator's language.
    const std::wstring &unknown = getLangDesc(ProgramModuleName(), L"IDS_RESOURCETYPE_UNKNOWN");
    return unknown.empty() ? L"Unknown" : unknown;
}
