// What the run-information window's tests share: the client core logged in
// to the request API's fake master on 127.0.0.1 (as the administrator unless
// a test logs in again), the local store's wall (one row, two columns of
// 1920 x 1080), users and signals answered by test agents, a stand-in of the
// wall view answering the current wall and its desktop flag, a window agent
// that knows the wall's windows, and the fake master's answers: the wall's
// windows (0x3005) as the test sets them, the closing (0x3003) as it
// scripts it, Reply(0) for the rest.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "WindowAgentDouble.h"

#include "dialog/RunInfoMgrDlg.h"
#include "dialog/RunInfoPlugin.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <pugixml.hpp>

#include <map>
#include <mutex>
#include <sstream>

namespace runinfotest {

using uitest::SpinUntil;

inline constexpr wchar_t kWall[] = L"RT_WALL.demo";
inline constexpr wchar_t kOtherWall[] = L"RT_WALL.other";

inline std::shared_ptr<TVK_WINDOW> WallWindow(std::uint32_t handle, const std::wstring &signal, std::int32_t left,
                                          std::int32_t width, std::uint32_t style = 0)
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = handle;
    w->type = 1;
    w->rect.left = left;
    w->rect.top = 0;
    w->rect.width = width;
    w->rect.height = 1080;
    w->style = style;
    w->user = L"RT_USER.admin";
    w->ip = L"10.0.0.7";
    w->UserAgent = L"desk 1";
    w->caption = signal;
    WND_SPATH_NODE hop;
    hop.src.oid = L"RT_SIGNAL.cam";
    hop.src.type = RT_SIGNAL;
    w->spathroad.push_back(hop);
    return w;
}

// The fake master's answer of 0x3005: the wall's windows.
inline std::wstring WindowsReply(const std::wstring &wall, const std::list<std::shared_ptr<TVK_WINDOW>> &windows)
{
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("window");
    for (const auto &w : windows)
        xml_write_window(list.append_child("item"), *w);
    std::ostringstream text;
    doc.print(text, "", pugi::format_raw | pugi::format_no_declaration);
    const std::string utf8 = text.str();
    return fake::Reply(0, L"<record><item oid=\"" + wall + L"\">" + std::wstring(utf8.begin(), utf8.end()) +
                              L"</item></record>");
}


// The wall view's answers: the wall it shows and the desktop flags.
struct WallViewStandIn {
    static std::mutex &Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::wstring &Current()
    {
        static std::wstring wall;
        return wall;
    }
    static void OnCurrentWall(MONITOR_EVENT *e, void *)
    {
        std::lock_guard<std::mutex> g(Lock());
        if (e && e->out)
            *static_cast<std::wstring *>(e->out) = Current();
    }
    static void OnWallState(MONITOR_EVENT *e, void *)
    {
        if (e && e->out)
            *static_cast<std::int32_t *>(e->out) = 0;
    }
    static void Show(const std::wstring &wall)
    {
        std::lock_guard<std::mutex> g(Lock());
        Current() = wall;
    }
};

class RunInfoFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        ommgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        walls = new store_double::TableAgent(RT_WALL); // owned by the store once registered
        for (const wchar_t *id : {kWall, kOtherWall}) {
            auto wall = std::make_shared<WALL_RESOURCE>();
            wall->oid = id;
            wall->type = RT_WALL;
            wall->name = id == std::wstring(kWall) ? L"Demo wall" : L"Other wall";
            wall->row = 1;
            wall->column = 2;
            wall->unitwidth = 1920;
            wall->unitheight = 1080;
            wall->wallwidth = 3840;
            wall->wallheight = 1080;
            walls->records.push_back(wall);
        }
        RegisterLocalResourceAgent(walls);
        users = new store_double::TableAgent(RT_USER);
        for (auto [id, name, option] : {std::tuple{L"RT_USER.admin", L"admin", 0}, std::tuple{L"RT_USER.op", L"user", 1}}) {
            auto u = std::make_shared<USER_RESOURCE>();
            u->oid = id;
            u->type = RT_USER;
            u->name = name;
            u->walloption = option;
            u->priority = 5;
            users->records.push_back(u);
        }
        RegisterLocalResourceAgent(users);
        RegisterITVKWndAgent(&known);
        WallViewStandIn::Show(kWall);
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &WallViewStandIn::OnCurrentWall, nullptr);
        RegisterMonitorEvent(&EVENT_QUERY_WALL_STATE, nullptr, &WallViewStandIn::OnWallState, nullptr);
        AnswerAsTheTestSays();
    }
    void TearDown() override
    {
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &WallViewStandIn::OnCurrentWall);
        RemoveMonitorEvent(&EVENT_QUERY_WALL_STATE, &WallViewStandIn::OnWallState);
        UnRegisterITVKWndAgent(&known);
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // The wall's windows as the master and the window agents know them.
    void SetWindows(const std::wstring &wall, const std::list<std::shared_ptr<TVK_WINDOW>> &windows)
    {
        {
            std::lock_guard<std::mutex> g(replyLock);
            windowReplies[wall] = WindowsReply(wall, windows);
        }
        std::lock_guard<std::mutex> g(known.lock);
        known.byWall[wall] = windows;
    }
    void SetCloseReply(std::wstring reply)
    {
        std::lock_guard<std::mutex> g(replyLock);
        closeReply = std::move(reply);
    }
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    // An operator whose wall rights cover the units of column 0 only.
    void LoginAsOperatorOfColumn0()
    {
        auto right = std::make_shared<WALL_RIGHT>();
        WALL_AREA area;
        area.wallid = kWall;
        right->areas.push_back(area); // row 0, column 0 to column 0
        {
            std::lock_guard<std::mutex> g(walls->lock);
            walls->rights[{L"RT_USER.op", RT_WALL}] = right;
        }
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"RT_USER.op"));
        AnswerAsTheTestSays();
    }
    // The handler of the answers above (a login replaces it).
    void AnswerAsTheTestSays()
    {
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(replyLock);
            if (r.header.code == 0x3005)
                for (const auto &[wall, reply] : windowReplies)
                    if (r.body.find(wall) != std::wstring::npos)
                        return reply;
            if (r.header.code == 0x3003)
                return closeReply;
            return fake::Reply(0);
        });
    }

    store_double::TableAgent *walls = nullptr, *users = nullptr;
    agent_double::WindowAgentDouble known; // the wall view's windows
    std::mutex replyLock;
    std::map<std::wstring, std::wstring> windowReplies;
    std::wstring closeReply = fake::Reply(0);
};

} // namespace runinfotest
