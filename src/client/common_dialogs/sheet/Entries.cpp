// The exports' work (see Entries.h). Every sheet edits a record of its own:
// a new one (add) or a factory copy of the store's (modify and view), so
// neither cancelling nor viewing ever changes the local store.
#include "Entries.h"

#include "DevResSheet.h"
#include "ResourceObjects.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <mutex>

namespace commontip {

namespace {

void RunSheet(const std::shared_ptr<TVK_RESOURCE> &record, int mode)
{
    CDevResSheet sheet(record, mode);
    if (sheet.Created())
        sheet.exec();
}

// A private copy of the store's record of that id; null when the store
// holds none or the factory takes no copy.
std::shared_ptr<TVK_RESOURCE> CopyOfStored(int type, const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> stored;
    if (!FindLocalResourceDetailByID(type, id, stored) || !stored)
        return nullptr;
    return GetResourceFactory(stored->type)->CloneResource(stored.get());
}

} // namespace

void EnsureStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        myRegisterExternWndClass(nullptr);
        std::wstring folder;
        GetLangFilePath(folder);
        // The library's own table, also when its code is linked into
        // another program (tests).
        LoadLangDesc(folder, kModuleName);
    });
}

void AddResource(int type)
{
    auto factory = GetResourceFactory(type);
    if (!factory)
        return;
    std::shared_ptr<TVK_RESOURCE> record = factory->CreateResource(L"", L"");
    if (record)
        RunSheet(record, kModeAdd);
}

void ModifyResource(int type, const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> copy = CopyOfStored(type, id);
    if (!copy) {
        MessageBox(nullptr, Text(L"IDS_ERROR_GETRESINFO"), {}, 0);
        return;
    }
    RunSheet(copy, kModeModify);
}

void ViewResource(int type, const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> copy = CopyOfStored(type, id);
    if (!copy) {
        MessageBox(nullptr, L"Get resouce info. failed!", {}, 0);
        return;
    }
    RunSheet(copy, kModeView);
}

} // namespace commontip
