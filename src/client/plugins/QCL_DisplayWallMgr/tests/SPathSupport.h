// What the signal-path tests share: port and device records, a fixture
// that logs the client core in on the fake master with the local store's
// processors, signals, matrices, KVM boxes and display devices answered by
// table agents and the processor's hardware report scripted, and one that
// opens the signal-path sheet on it.
#pragma once

#include "WallConfigSupport.h"

#include "signal_paths/SPathMgr.h"
#include "signal_paths/SPathRows.h"
#include "signal_paths/SPathSheet.h"

#include <QCL_PluginKit/ResImageList.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <QItemSelectionModel>
#include <QListWidget>

namespace spath_test {

using namespace wallmgr::spath;
using namespace wallcfg_test;

inline SPATH_OUTPUT_STATIC Out(std::uint32_t ch, std::set<int32_t> kinds, std::wstring desc = L"")
{
    SPATH_OUTPUT_STATIC o;
    o.logicno = ch;
    o.support = std::move(kinds);
    o.desc = std::move(desc);
    return o;
}

inline SPATH_INPUT_DYNAMIC In(std::uint32_t ch, std::set<int32_t> kinds, std::wstring desc = L"",
                       std::list<SPATH_HEADWATER> hw = {})
{
    SPATH_INPUT_DYNAMIC i;
    i.logicno = ch;
    i.support = std::move(kinds);
    i.desc = std::move(desc);
    i.headwater = std::move(hw);
    return i;
}

inline std::shared_ptr<PROCESSOR_RESOURCE> Proc(const std::wstring &id, const std::wstring &model)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->type = RT_PROCESSOR;
    p->oid = id;
    p->name = id;
    p->model = model;
    p->ctrlstring = model + L"://10.0.0.5:5000/SysId=1";
    return p;
}

inline std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, int output, std::wstring owner = L"")
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = id;
    s->name = id;
    s->output = output;
    if (!owner.empty())
        s->extra[L"ownProcResID"] = owner;
    return s;
}

class SPathMgrTest : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        std::vector<int> types{RT_PROCESSOR, RT_SIGNAL, RT_KVMBOX, RT_MDEVICE, RT_MATRIX, RT_CUBE};
        types.insert(types.end(), extraTypes.begin(), extraTypes.end());
        for (int type : types) {
            auto *agent = new store_double::TableAgent(type);
            agents[type] = agent;
            RegisterLocalResourceAgent(agent);
        }
        LoginAs(loginId);
        master->SetHandler([this](const fake::Received &r) { return Handle(r); });
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    std::optional<std::wstring> Handle(const fake::Received &r)
    {
        std::lock_guard<std::mutex> g(lock);
        switch (r.header.code) {
        case 0x1006: return report;
        case 0x2017: return refuseUpdates ? fake::Reply(0x25, L"", L"E.9") : fake::Reply(0);
        case 0x2007: return refuseModify ? fake::Reply(refusedWith, L"", L"E.9") : fake::Reply(0);
        default: return fake::Reply(0);
        }
    }
    void AddLocal(int type, const std::shared_ptr<TVK_RESOURCE> &record)
    {
        std::lock_guard<std::mutex> g(agents[type]->lock);
        agents[type]->records.push_back(record);
    }
    void SetReport(const std::vector<SPATH_INPUT_DYNAMIC> &ins, const std::vector<SPATH_OUTPUT_STATIC> &outs,
                   int status = 0)
    {
        pugi::xml_document doc;
        pugi::xml_node item = doc.append_child("record").append_child("item");
        item.append_attribute("oid") = "P1";
        item.append_attribute("status") = status;
        item.append_child("softversion").text() = "sv2";
        item.append_child("commversion").text() = "cv2";
        xml_write_inport_list(item, "inport", ins);
        xml_write_outport_list(item, "outport", outs);
        item.append_child("collect").append_child("item").append_attribute("ip") = "10.0.0.9";
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        std::lock_guard<std::mutex> g(lock);
        report = fake::Reply(0, Utf8ToWide(out.str()));
    }
    std::vector<fake::Received> RequestsOf(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    // The ids of the 0x2008 removals of one type.
    std::set<std::wstring> Removed(int type)
    {
        std::set<std::wstring> ids;
        for (const auto &r : RequestsOf(0x2008)) {
            pugi::xml_document doc;
            doc.load_string(QString::fromStdWString(r.body).toStdString().c_str());
            for (pugi::xml_node item : doc.child("request").child("record").children("item"))
                if (item.attribute("type").value() == QString::fromWCharArray(ResourceType2Str(type)).toStdString())
                    ids.insert(Utf8ToWide(item.attribute("oid").value()));
        }
        return ids;
    }
    std::list<std::shared_ptr<TVK_RESOURCE>> Updated(int type)
    {
        std::list<std::shared_ptr<TVK_RESOURCE>> out;
        for (const auto &r : RequestsOf(0x2017))
            for (const auto &res : RequestResources(r.body))
                if (res->type == type)
                    out.push_back(res);
        return out;
    }

    // Who logs in, and the further types the local store answers from tables
    // (set before SetUp).
    std::wstring loginId = L"RT_USER.admin";
    std::vector<int> extraTypes;
    std::mutex lock;
    std::wstring report = fake::Reply(1);
    bool refuseUpdates = false, refuseModify = false;
    // What a refused change (0x2007) is answered.
    std::uint64_t refusedWith = 0x25;
    std::map<int, store_double::TableAgent *> agents;
};

class SPathSheetTest : public SPathMgrTest {
protected:
    void SetUp() override
    {
        wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        wallmgr::EnsureTexts();
        SPathMgrTest::SetUp();
    }
    void TearDown() override
    {
        sheet.reset();
        SPathMgrTest::TearDown();
    }
    CSPathConfigSheet &Open(bool readOnly = false)
    {
        sheet = std::make_unique<CSPathConfigSheet>(readOnly);
        sheet->showResult = [this](const Outcome &o) { results.push_back(o.code); };
        sheet->show();
        EXPECT_TRUE(SpinUntil([&] { return !sheet->Loading() && !sheet->Busy(); }));
        return *sheet;
    }
    bool Idle()
    {
        return SpinUntil([&] { return !sheet->Busy(); });
    }
    // A page's picker answers with these resources.
    void PickAnswers(CSPathPageBase *page, std::list<std::shared_ptr<TVK_RESOURCE>> answer, std::wstring group = L"")
    {
        page->pick = [answer, group](int, const std::set<int32_t> &, const std::wstring &, bool,
                                     std::list<std::shared_ptr<TVK_RESOURCE>> &picked, std::wstring &g) {
            picked = answer;
            g = group;
            return true;
        };
    }
    // The row alone selected, its type "signal" and that signal through the picker.
    void WireSignal(CSPathPageBase *page, int row, const std::wstring &signalId)
    {
        page->RowRecord(row)->connType = RT_SIGNAL;
        PickAnswers(page, {sheet->Catalog().Find(RT_SIGNAL, signalId)});
        SelectRows(page, {row});
        page->PickUpstream(row, CSPathPageBase::kColDevice);
    }
    void SelectRows(CSPathPageBase *page, std::initializer_list<int> rows)
    {
        auto *list = page->ChannelList();
        list->selectionModel()->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::shared_ptr<PROCESSOR_RESOURCE> Demo()
    {
        auto p = Proc(L"P1", L"ORV 600T");
        p->name = L"Demo ORV 600T";
        p->commversion = L"2.1";
        p->inport = {In(5, {kOutDrgb}, L"", {{L"S5", RT_SIGNAL, -1}})};
        p->outport = {Out(1, {kOutDrgb})};
        return p;
    }

    std::unique_ptr<CSPathConfigSheet> sheet;
    std::vector<std::uint64_t> results;
};

// The sheet of an operator who does not administer devices, with a right on
// one wall, and five processors and a matrix of which his wall and signals
// reach some.
class SPathOperatorTest : public SPathSheetTest {
protected:
    SPathOperatorTest()
    {
        loginId = L"RT_USER.op";
        extraTypes = {RT_USER, RT_WALL};
    }
    // The operator, his wall right (the wall "W1" only) and two walls in the
    // store: W1 on processor P1, W2 on processor P3.
    void AddOperator(int signalOption)
    {
        auto user = std::make_shared<USER_RESOURCE>();
        user->type = RT_USER;
        user->oid = loginId;
        user->name = L"op";
        user->walloption = 1;
        user->signaloption = signalOption;
        AddLocal(RT_USER, user);
        auto right = std::make_shared<WALL_RIGHT>();
        right->type = RT_WALL;
        WALL_AREA area;
        area.wallid = L"W1";
        area.endcol = 1;
        area.endrow = 1;
        right->areas.push_back(area);
        {
            std::lock_guard<std::mutex> g(agents[RT_WALL]->lock);
            agents[RT_WALL]->rights[{loginId, RT_WALL}] = right;
        }
        for (auto [id, processor] : {std::pair{L"W1", L"P1"}, std::pair{L"W2", L"P3"}}) {
            auto wall = std::make_shared<WALL_RESOURCE>();
            wall->type = RT_WALL;
            wall->oid = id;
            wall->name = id;
            wall->row = wall->column = 2;
            WALL_PROCESSOR p;
            p.oid = processor;
            wall->pro.push_back(p);
            AddLocal(RT_WALL, wall);
        }
    }
    // Five processors and a matrix. P1 drives W1 (inputs: S1, S9, nothing);
    // P2 carries S2; P3 drives W2 and carries S9; P4 is fed by matrix M1,
    // which carries S2; P5 carries nothing. The store holds the signals the
    // master lets the operator see: S1 and S2.
    void AddDevices()
    {
        auto proc = [this](const wchar_t *id, std::vector<SPATH_INPUT_DYNAMIC> inputs) {
            auto p = Proc(id, L"ORV 600T");
            p->outport = {Out(1, {kOutDrgb})};
            p->inport = std::move(inputs);
            AddLocal(RT_PROCESSOR, p);
        };
        proc(L"P1", {In(1, {kOutDrgb}, L"", {{L"S1", RT_SIGNAL, -1}}), In(2, {kOutDrgb}, L"", {{L"S9", RT_SIGNAL, -1}}),
                     In(3, {kOutDrgb})});
        proc(L"P2", {In(1, {kOutDrgb}, L"", {{L"S2", RT_SIGNAL, -1}})});
        proc(L"P3", {In(1, {kOutDrgb}, L"", {{L"S9", RT_SIGNAL, -1}})});
        proc(L"P4", {In(1, {kOutDrgb}, L"", {{L"M1", RT_MATRIX, 1}})});
        proc(L"P5", {In(1, {kOutDrgb})});
        auto m = std::make_shared<MATRIX_RESOURCE>();
        m->type = RT_MATRIX;
        m->oid = m->name = L"M1";
        m->inport = {In(1, {kOutDrgb}, L"", {{L"S2", RT_SIGNAL, -1}}), In(2, {kOutDrgb}, L"", {{L"S9", RT_SIGNAL, -1}})};
        m->outport = {Out(1, {kOutDrgb})};
        AddLocal(RT_MATRIX, m);
        for (const wchar_t *id : {L"S1", L"S2"})
            AddLocal(RT_SIGNAL, Signal(id, kOutDrgb));
    }
    // His wall's processor P1 carries S1 and, on inputs 2 and 3, the outputs
    // of decoder D1 (a GB28181 decoder: its inputs take any camera, none
    // wired); P3 (another wall) is fed by matrix M9. The store holds S1.
    void AddWallFedByDecoder()
    {
        auto proc = [this](const wchar_t *id, std::vector<SPATH_INPUT_DYNAMIC> inputs) {
            auto p = Proc(id, L"ORV 600T");
            p->outport = {Out(1, {kOutDrgb})};
            p->inport = std::move(inputs);
            AddLocal(RT_PROCESSOR, p);
        };
        proc(L"P1", {In(1, {kOutDrgb}, L"", {{L"S1", RT_SIGNAL, -1}}), In(2, {kOutDrgb}, L"", {{L"D1", RT_MATRIX, 1}}),
                     In(3, {kOutDrgb}, L"", {{L"D1", RT_MATRIX, 2}})});
        proc(L"P3", {In(1, {kOutDrgb}, L"", {{L"M9", RT_MATRIX, 1}})});
        auto matrix = [this](const wchar_t *id, std::vector<SPATH_INPUT_DYNAMIC> inputs) {
            auto m = std::make_shared<MATRIX_RESOURCE>();
            m->type = RT_MATRIX;
            m->oid = m->name = id;
            m->inport = std::move(inputs);
            m->outport = {Out(1, {kOutDrgb}), Out(2, {kOutDrgb})};
            AddLocal(RT_MATRIX, m);
        };
        matrix(L"D1", {In(1, {kOutDrgb}), In(2, {kOutDrgb})});
        matrix(L"M9", {In(1, {kOutDrgb})});
        AddLocal(RT_SIGNAL, Signal(L"S1", kOutDrgb));
    }
    static std::vector<std::wstring> Listed(CSPathPageBase *page)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < page->DeviceList()->count(); ++i)
            out.push_back(page->DeviceList()->item(i)->text().toStdWString());
        return out;
    }
    static std::vector<std::wstring> RowsOf(CSPathPageBase *page, int device)
    {
        page->DeviceList()->setCurrentRow(device);
        std::vector<std::wstring> out;
        for (int r = 0; r < page->ChannelList()->GetItemCount(); ++r)
            out.push_back(page->ChannelList()->GetItemText(r, 0) + L":" + page->ChannelList()->GetItemText(r, 3));
        return out;
    }
};

} // namespace spath_test
