// What the central-control plug-in's tests share: the client core logged in
// to the request API's fake master on 127.0.0.1 as the administrator, the
// local store's hosts (type 4116) answered by a test agent, one application
// on the offscreen platform, and an event-loop wait.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "config/CentralPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace centraltest {

using uitest::SpinUntil;

inline std::shared_ptr<CENTRAL_RESOURCE> Host(const std::wstring &id, const std::wstring &name,
                                              const std::wstring &model = L"CR-PGM3")
{
    auto h = std::make_shared<CENTRAL_RESOURCE>();
    h->oid = id;
    h->type = RT_CREATOR;
    h->name = name;
    h->model = model;
    h->ctrlstring = model + L"://127.0.0.2:5000";
    return h;
}

class CentralFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        centralctl::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        hosts = new store_double::TableAgent(RT_CREATOR); // owned by the store once registered
        RegisterLocalResourceAgent(hosts);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    void SetHosts(std::vector<std::shared_ptr<CENTRAL_RESOURCE>> list)
    {
        std::lock_guard<std::mutex> g(hosts->lock);
        hosts->records.clear();
        for (auto &h : list)
            hosts->records.push_back(h);
    }
    store_double::TableAgent *hosts = nullptr;
};

} // namespace centraltest
