// What the wall configuration dialog's tests share: records of processors,
// units and walls, the fake master's answers to the dialog's requests (the
// walls list, stores answered or refused), and a fixture that logs the
// client core in on the fake master with the local store's device lists
// answered by table agents and opens the dialog with its questions
// answered by the test.
#pragma once

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <map>
#include <mutex>
#include <sstream>

namespace wallcfg_test {

inline bool SpinUntil(const std::function<bool()> &done, int ms = 10000) { return uitest::SpinUntil(done, ms); }

inline DISPLAY_OUTPUT Output(std::uint32_t slot, std::uint32_t column, std::uint32_t row = 0, std::wstring name = L"")
{
    DISPLAY_OUTPUT o;
    o.ip = std::move(name);
    o.slot = slot;
    o.cube = {column, row};
    return o;
}

// A processor of rows x columns outputs of w x h on host.
inline std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model,
                                                     const std::wstring &host, std::uint32_t rows = 1,
                                                     std::uint32_t columns = 2, std::uint32_t w = 1920,
                                                     std::uint32_t h = 1080)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->type = RT_PROCESSOR;
    p->oid = id;
    p->name = id;
    p->model = model;
    p->ctrlstring = model + L"://" + host + L":5000/SysId=1";
    p->row = rows;
    p->column = columns;
    p->unitwidth = w;
    p->unitheight = h;
    p->beginindex = {0, 0};
    p->endindex = {columns - 1, rows - 1};
    std::uint32_t slot = 1;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            p->display.push_back(Output(slot++, c, r));
    return p;
}

// One unit of a display system: its own column and row inside the system.
inline std::shared_ptr<CUBE_RESOURCE> Unit(const std::wstring &id, int type, std::uint32_t column, std::uint32_t row,
                                           std::uint32_t rows, std::uint32_t columns, std::uint32_t w, std::uint32_t h,
                                           const std::wstring &ctrl, const std::wstring &model = L"DLP")
{
    auto u = std::make_shared<CUBE_RESOURCE>();
    u->type = type;
    u->oid = id;
    u->name = id;
    u->model = model;
    u->index = {column, row};
    u->row = rows;
    u->column = columns;
    u->unitwidth = w;
    u->unitheight = h;
    u->ctrlstring = ctrl;
    return u;
}

inline std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, const std::wstring &name, std::uint32_t rows = 1,
                                           std::uint32_t columns = 2)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->type = RT_WALL;
    w->oid = id;
    w->name = name;
    w->row = rows;
    w->column = columns;
    w->unitwidth = 1920;
    w->unitheight = 1080;
    return w;
}

inline std::wstring Utf8ToWide(const std::string &s) { return QString::fromStdString(s).toStdWString(); }

// "<record><item>...</item></record>" with the resources of one type.
inline std::wstring ResourcesRecord(int type, const std::list<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    pugi::xml_document doc;
    pugi::xml_node item = doc.append_child("record").append_child("item");
    TYPED_RESOURCE_LIST list;
    list.type = type;
    list.detail = true;
    list.entries.assign(resources.begin(), resources.end());
    xml_write_tresource_list(item, list);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return Utf8ToWide(out.str());
}

// The resource records of a request body of the types written there.
inline std::list<std::shared_ptr<TVK_RESOURCE>> RequestResources(const std::wstring &body)
{
    pugi::xml_document doc;
    doc.load_string(QString::fromStdWString(body).toStdString().c_str());
    std::list<std::shared_ptr<TVK_RESOURCE>> out;
    for (pugi::xml_node item : doc.child("request").child("record").children("item")) {
        TYPED_RESOURCE_LIST list;
        xml_read_tresource_list(item, list);
        out.insert(out.end(), list.entries.begin(), list.entries.end());
    }
    return out;
}

// The wall a change request sends (a wall's save sends its layouts with it).
inline std::shared_ptr<WALL_RESOURCE> SentWall(const std::wstring &body)
{
    for (const auto &r : RequestResources(body))
        if (auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(r))
            return w;
    return nullptr;
}

class WallConfigFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        wallmgr::EnsureTexts(); // the tests' expected texts are read before any dialog exists
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        for (int type : {RT_PROCESSOR, RT_CUBE, RT_SENDBOX, RT_MDEVICE_LAYOUT, RT_MDEVICE, RT_MODE, RT_WALL}) {
            auto *agent = new store_double::TableAgent(type);
            agents[type] = agent;
            RegisterLocalResourceAgent(agent);
        }
        LoginAs(L"RT_USER.admin");
        master->SetHandler([this](const fake::Received &r) { return Handle(r); });
    }
    void TearDown() override
    {
        dlg.reset();
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    virtual std::optional<std::wstring> Handle(const fake::Received &r)
    {
        std::lock_guard<std::mutex> g(lock);
        switch (r.header.code) {
        case 0x2004: {
            std::list<std::shared_ptr<TVK_RESOURCE>> list(walls.begin(), walls.end());
            return fake::Reply(0, ResourcesRecord(RT_WALL, list));
        }
        case 0x2005: {
            // The whole records asked for: as last stored here (or as a
            // test set them, of any type), else the devices as the local
            // store was given them and the walls as listed.
            pugi::xml_document doc;
            doc.load_string(QString::fromStdWString(r.body).toStdString().c_str());
            std::list<std::shared_ptr<TVK_RESOURCE>> found;
            for (pugi::xpath_node n : doc.select_nodes("//*[@oid]")) {
                const std::wstring id = Utf8ToWide(n.node().attribute("oid").value());
                if (auto it = storedProcessors.find(id); it != storedProcessors.end()) {
                    if (it->second) // null: the master holds none
                        found.push_back(it->second);
                    continue;
                }
                for (int type : {RT_PROCESSOR, RT_CUBE, RT_SENDBOX}) {
                    std::lock_guard<std::mutex> ga(agents[type]->lock);
                    for (const auto &rec : agents[type]->records)
                        if (rec && rec->oid == id)
                            found.push_back(rec);
                }
                for (const auto &w : walls)
                    if (w && w->oid == id)
                        found.push_back(w);
            }
            std::map<int, std::list<std::shared_ptr<TVK_RESOURCE>>> byType;
            for (const auto &f : found)
                byType[f->type].push_back(f);
            std::wstring record = L"<record>";
            for (const auto &[type, list] : byType) {
                const std::wstring one = ResourcesRecord(type, list); // "<record><item>...</item></record>"
                record += one.substr(8, one.size() - 8 - 9);
            }
            return fake::Reply(0, record + L"</record>");
        }
        case 0x2006:
        case 0x2007:
            if (refuseStores)
                return fake::Reply(0x25, L"", L"E.9");
            // The master's answer to a change one of whose records failed.
            if (partialStore)
                return fake::Reply(1, L"", L"E.9");
            // A change that removes records too: refused whole.
            if (refuseRemovals && r.body.find(L"<remove") != std::wstring::npos)
                return fake::Reply(0x25, L"", L"E.9");
            // The devices stored, and those the change removes (held no
            // more), as the master keeps them.
            for (const auto &res : RequestResources(r.body))
                if (res && (res->type == RT_PROCESSOR || res->type == RT_CUBE || res->type == RT_SENDBOX))
                    storedProcessors[res->oid] = res;
            for (const std::wstring &id : RemovedOf(r.body, "/request/remove//*[@oid]"))
                storedProcessors[id] = nullptr;
            for (const auto &res : RequestResources(r.body))
                if (auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(res)) {
                    auto it = std::find_if(walls.begin(), walls.end(), [&](auto &x) { return x->oid == w->oid; });
                    if (it != walls.end())
                        *it = w;
                    else
                        walls.push_back(w);
                }
            return fake::Reply(0);
        case 0x2008:
            if (refuseRemovals)
                return fake::Reply(0x25, L"", L"E.9");
            for (const std::wstring &id : RemovedOf(r.body, "//*[@oid]"))
                storedProcessors[id] = nullptr;
            return fake::Reply(0);
        default: return fake::Reply(0);
        }
    }
    // The ids a request body names at `path`.
    static std::vector<std::wstring> RemovedOf(const std::wstring &body, const char *path)
    {
        pugi::xml_document doc;
        doc.load_string(QString::fromStdWString(body).toStdString().c_str());
        std::vector<std::wstring> ids;
        for (pugi::xpath_node n : doc.select_nodes(path))
            ids.push_back(Utf8ToWide(n.node().attribute("oid").value()));
        return ids;
    }
    void AddLocal(int type, const std::shared_ptr<TVK_RESOURCE> &record)
    {
        std::lock_guard<std::mutex> g(agents[type]->lock);
        agents[type]->records.push_back(record);
    }
    std::size_t Requests(std::uint32_t code)
    {
        std::size_t n = 0;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                ++n;
        return n;
    }
    std::vector<fake::Received> RequestsOf(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    // Opens the dialog and waits for its first load.
    wallmgr::CWallConfigDlg &Open(int state = -1, std::shared_ptr<WALL_RESOURCE> wall = nullptr)
    {
        dlg = std::make_unique<wallmgr::CWallConfigDlg>(state, nullptr, std::move(wall));
        dlg->ask = [this](const std::wstring &text, unsigned) {
            asked.push_back(text);
            if (answers.empty())
                return ui::IDOK;
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
        dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) {
            results.push_back(code);
        };
        dlg->resize(1200, 640);
        dlg->show();
        EXPECT_TRUE(SpinUntil([&] { return !dlg->Loading() && !dlg->Busy(); }));
        return *dlg;
    }
    bool Idle()
    {
        return SpinUntil([&] { return !dlg->Busy(); });
    }
    const std::wstring &Text(const wchar_t *key) { return wallmgr::Text(key); }

    std::mutex lock;
    std::vector<std::shared_ptr<WALL_RESOURCE>> walls;
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> storedProcessors;
    bool refuseStores = false;
    bool partialStore = false;
    bool refuseRemovals = false;
    std::map<int, store_double::TableAgent *> agents;
    std::unique_ptr<wallmgr::CWallConfigDlg> dlg;
    std::vector<std::wstring> asked;
    std::deque<int> answers;
    std::vector<std::uint64_t> results;
};

} // namespace wallcfg_test
