// What the signal-polling plug-in's tests share: the application on the
// offscreen platform with the UI library on the built runtime tree, the
// client core logged in to the request API's fake master on 127.0.0.1, the
// local store's signals (type 3) and polling lists (type 6) answered by
// test agents, records, the requests the master received, and the
// operator's answers taken by the test.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "PollingPlugin.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace polltest {

using uitest::SpinUntil;

inline std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &name, int output = 3)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = output;
    return s;
}

inline std::shared_ptr<SIGNALPOLL_RESOURCE> Polling(const std::wstring &id, const std::wstring &name,
                                                    std::uint32_t interval,
                                                    std::vector<std::pair<std::wstring, std::uint32_t>> items)
{
    auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
    p->oid = id;
    p->type = RT_SIGNALPOLL;
    p->name = name;
    p->interval = interval;
    for (const auto &[signal, seconds] : items) {
        SIGNALPOLL_ITEM item;
        item.signalId = signal;
        item.interval = seconds;
        p->items.push_back(item);
    }
    return p;
}

inline constexpr const wchar_t *kSignalRoot = L"RT_SIGNAL.ROOT.ID";

class PollingFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        pollplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        signals_ = new store_double::TableAgent(RT_SIGNAL); // owned by the store once registered
        pollings = new store_double::TableAgent(RT_SIGNALPOLL);
        signals_->byGroup[kSignalRoot] = {Signal(L"S1", L"Demo input 5"), Signal(L"S2", L"Demo input 1"),
                                          Signal(L"S3", L"Twin"), Signal(L"S4", L"Twin")};
        FillPollings();
        RegisterLocalResourceAgent(signals_);
        RegisterLocalResourceAgent(pollings);
        pollplugin::ReplaceMessageBoxes([this](const std::wstring &text, const std::wstring &caption) {
            told.push_back(text);
            captions.push_back(caption);
            return answer;
        });
        pollplugin::ReplaceResourceErrorWindow(
            [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++resourceFailures; });
        SetKeyStateProvider({});
    }
    void TearDown() override
    {
        SetKeyStateProvider({});
        pollplugin::ReplaceMessageBoxes({});
        pollplugin::ReplaceResourceErrorWindow({});
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // The default lists: "Zeta" stored before "Alpha" (the rows sort them
    // the other way round).
    virtual void FillPollings()
    {
        pollings->records = {Polling(L"RT_SIGNALPOLL.z", L"Zeta " + std::wstring(40, L'z'), 5, {{L"S2", 4}}),
                             Polling(L"RT_SIGNALPOLL.a", L"Alpha", 3, {{L"S1", 3}, {L"S2", 3}})};
    }
    static void HoldCtrl(bool down)
    {
        if (down)
            SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(0x8000) : short(0); });
        else
            SetKeyStateProvider({});
    }
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    store_double::TableAgent *signals_ = nullptr;
    store_double::TableAgent *pollings = nullptr;
    std::vector<std::wstring> told;
    std::vector<std::wstring> captions; // of the boxes told, in order
    int answer = ui::IDYES;
    int resourceFailures = 0;
};

} // namespace polltest
