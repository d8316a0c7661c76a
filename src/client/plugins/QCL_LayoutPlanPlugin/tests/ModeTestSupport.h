// What the layout plug-in's tests share: the client core logged in to the
// request API's fake master on 127.0.0.1 as the administrator ("user",
// RT_USER.admin), the local store's modes and users answered by test agents,
// one application on the offscreen platform, and an event-loop wait.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace modetest {

// The plug-in's texts load once a process, from the folder set when they are
// first asked for: a test without the fixture below (a dialog made on its
// own) may be the first, so the folder is set before any test runs.
inline const bool kLangFolderSet = (modeplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/"), true);

inline bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 10000) { return uitest::SpinUntil(done, timeoutMs); }

inline std::shared_ptr<MODE_RESOURCE> Mode(const std::wstring &id, const std::wstring &name, bool desktop = false,
                                           bool replace = false, int order = -1)
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->oid = id;
    m->type = RT_MODE;
    m->name = name;
    m->desktopmode = desktop;
    m->ReplaceMode = replace;
    m->order = order;
    return m;
}

inline std::shared_ptr<TVK_RESOURCE> Group(const std::wstring &id, const std::wstring &name, int order = -1)
{
    auto g = std::make_shared<TVK_RESOURCE>(id, RT_GROUP, name, 0u);
    g->order = order;
    return g;
}

inline std::shared_ptr<USER_RESOURCE> User(const std::wstring &id, const std::wstring &name, int modeOption)
{
    auto u = std::make_shared<USER_RESOURCE>();
    u->oid = id;
    u->type = RT_USER;
    u->name = name;
    u->modeoption = modeOption;
    return u;
}

class ModeFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        modeplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        modes = new store_double::TableAgent(RT_MODE); // owned by the store once registered
        users = new store_double::TableAgent(RT_USER);
        users->records.push_back(User(L"RT_USER.admin", L"user", 0));
        RegisterLocalResourceAgent(modes);
        RegisterLocalResourceAgent(users);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // The store's mode tree: root -> G (group) -> M; root -> Plain, Desk.
    void FillModes()
    {
        std::lock_guard<std::mutex> g(modes->lock);
        modes->byGroup[L"RT_MODE.ROOT.ID"] = {Group(L"RT_GROUP.G", L"G"), Mode(L"RT_MODE.P", L"Plain"),
                                              Mode(L"RT_MODE.D", L"Desk", true)};
        modes->byGroup[L"RT_GROUP.G"] = {Mode(L"RT_MODE.M", L"M")};
        modes->byGroup[L"RT_GROUP.X"] = {};
    }
    store_double::TableAgent *modes = nullptr;
    store_double::TableAgent *users = nullptr;
};

} // namespace modetest
