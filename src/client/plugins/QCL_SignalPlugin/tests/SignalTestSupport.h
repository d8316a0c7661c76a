// What the signal plug-in's tests share: the application on the offscreen
// platform with the UI library started on the built runtime tree, the
// client core with a local store whose signal agent answers from lists of
// the test, records, and waiting on events with a bound.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCL_SoftwareUI/SUIMenu.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace signaltest {

using uitest::SpinUntil;

inline std::shared_ptr<TVK_RESOURCE> Group(const std::wstring &id, const std::wstring &name)
{
    return std::make_shared<TVK_RESOURCE>(id, RT_GROUP, name, 0u);
}

inline std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &name, int output = 3,
                                               int order = -1)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = output;
    s->order = order;
    return s;
}

inline std::shared_ptr<TVK_RESOURCE> Server(const std::wstring &id, const std::wstring &name)
{
    return std::make_shared<TVK_RESOURCE>(id, RT_3RDRESOURCESERVER, name, 0u);
}

// What a menu shows of one command: present, enabled, checked.
struct ItemState {
    bool present = false, enabled = false, checked = false;
    // The check mark is compared on its own where it matters.
    bool operator==(const ItemState &o) const { return present == o.present && enabled == o.enabled; }
};
inline ItemState Of(CSUIMenu &popup, unsigned id)
{
    std::function<ItemState(QMenu *)> find = [&](QMenu *m) -> ItemState {
        for (QAction *a : m->actions()) {
            if (a->menu()) {
                if (auto s = find(a->menu()); s.present)
                    return s;
            } else if (!a->isSeparator() && a->data().toInt() == static_cast<int>(id)) {
                return {true, a->isEnabled(), a->isChecked()};
            }
        }
        return {};
    };
    return find(popup.Menu());
}
constexpr ItemState kOn{true, true}, kGrey{true, false}, kGone{false, false};

inline constexpr const wchar_t *kRoot = L"RT_SIGNAL.ROOT.ID";

// The client core logged in to the fake master as the administrator, its
// store's signals answered by an agent of the test's lists.
class StoreFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        // The plug-in's texts load once, at the first dialog or look-up of
        // any test: they must come from the runtime folder whichever test
        // runs first, or every later test reads empty texts.
        signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        agent = new store_double::TableAgent(RT_SIGNAL); // the store owns it once registered
        FillStore();
        RegisterLocalResourceAgent(agent);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // The requests the fake master received of one command code.
    std::size_t SentOf(std::uint32_t code)
    {
        std::size_t n = 0;
        for (const auto &r : master->Requests())
            n += r.header.code == code ? 1 : 0;
        return n;
    }
    // The default site: the root with groups "G" and "Outer" (holding
    // "Inner") and signals of three kinds.
    virtual void FillStore()
    {
        agent->byGroup[kRoot] = {Group(L"G", L"G"), Signal(L"S1", L"Demo input 5", 3), Signal(L"S2", L"Apple", 18),
                                 Group(L"OUT", L"Outer"), Signal(L"S3", L"Zebra", 3)};
        agent->byGroup[L"G"] = {Signal(L"S4", L"In G", 17)};
        agent->byGroup[L"OUT"] = {Group(L"IN", L"Inner")};
        agent->byGroup[L"IN"] = {Signal(L"S5", L"Deep", 3)};
    }
    store_double::TableAgent *agent = nullptr;
};

} // namespace signaltest
