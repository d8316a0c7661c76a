// What the plan plug-in's tests share: the client core logged in to the
// request API's fake master on 127.0.0.1 as the administrator ("user",
// RT_USER.admin), the local store's plans, modes, walls and users answered
// by test agents, one application on the offscreen platform, and an
// event-loop wait.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "common/PlanPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace plantest {

// The plug-in's texts load once, from the folder set when the first text is
// asked for: every test of the program reads them from the built tree,
// whichever test runs first.
class PlanTextsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { planplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/"); }
};
inline ::testing::Environment *const kPlanTextsEnvironment =
    ::testing::AddGlobalTestEnvironment(new PlanTextsEnvironment);

inline bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 10000) { return uitest::SpinUntil(done, timeoutMs); }

inline std::shared_ptr<PLAN_RESOURCE> Plan(const std::wstring &id, const std::wstring &name, bool manual = true,
                                           int order = -1)
{
    auto p = std::make_shared<PLAN_RESOURCE>();
    p->oid = id;
    p->type = RT_PLAN;
    p->name = name;
    p->manual = manual;
    p->order = order;
    return p;
}

inline std::shared_ptr<TVK_RESOURCE> Group(const std::wstring &id, const std::wstring &name, int order = -1)
{
    auto g = std::make_shared<TVK_RESOURCE>(id, RT_GROUP, name, 0u);
    g->order = order;
    return g;
}

inline std::shared_ptr<USER_RESOURCE> User(const std::wstring &id, const std::wstring &name, int planOption)
{
    auto u = std::make_shared<USER_RESOURCE>();
    u->oid = id;
    u->type = RT_USER;
    u->name = name;
    u->planoption = planOption;
    return u;
}

// Sets TZ for the test's life and puts the old one back.
class ScopedZone {
public:
    explicit ScopedZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

class PlanFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        planplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        RegisterAgents(User(L"RT_USER.admin", L"user", 0));
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // New agents (the store owns them once registered); `user` may be null.
    void RegisterAgents(std::shared_ptr<TVK_RESOURCE> user)
    {
        plans = new store_double::TableAgent(RT_PLAN);
        modes = new store_double::TableAgent(RT_MODE);
        walls = new store_double::TableAgent(RT_WALL);
        users = new store_double::TableAgent(RT_USER);
        if (user)
            users->records.push_back(user);
        for (auto *a : {plans, modes, walls, users})
            RegisterLocalResourceAgent(a);
    }
    // The store's plan tree: root -> PG (group) -> P1 (manual), Auto (automatic); root -> Night.
    void FillPlans()
    {
        std::lock_guard<std::mutex> g(plans->lock);
        plans->byGroup[L"RT_PLAN.ROOT.ID"] = {Group(L"RT_GROUP.PG", L"PG"), Plan(L"RT_PLAN.N", L"Night")};
        plans->byGroup[L"RT_GROUP.PG"] = {Plan(L"RT_PLAN.P1", L"P1"), Plan(L"RT_PLAN.A", L"Auto", false)};
    }
    store_double::TableAgent *plans = nullptr;
    store_double::TableAgent *modes = nullptr;
    store_double::TableAgent *walls = nullptr;
    store_double::TableAgent *users = nullptr;
};

} // namespace plantest
