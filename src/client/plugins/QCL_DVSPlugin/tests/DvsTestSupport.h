// What the distribution-box plug-in's tests share: the client core logged
// in to the request API's fake master on 127.0.0.1 (as the administrator
// unless a test logs in again), the local store's boxes (RT_DVS) and walls
// answered by test agents, one application on the offscreen platform, and
// an event-loop wait.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "dialogs/DvsPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace dvstest {

using uitest::SpinUntil;

inline std::shared_ptr<DVS_RESOURCE> Box(const std::wstring &id, const std::wstring &name)
{
    auto b = std::make_shared<DVS_RESOURCE>();
    b->oid = id;
    b->type = RT_DVS;
    b->name = name;
    b->model = L"4";
    b->ctrlstring = L"127.0.0.1:1020";
    return b;
}

class DvsFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        dvsplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        boxes = new store_double::TableAgent(RT_DVS); // owned by the store once registered
        RegisterLocalResourceAgent(boxes);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    void SetBoxes(std::vector<std::shared_ptr<DVS_RESOURCE>> list)
    {
        std::lock_guard<std::mutex> g(boxes->lock);
        boxes->records.clear();
        for (auto &b : list)
            boxes->records.push_back(b);
    }
    store_double::TableAgent *boxes = nullptr;
};

} // namespace dvstest
