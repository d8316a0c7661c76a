// What the matrix plug-in's tests share: the client core logged in to the
// request API's fake master on 127.0.0.1 (as the administrator unless a
// test logs in again), the local store's matrices answered by a test agent,
// one application on the offscreen platform, and the fake master's answer
// of the online states.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "channel_view/MatrixPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <map>
#include <mutex>

namespace matrixtest {

using uitest::SpinUntil;

inline std::shared_ptr<MATRIX_RESOURCE> Matrix(const std::wstring &id, const std::wstring &name,
                                               const std::wstring &model = L"plain",
                                               const std::wstring &ctrl = L"10.0.0.1:5000")
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = id;
    m->type = RT_MATRIX;
    m->name = name;
    m->model = model;
    m->ctrlstring = ctrl;
    m->inportcount = 16;
    return m;
}

// The fake master's online answer: each id with its address and state.
inline std::wstring OnlineReply(const std::map<std::wstring, int> &states)
{
    std::wstring items;
    for (const auto &[id, state] : states)
        items += L"<item oid=\"" + id + L"\" type=\"RT_MATRIX\"><ip>10.1.1." + std::to_wstring(state + 1) +
                 L"</ip><status>" + std::to_wstring(state) + L"</status></item>";
    return fake::Reply(0, L"<record>" + items + L"</record>");
}

class MatrixFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        matrixplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        matrices = new store_double::TableAgent(RT_MATRIX); // owned by the store once registered
        RegisterLocalResourceAgent(matrices);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    void SetMatrices(std::vector<std::shared_ptr<MATRIX_RESOURCE>> list)
    {
        std::lock_guard<std::mutex> g(matrices->lock);
        matrices->records.clear();
        for (auto &m : list)
            matrices->records.push_back(m);
    }
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    store_double::TableAgent *matrices = nullptr;
};

} // namespace matrixtest
