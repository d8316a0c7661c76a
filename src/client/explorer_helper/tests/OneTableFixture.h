// A fixture for the tests of a plug-in whose pane lists one resource type:
// the client core logged in to the request API's fake master on 127.0.0.1
// as the administrator, the local store's records of that type answered by a
// test agent, and one application on the offscreen platform. SetLang is the
// plug-in's own language-folder setter; PLEXA_RUNTIME_DIR names the runtime
// tree its language files and skin come from.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace store_double {

template <class Record, int Type, void (*SetLang)(const std::wstring &)>
class OneTableFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLang(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        table = new TableAgent(Type); // owned by the store once registered
        RegisterLocalResourceAgent(table);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    void SetRecords(std::vector<std::shared_ptr<Record>> list)
    {
        std::lock_guard<std::mutex> g(table->lock);
        table->records.clear();
        for (auto &r : list)
            table->records.push_back(r);
    }
    TableAgent *table = nullptr;
};

} // namespace store_double
