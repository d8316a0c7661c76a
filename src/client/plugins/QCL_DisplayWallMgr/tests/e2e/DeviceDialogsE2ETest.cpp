// The device dialogs of the wall configuration dialog against the real
// master with the demo configuration: a processor system asked of the
// master and handed to the wall dialog, which stores it; its outputs placed
// and the wall saved, a window opened on it reaches the simulator; the
// display devices of the demo processor listed and dropped onto cells; a
// master stopped while the online systems are asked; a second processor of
// the simulators' host added beside the demo's, and one whose name is taken
// refused with every processor kept; a sending box the master refuses
// keeping its dialog open with the master's answer; a display unit on a
// serial line of the relay simulator stored, a second one on its port
// turned down at the conflict list.
#include "WallConfigE2EFixture.h"
#include "master_client.h"
#include "SecondClient.h"

#include "UiTestSupport.h"

#include "DemoDevices.h"

#include "core/WallMgrModule.h"
#include "device_dialogs/CubeConfigDlg.h"
#include "device_dialogs/ProConfigDlg.h"
#include "device_dialogs/ProDisplayDevDlg.h"
#include "device_dialogs/SendBoxConfigDlg.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/BaseDeviceInfoDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Secrets.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <devtest/relay.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

namespace devdlg_e2e {

using namespace wallmgr;
using wallcfg_e2e::Spin;

class DeviceDialogsE2E : public wallcfg_e2e::WallConfigE2EBase {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallConfigE2EBase::SetUp());
        dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
        dlg->ask = [](const std::wstring &, unsigned) { return ui::IDOK; };
        dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
            results.push_back(code);
            resultDetails.insert(resultDetails.end(), list.begin(), list.end());
        };
        dlg->resize(1200, 640);
        dlg->show();
        ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    }
    // The processor dialog of the add button, its types listed, the type
    // chosen and the processor's address entered on 127.0.0.1; `prepare`
    // runs before the type is chosen (the type reads its stored login).
    CProConfigDlg *OpenProcessorDialog(const QString &model = QStringLiteral("ORV 600T"), int port = -1,
                                       const std::function<void(CProConfigDlg &)> &prepare = {})
    {
        dlg->SelectKind(CfgKind::Processor);
        dlg->OnAddDevice();
        CProConfigDlg *pro = dlg->ProConfigDialog();
        EXPECT_NE(pro, nullptr);
        if (!pro)
            return nullptr;
        pro->message = [this](const std::wstring &key) { messages.push_back(key); };
        pro->showFailure = [this](std::uint64_t code) { failures.push_back(code); };
        if (prepare)
            prepare(*pro);
        EXPECT_TRUE(Spin([&] { return !pro->Busy() && pro->TypeList()->count() > 0; }));
        const int type = pro->TypeList()->findText(model);
        EXPECT_GE(type, 0) << "the master supports the model " << model.toStdString();
        if (type < 0)
            return nullptr;
        pro->TypeList()->setCurrentIndex(type);
        pro->OnTypeChanged();
        pro->Address()->SetAddress(127, 0, 0, 1);
        pro->PortEdit()->setText(QString::number(port < 0 ? sim.Port() : port));
        pro->RowsEdit()->setText(QStringLiteral("1"));
        pro->ColumnsEdit()->setText(QStringLiteral("2"));
        return pro;
    }
    std::size_t SimOpens()
    {
        std::size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind("<open,", 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::uint64_t> results, failures;
    std::list<RESOURCE_ERROR_INFO> resultDetails;
    std::vector<std::wstring> messages;
};

// The processors the master stores, by id: their names.
std::map<std::wstring, std::wstring> StoredProcessorNames()
{
    TVK_RESOURCE_LIST processors;
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    EnumResourceByTypeSTL(&type, processors, false, e2e::kE2eWaitMs, end);
    std::map<std::wstring, std::wstring> out;
    for (const auto &p : processors)
        out[p->oid] = p->name;
    return out;
}

TEST_F(DeviceDialogsE2E, AProcessorSystemFromTheMasterIsStoredAndItsOutputsOpenWindows)
{
    CProConfigDlg *pro = OpenProcessorDialog();
    ASSERT_TRUE(pro);
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
    ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
    ASSERT_EQ(pro->SystemList()->count(), 1);
    const PRO_CONFIG system = pro->SystemConfigs().front();
    EXPECT_EQ(system.rows, 1);
    EXPECT_EQ(system.columns, 2);
    EXPECT_EQ(system.sysId, L"1") << "the master's answer, not the seed named after the host";
    EXPECT_EQ(system.unitWidth, 1920) << "the simulator's 3840 wide system over two columns";
    EXPECT_EQ(system.unitHeight, 1080);
    pro->OnOK();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1) << "one row for the processor's address";
    // The simulator's address is the demo processor's: its record is the
    // one changed, under its own id, and no other is made.
    TVK_RESOURCE_LIST processors;
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    EnumResourceByTypeSTL(&type, processors, true, e2e::kE2eWaitMs, end);
    std::shared_ptr<PROCESSOR_RESOURCE> stored;
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(sim.Port());
    std::size_t atAddress = 0;
    for (const auto &p : processors)
        if (auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(p);
            proc && proc->ctrlstring.find(address) != std::wstring::npos) {
            stored = proc;
            ++atAddress;
        }
    ASSERT_TRUE(stored) << "the master keeps the processor of the simulator's address";
    EXPECT_EQ(atAddress, 1u);
    EXPECT_EQ(stored->oid, e2e::kE2eProcessor);
    EXPECT_EQ(stored->display.size(), 2u) << "the system's two outputs";

    // The signal is linked to the processor's input as the operator does it
    // in the resource manager.
    SPATH_INPUT_DYNAMIC in;
    in.logicno = demo::kInput;
    in.support = {demo::kSignalOutput};
    in.headwater.push_back(SPATH_HEADWATER{e2e::kE2eSignal, RT_SIGNAL, -1});
    stored->inport = {in};
    ASSERT_EQ(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, {stored}, end, e2e::kE2eWaitMs)), 0u);

    // Its outputs placed on a new wall of 1 x 2, saved, and a window opened on it.
    dlg->OnNewWall();
    dlg->NameEdit()->setText(QStringLiteral("Devices"));
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("2"));
    dlg->CommitSize();
    dlg->SelectDeviceRows({0});
    dlg->OnMainProcessor();
    dlg->PlaceSelection({0, 0}, {1, 0});
    ASSERT_EQ(dlg->CurrentWall()->pro.size(), 1u);
    dlg->OnSave();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());
    std::shared_ptr<WALL_RESOURCE> wall;
    TVK_RESOURCE_LIST walls;
    const TVK_RES_TYPE wallType = RT_WALL;
    EnumResourceByTypeSTL(&wallType, walls, true, e2e::kE2eWaitMs, end);
    for (const auto &w : walls)
        if (w->name == L"Devices")
            wall = std::dynamic_pointer_cast<WALL_RESOURCE>(w);
    ASSERT_TRUE(wall);
    const std::size_t opens = SimOpens();
    CREATE_WALL_WND_PARAM p;
    p.oid = wall->oid;
    p.window = {e2e::E2eWindow(TVK_RECT{0, 0, 3840, 1080})};
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    EXPECT_EQ(static_cast<std::uint32_t>(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs)), 0u);
    for (const auto &r : out)
        for (const auto &o : r.open)
            EXPECT_EQ(static_cast<std::uint32_t>(o.status), 0u) << std::hex << o.status;
    EXPECT_TRUE(Spin([&] { return SimOpens() > opens; }));
}

// A second processor on the simulators' host, at another port, is added
// beside the demo's and changes nothing of it; one whose name the master
// finds taken (stored while the dialog was open) is answered as a failure
// that names why, and every stored processor stays as it was.
TEST_F(DeviceDialogsE2E, AProcessorAddedBesideAnotherOfTheHostKeepsItAndATakenNameIsRefused)
{
    orvsim::Simulator second(demo::SimulatorConfig());
    ASSERT_TRUE(second.Start());
    // Stored behind the dialog's back: the dialog's list does not know it.
    auto taken = std::make_shared<PROCESSOR_RESOURCE>();
    taken->type = RT_PROCESSOR;
    taken->oid = L"RT_PROCESSOR.taken";
    taken->name = L"127.0.0.1";
    taken->model = L"ORV 600T";
    taken->ctrlstring = L"ORV 600T://127.0.0.1:9/SysId=1";
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    ASSERT_EQ(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, {taken}, end, e2e::kE2eWaitMs)), 0u);
    const auto before = StoredProcessorNames();
    ASSERT_EQ(before.count(e2e::kE2eProcessor), 1u);

    CProConfigDlg *pro = OpenProcessorDialog(QStringLiteral("ORV 600T"), second.Port());
    ASSERT_TRUE(pro);
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
    ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
    pro->OnApply();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    ASSERT_EQ(results.size(), 1u) << "the refusal is shown";
    ASSERT_FALSE(resultDetails.empty());
    EXPECT_EQ(static_cast<std::uint32_t>(resultDetails.front().status), 0x1002u)
        << "the record's own status: the name is taken";
    EXPECT_EQ(StoredProcessorNames(), before) << "every stored processor as it was";

    // Once the dialog knows the name is taken it names the new one apart.
    dlg->close();
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = [](const std::wstring &, unsigned) { return ui::IDOK; };
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->show();
    ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    results.clear();
    pro = OpenProcessorDialog(QStringLiteral("ORV 600T"), second.Port());
    ASSERT_TRUE(pro);
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
    pro->OnApply();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());
    const auto after = StoredProcessorNames();
    EXPECT_EQ(after.size(), before.size() + 1) << "one processor more";
    for (const auto &[id, name] : before)
        EXPECT_EQ(after.count(id) ? after.at(id) : L"(gone)", name) << QString::fromStdWString(id).toStdString();
    second.Stop();
}

// The master's user-log rows of resource changes, by action.
std::map<std::wstring, int> ResourceChangeRows()
{
    QUERY_USERLOG_PARAM q;
    q.maxcount = 1000;
    QUERYUSERLOGRESULT log;
    std::wstring end;
    EXPECT_EQ(static_cast<std::uint32_t>(QueryUserlogSTL(q, &log, e2e::kE2eWaitMs, &end)), 0u);
    std::map<std::wstring, int> rows;
    for (const auto &row : log.log)
        if (row && (row->action == L"COMMAND_ADD_RESOURCE" || row->action == L"COMMAND_MODIFY_RESOURCE"))
            ++rows[row->action];
    return rows;
}

// The master logs the successful resource changes, as its shipped
// configuration does.
class LoggedDeviceDialogsE2E : public DeviceDialogsE2E {
protected:
    std::string ExtraServerItems() const override
    {
        return DeviceDialogsE2E::ExtraServerItems() +
               "<item oid=\"UserLog\"><action><item>COMMAND_ADD_RESOURCE</item>"
               "<item>COMMAND_MODIFY_RESOURCE</item></action></item>";
    }
};

// A processor the dialog adds at an address no stored one has is an add
// in the master's user log ("Add resource" in the client's log pane); saved
// again, the stored processor is a change.
TEST_F(LoggedDeviceDialogsE2E, ANewProcessorIsLoggedAsAnAddAndItsNextSaveAsAChange)
{
    orvsim::Simulator second(demo::SimulatorConfig());
    ASSERT_TRUE(second.Start());
    const auto before = StoredProcessorNames();
    std::map<std::wstring, int> rows = ResourceChangeRows();
    for (int save = 0; save < 2; ++save) {
        CProConfigDlg *pro = OpenProcessorDialog(QStringLiteral("ORV 600T"), second.Port());
        ASSERT_TRUE(pro);
        pro->OnGetOnlineSystems();
        ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
        ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
        pro->OnOK();
        ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
        ASSERT_TRUE(results.empty()) << std::hex << results.front();
        ++rows[save == 0 ? L"COMMAND_ADD_RESOURCE" : L"COMMAND_MODIFY_RESOURCE"];
        EXPECT_EQ(ResourceChangeRows(), rows) << "save " << save;
        EXPECT_EQ(StoredProcessorNames().size(), before.size() + 1) << "one processor more";
    }
    second.Stop();
}

// The rows of one query on the master's database file, each row's columns
// joined by "|", in the query's order; text values bound in order.
std::vector<std::string> DatabaseRows(const std::filesystem::path &runtime, const std::string &sql,
                                      const std::vector<std::string> &values)
{
    std::vector<std::string> rows;
    sqlite3 *db = nullptr;
    const std::string file = (runtime / "VResource" / "VResource.db").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto *text = sqlite3_column_text(st, c);
                row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char *>(text) : "");
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The demo processor given a second system at its address and two signals
// tied to its inputs; deleting the row of either system in the dialog
// leaves, in the database file, the other system with every input, output
// and tie of the processor.
TEST_F(DeviceDialogsE2E, DeletingOneSystemOfATwoSystemProcessorKeepsItsInputsOutputsAndTiesInTheDatabase)
{
    ASSERT_EQ(e2e::AddSecondSignalOnInput1(sim, L"RT_SIGNAL.e2e-second", L"Second signal"), qsvtest::Master(0));
    TVK_RESOURCE_PTR found;
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    ASSERT_EQ(static_cast<std::uint32_t>(GetResourceDetailByIDSTL(&type, e2e::kE2eProcessor, found,
                                                                  e2e::kE2eWaitMs, end)), 0u);
    auto processor = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(found);
    ASSERT_TRUE(processor);
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(sim.Port());
    processor->strsysid = L"1";
    processor->ctrlstring = L"ORV 600T://" + address + L"/SysId=1";
    DISPLAY_DEVICE second;
    second.strsysid = L"2";
    second.row = 1;
    second.column = 2;
    second.unitwidth = 1280;
    second.unitheight = 720;
    second.beginindex = {0, 0};
    second.endindex = {1, 0};
    second.ctrlstring = L"ORV 600T://" + address + L"/SysId=2";
    second.display = {DISPLAY_OUTPUT{}, DISPLAY_OUTPUT{}};
    second.display.front().slot = 3;
    second.display.back().slot = 4;
    second.display.back().cube = {1, 0};
    processor->lstdisplaydev = {second};
    if (processor->outport.empty()) {
        SPATH_OUTPUT_STATIC out;
        out.logicno = 1;
        processor->outport.push_back(out);
    }
    ASSERT_EQ(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, {processor}, end, e2e::kE2eWaitMs)), 0u);

    const std::string id = QString::fromStdWString(e2e::kE2eProcessor).toStdString();
    const std::string ties = "SELECT CHANNEL, HEADWATER_OID FROM INPORT WHERE OID = ? ORDER BY CHANNEL, HEADWATER_OID";
    const std::string outputs = "SELECT COUNT(*) FROM OUTPORT WHERE OID = ?";
    const auto tiesBefore = DatabaseRows(master.dir.path(), ties, {id});
    const auto outputsBefore = DatabaseRows(master.dir.path(), outputs, {id});
    ASSERT_GE(tiesBefore.size(), 2u);
    EXPECT_NE(std::find(tiesBefore.begin(), tiesBefore.end(), "1|RT_SIGNAL.e2e-second"), tiesBefore.end());
    ASSERT_EQ(outputsBefore, std::vector<std::string>{std::to_string(processor->outport.size())});

    // The dialog opened on what the master now holds.
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = [](const std::wstring &, unsigned) { return ui::IDYES; };
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->show();
    ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    dlg->SelectKind(CfgKind::Processor);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2) << "one row per system";
    int row = -1;
    std::string texts;
    for (int r = 0; r < dlg->DeviceList()->GetItemCount(); ++r) {
        const QString text = QString::fromStdWString(dlg->DeviceList()->GetItemText(r, 3));
        texts += text.toStdString() + "; ";
        if (text.contains(QStringLiteral("sysid=1"), Qt::CaseInsensitive))
            row = r;
    }
    ASSERT_GE(row, 0) << "the processor's own system among: " << texts;
    dlg->SelectDeviceRows({row});
    dlg->OnDeleteDevices();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());

    EXPECT_EQ(DatabaseRows(master.dir.path(), ties, {id}), tiesBefore) << "every input and its tie";
    EXPECT_EQ(DatabaseRows(master.dir.path(), outputs, {id}), outputsBefore) << "every output";
    EXPECT_EQ(DatabaseRows(master.dir.path(), "SELECT SYSID, WIDTH FROM RT_PROCESSOR WHERE OID = ?", {id}),
              std::vector<std::string>{"2|1280"})
        << "the system left is the processor's system now";
    EXPECT_EQ(DatabaseRows(master.dir.path(), "SELECT COUNT(*) FROM RT_PROCESSOR", {}),
              DatabaseRows(master.dir.path(), "SELECT COUNT(DISTINCT OID) FROM RT_PROCESSOR", {}));
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 1);
}

// The demo processor (its width made 1000, which a save of the simulator's
// system changes) and an older record of the same device, its second system
// kept apart by an earlier configuration ("RT_PROCESSOR.e2e-old").
void SeedAnOldRecordOfTheDemoDevice(int simPort)
{
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(simPort);
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    TVK_RESOURCE_PTR found;
    ASSERT_EQ(static_cast<std::uint32_t>(GetResourceDetailByIDSTL(&type, e2e::kE2eProcessor, found,
                                                                  e2e::kE2eWaitMs, end)), 0u);
    auto demo = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(found);
    ASSERT_TRUE(demo);
    demo->unitwidth = 1000; // what a save of the simulator's system would change
    demo->ctrlstring = L"ORV 600T://" + address + L"/SysId=1";
    demo->strsysid = L"1";
    auto old = std::make_shared<PROCESSOR_RESOURCE>();
    old->type = RT_PROCESSOR;
    old->oid = L"RT_PROCESSOR.e2e-old";
    old->name = L"Old record of the demo processor";
    old->model = L"ORV 600T";
    old->ctrlstring = L"ORV 600T://" + address + L"/SysId=2";
    old->strsysid = L"2";
    old->row = 1;
    old->column = 2;
    old->unitwidth = 1920;
    old->unitheight = 1080;
    ASSERT_EQ(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, {demo, old}, end, e2e::kE2eWaitMs)), 0u);
}

// The database refuses to delete one processor record (a trigger the test
// seeds), as it may refuse any step of a change.
class RefusedRemovalE2E : public DeviceDialogsE2E {
protected:
    void BeforeMasterStarts() override
    {
        master.seedSql = "CREATE TRIGGER e2e_refuse_old_record BEFORE DELETE ON RT_PROCESSOR "
                         "WHEN OLD.OID = 'RT_PROCESSOR.e2e-old' BEGIN SELECT RAISE(ABORT, 'kept by the test'); END;";
    }
};

// A processor save that replaces an older record of the same device (its
// second system kept apart by an earlier configuration) whose removal the
// database refuses: the save is refused whole, so the database file holds
// the device as before, not once changed and once more in the old record.
TEST_F(RefusedRemovalE2E, ARefusedRemovalOfAReplacedRecordStoresNothingOfTheSave)
{
    ASSERT_NO_FATAL_FAILURE(SeedAnOldRecordOfTheDemoDevice(sim.Port()));
    const std::string query = "SELECT OID, WIDTH, IFNULL(SUBSYSINFO, '') FROM RT_PROCESSOR ORDER BY OID";
    const auto before = DatabaseRows(master.dir.path(), query, {});
    ASSERT_NE(std::find(before.begin(), before.end(), "RT_PROCESSOR.e2e-old|1920|"), before.end());

    // The dialog opened on what the master now holds: two rows of one device.
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = [](const std::wstring &, unsigned) { return ui::IDYES; };
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->show();
    ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    CProConfigDlg *pro = OpenProcessorDialog(QStringLiteral("ORV 600T"), sim.Port());
    ASSERT_TRUE(pro);
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
    ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
    const std::size_t shown = results.size();
    pro->OnApply();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_EQ(results.size(), shown + 1) << "the refusal is shown";
    EXPECT_EQ(DatabaseRows(master.dir.path(), query, {}), before)
        << "nothing of the save is stored: the device is not held changed and in its old record too";
}

// The same save where the database lets the old record go: one change stores
// the device's record and removes the old one.
TEST_F(DeviceDialogsE2E, ASaveReplacingAnOlderRecordOfTheDeviceRemovesItInTheSameChange)
{
    ASSERT_NO_FATAL_FAILURE(SeedAnOldRecordOfTheDemoDevice(sim.Port()));
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = [](const std::wstring &, unsigned) { return ui::IDYES; };
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->show();
    ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    CProConfigDlg *pro = OpenProcessorDialog(QStringLiteral("ORV 600T"), sim.Port());
    ASSERT_TRUE(pro);
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
    ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
    pro->OnApply();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(DatabaseRows(master.dir.path(), "SELECT OID, WIDTH FROM RT_PROCESSOR ORDER BY OID", {}),
              std::vector<std::string>{QString::fromStdWString(e2e::kE2eProcessor).toStdString() + "|1920"})
        << "the device once, as saved";
}

// The demo processor as the master holds it, whole.
std::shared_ptr<PROCESSOR_RESOURCE> DemoProcessorRecord()
{
    TVK_RESOURCE_PTR found;
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    EXPECT_EQ(static_cast<std::uint32_t>(GetResourceDetailByIDSTL(&type, e2e::kE2eProcessor, found, e2e::kE2eWaitMs,
                                                                  end)), 0u);
    return std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(found);
}

// Two administrators change the demo processor. The first, on his own
// connection and login, stores his change after the second opened the wall
// configuration; the second then saves the simulator's system in the
// processor dialog. What the first changed that the second's save leaves
// alone (a signal tied to an input) is kept beside the second's change, and
// so are the echo card's keys, which no dialog shows; where the first
// changed what the second's save changes too (the output width), the second
// save is refused naming the processor and the database keeps the first's.
TEST_F(DeviceDialogsE2E, TwoAdministratorsSavesOfOneProcessorKeepBothChangesOrRefuseTheSecondByName)
{
    qsvtest::MasterClient first;
    ASSERT_TRUE(first.Connect(master.port));
    ASSERT_EQ(*first.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(sim.Port());
    const std::string id = QString::fromStdWString(e2e::kE2eProcessor).toStdString();
    const auto width = [&] {
        return DatabaseRows(master.dir.path(), "SELECT WIDTH FROM RT_PROCESSOR WHERE OID = ?", {id});
    };
    // The record before either: a width of 1000, which a save of the
    // simulator's system makes 1920, and the echo card named.
    const auto seed = [&] {
        auto p = DemoProcessorRecord();
        ASSERT_TRUE(p);
        p->unitwidth = 1000;
        p->ctrlstring = L"ORV 600T://" + address + L"/SysId=1";
        p->strsysid = L"1";
        p->extra[KEY_ECHO_IP] = L"127.0.0.7";
        p->extra[KEY_ECHO_PORT] = L"6020";
        std::wstring end;
        const TVK_RES_TYPE type = RT_PROCESSOR;
        ASSERT_EQ(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, {p}, end, e2e::kE2eWaitMs)), 0u);
    };
    std::vector<std::wstring> asked;
    const auto openWall = [&] {
        dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
        dlg->ask = [&](const std::wstring &text, unsigned) {
            asked.push_back(text);
            return ui::IDYES;
        };
        dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
        dlg->show();
        ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    };
    const auto saveSystem = [&] {
        CProConfigDlg *pro = OpenProcessorDialog(QStringLiteral("ORV 600T"), sim.Port());
        ASSERT_TRUE(pro);
        pro->OnGetOnlineSystems();
        ASSERT_TRUE(Spin([&] { return !pro->Busy(); }));
        ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
        pro->OnApply();
        ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    };

    // Both changes kept.
    ASSERT_NO_FATAL_FAILURE(seed());
    ASSERT_NO_FATAL_FAILURE(openWall());
    {
        auto p = DemoProcessorRecord();
        ASSERT_TRUE(p);
        auto tied = std::make_shared<SIGNAL_RESOURCE>();
        tied->oid = L"RT_SIGNAL.e2e-first-admin";
        tied->type = RT_SIGNAL;
        tied->name = L"First administrator's signal";
        tied->model = L"HDMI";
        tied->output = demo::kSignalOutput;
        ASSERT_TRUE(e2e::SendResourceFromSecond(first, 0x2006, RT_SIGNAL, tied));
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 2;
        in.support = {demo::kSignalOutput};
        in.headwater.push_back(SPATH_HEADWATER{tied->oid, RT_SIGNAL, -1});
        p->inport.push_back(in);
        ASSERT_TRUE(e2e::SendResourceFromSecond(first, 0x2007, RT_PROCESSOR, p));
    }
    const std::wstring refusal =
        ui::FormatLangText(Text(L"IDS_STR_CHANGEDMEANWHILE"), {std::wstring(demo::kProcessorName)});
    const auto refusals = [&] { return std::count(asked.begin(), asked.end(), refusal); };
    ASSERT_NO_FATAL_FAILURE(saveSystem()); // the dialog asks whether to change the processor there: yes
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(width(), std::vector<std::string>{"1920"}) << "the second administrator's change";
    const auto ties = DatabaseRows(master.dir.path(), "SELECT HEADWATER_OID FROM INPORT WHERE OID = ? AND CHANNEL = 2",
                                   {id});
    EXPECT_EQ(ties, std::vector<std::string>{"RT_SIGNAL.e2e-first-admin"}) << "the first administrator's tie";
    {
        auto p = DemoProcessorRecord();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->extra[KEY_ECHO_IP], L"127.0.0.7") << "the echo card's keys stay";
        EXPECT_EQ(p->extra[KEY_ECHO_PORT], L"6020");
    }

    // The same field changed by both: the second is refused by name.
    ASSERT_NO_FATAL_FAILURE(seed());
    ASSERT_NO_FATAL_FAILURE(openWall());
    {
        auto p = DemoProcessorRecord();
        ASSERT_TRUE(p);
        p->unitwidth = 1280;
        ASSERT_TRUE(e2e::SendResourceFromSecond(first, 0x2007, RT_PROCESSOR, p));
    }
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(saveSystem());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(refusals(), 1) << "the second save is refused, naming the processor";
    EXPECT_EQ(width(), std::vector<std::string>{"1280"}) << "the first administrator's change stays";
}

class SendBoxE2E : public DeviceDialogsE2E {
protected:
    void BeforeMasterStarts() override { master.seedSql = qsvtest::SeedUserSql("named", "pw-named", true); }
    std::map<std::wstring, std::wstring> StoredBoxNames()
    {
        TVK_RESOURCE_LIST boxes;
        std::wstring end;
        const TVK_RES_TYPE type = RT_SENDBOX;
        EnumResourceByTypeSTL(&type, boxes, false, e2e::kE2eWaitMs, end);
        std::map<std::wstring, std::wstring> out;
        for (const auto &b : boxes)
            out[b->oid] = b->name;
        return out;
    }
};

// A sending box the master refuses to store (here: the session became an
// operator's, and devices are administered with "admin-devices"): the
// dialog stays open with the entry and the master's answer is shown; the
// same save by the administrator is stored and the dialog closes.
TEST_F(SendBoxE2E, ABoxTheMasterRefusesKeepsItsDialogOpenWithTheMastersAnswer)
{
    // The dialog as the wall dialog opens it, with a model of its kind (the
    // shipped type list names none of the sending-box kinds).
    dlg->SelectKind(CfgKind::SendBox);
    SUPPORTED_MODEL model;
    model.model = L"P3-1600";
    model.modeltype = L"LED-NOVA1600";
    model.controlmode = L"KANDOR";
    model.width = model.height = 128;
    QPointer<CSendBoxConfigDlg> box = new CSendBoxConfigDlg(*dlg, {model}, CSendBoxConfigDlg::NewEntry(), dlg.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->message = [this](const std::wstring &key) { messages.push_back(key); };
    box->show();
    auto *kinds = box->Combo(kSbCmbBox);
    kinds->setCurrentIndex(kinds->findData(8));
    box->OnBoxChosen();
    auto *models = box->Combo(kSbCmbModel);
    ASSERT_EQ(models->count(), 1);
    models->setCurrentIndex(0);
    box->OnModelChanged();
    const auto before = StoredBoxNames();

    ASSERT_NO_FATAL_FAILURE(LoginAs(L"named", L"pw-named"));
    ASSERT_TRUE(box->SaveAndExit());
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    ASSERT_EQ(results.size(), 1u) << "the refusal is shown";
    EXPECT_EQ(static_cast<std::uint32_t>(results.front()), 0x1012u) << "the master's answer: not allowed";
    ASSERT_TRUE(box) << "not closed as if saved";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(StoredBoxNames(), before) << "nothing stored";

    LogoutServer(L"e2e");
    MASTER_SYSTEM_INFO reply;
    ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), e2e::Master(0));
    results.clear();
    ASSERT_TRUE(box->SaveAndExit());
    ASSERT_TRUE(Spin([&] { return !dlg->Busy() && (!box || !box->isVisible()); }));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(StoredBoxNames().size(), before.size() + 1) << "stored";
}

TEST_F(DeviceDialogsE2E, TheDemoProcessorsOutputsAreListedAndDroppedOntoCells)
{
    dlg->OnChangeWall();
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    dlg->OnDeviceRowDoubleClick(0);
    CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->List()->GetItemCount(), 2) << "the demo processor's two outputs";
    EXPECT_LE(devices->List()->GetItemText(0, 1), devices->List()->GetItemText(1, 1)) << "sorted by name";
    EXPECT_EQ(devices->List()->GetItemText(1, 2), L"00-01");
    std::unique_ptr<ProOutputDragData> data(devices->MakeDragData(1));
    ASSERT_TRUE(data);
    auto cell = [&](int c) { return dlg->Grid().CellRect(c, 0).center(); };
    auto bindingsOf = [&]() {
        std::vector<std::uint32_t> columns;
        for (const auto &pro : dlg->CurrentWall()->pro)
            if (pro.oid == data->processorId)
                for (const auto &o : pro.display)
                    if (o.ip == data->device.name && o.channel == std::uint32_t(data->device.channel))
                        columns.push_back(o.cube.x);
        return columns;
    };
    dlg->DropProcessorOutput(data->processorId, &data->device, &data->sysId, cell(0));
    EXPECT_EQ(bindingsOf(), std::vector<std::uint32_t>{0});
    dlg->DropProcessorOutput(data->processorId, &data->device, &data->sysId, cell(1));
    EXPECT_EQ(bindingsOf(), std::vector<std::uint32_t>{1}) << "moved: the first binding is gone";
    dlg->OnSave();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());
    TVK_RESOURCE_LIST walls;
    std::wstring end;
    const TVK_RES_TYPE wallType = RT_WALL;
    EnumResourceByTypeSTL(&wallType, walls, true, e2e::kE2eWaitMs, end);
    bool found = false;
    for (const auto &w : walls)
        if (auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(w))
            for (const auto &pro : wall->pro)
                for (const auto &o : pro.display)
                    found = found || (o.ip == data->device.name && o.cube.x == 1);
    EXPECT_TRUE(found) << "the master keeps the binding";
}

TEST_F(DeviceDialogsE2E, AMasterStoppedWhileSystemsAreAskedLeavesTheDialogUsable)
{
    CProConfigDlg *pro = OpenProcessorDialog();
    ASSERT_TRUE(pro);
    ASSERT_TRUE(Spin([&] { return !pro->Busy() && !dlg->Busy(); }));
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    pro->OnGetOnlineSystems();
    EXPECT_TRUE(pro->Busy());
    EXPECT_FALSE(pro->GetSystemsButton()->isEnabled()) << "no second request while one runs";
    ASSERT_TRUE(Spin([&] { return !failures.empty(); }, 60000));
    master.Signal(SIGCONT);
    EXPECT_GT(ticks, 10) << "the GUI thread stayed free";
    EXPECT_TRUE(pro->GetSystemsButton()->isEnabled());
    EXPECT_EQ(pro->SystemList()->count(), 0);
}

} // namespace devdlg_e2e

namespace devdlg_e2e {

// The master with the kit driver too, its simulated kit holding one 620T
// processor with a login of its own (the kit reads Connection.ini beside the
// master's program when the driver first starts it).
class KitProcessorE2E : public DeviceDialogsE2E {
protected:
    std::vector<std::string> ProcessorDrivers() const override
    {
        return {"QSV_Orv600Processor.dll", "QSV_Orv620TProcessor.dll"};
    }
    void BeforeMasterStarts() override
    {
        qsvtest::WriteFile(master.dir.path() / "Connection.ini",
                           "[kit]\nhost=127.0.0.1\nport=" + std::to_string(kKitPort) +
                               "\nuser=operator\npassword=kit-pass\nscreens=2x1@1920x1080:main\nsignals=1,2\n");
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceDialogsE2E::SetUp());
        files = std::filesystem::temp_directory_path() /
                ("kit_login_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(files);
        std::filesystem::create_directories(files);
        qsvtest::WriteFile(files / "ServiceMgrConfig.xml", "<?xml version=\"1.0\"?><result><config/></result>");
    }
    void TearDown() override
    {
        DeviceDialogsE2E::TearDown();
        std::filesystem::remove_all(files);
    }
    CProConfigDlg *OpenKitDialog()
    {
        return OpenProcessorDialog(QStringLiteral("ORV 620T"), kKitPort, [this](CProConfigDlg &pro) {
            pro.configFile = files / "ServiceMgrConfig.xml";
            pro.keyFile = files / "client.key";
        });
    }
    static constexpr int kKitPort = 8000; // the kit is simulated in the master's process: no socket
    std::filesystem::path files;
};

TEST_F(KitProcessorE2E, TheLoginIsCheckedByTheProcessorAndKeptSealedForTheNextOpening)
{
    CProConfigDlg *pro = OpenKitDialog();
    ASSERT_TRUE(pro);
    EXPECT_TRUE(pro->UserEdit()->isEnabled());
    EXPECT_TRUE(pro->PasswordEdit()->isEnabled());
    pro->UserEdit()->setText(QStringLiteral("operator"));
    pro->PasswordEdit()->setText(QStringLiteral("wrong"));
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }, 30000));
    ASSERT_EQ(failures.size(), 1u) << "a wrong password gives the master's failure";
    EXPECT_EQ(pro->SystemList()->count(), 0);

    pro->PasswordEdit()->setText(QStringLiteral("kit-pass"));
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(Spin([&] { return !pro->Busy(); }, 30000));
    ASSERT_EQ(failures.size(), 1u) << std::hex << failures.back();
    ASSERT_GE(pro->SystemList()->count(), 1) << "the processor's system";
    pro->OnOK();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty());

    const std::wstring file = (files / "ServiceMgrConfig.xml").wstring();
    std::wstring user, password;
    configitems::ReadConfigItemAt(file, L"ORV620T_USERNAME", L"", user);
    configitems::ReadConfigItemAt(file, L"ORV620T_PASSWORD", L"", password);
    EXPECT_EQ(user, L"operator");
    EXPECT_FALSE(password.empty());
    EXPECT_TRUE(plexa::os::SecretBox::IsProtected(QString::fromStdWString(password).toStdString()));
    EXPECT_EQ(password.find(L"kit-pass"), std::wstring::npos);

    // The next opening shows the user and the decrypted password; a value
    // that does not decrypt shows empty.
    pro = OpenKitDialog();
    ASSERT_TRUE(pro);
    EXPECT_EQ(pro->UserEdit()->text(), QStringLiteral("operator"));
    EXPECT_EQ(pro->PasswordEdit()->text(), QStringLiteral("kit-pass"));
    ASSERT_TRUE(configitems::WriteConfigItemValueAt(file, L"ORV620T_PASSWORD", password.substr(0, password.size() - 2) + L"AA"));
    pro = OpenKitDialog();
    ASSERT_TRUE(pro);
    EXPECT_EQ(pro->PasswordEdit()->text(), QString());
}

// The kit processor's dialog edits every option of the record, but not the
// echo card's keys, which no dialog shows: a save of the stored 620T keeps
// them as the master holds them.
TEST_F(KitProcessorE2E, ASaveOfTheKitProcessorKeepsTheEchoCardsKeys)
{
    const auto saveKit = [&] {
        CProConfigDlg *pro = OpenKitDialog();
        ASSERT_TRUE(pro);
        pro->UserEdit()->setText(QStringLiteral("operator"));
        pro->PasswordEdit()->setText(QStringLiteral("kit-pass"));
        pro->OnGetOnlineSystems();
        ASSERT_TRUE(Spin([&] { return !pro->Busy(); }, 30000));
        ASSERT_TRUE(failures.empty()) << std::hex << failures.front();
        ASSERT_GE(pro->SystemList()->count(), 1) << "the processor's system";
        pro->OnOK();
        ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
        ASSERT_TRUE(results.empty()) << std::hex << results.front();
    };
    // The master's whole record, or the client store's (which the dialog reads).
    const auto kitRecord = [](bool local) {
        std::list<std::shared_ptr<TVK_RESOURCE>> all;
        if (local) {
            EnumLocalResourceByType(RT_PROCESSOR, all);
        } else {
            std::wstring end;
            const TVK_RES_TYPE type = RT_PROCESSOR;
            EnumResourceByTypeSTL(&type, all, true, e2e::kE2eWaitMs, end);
        }
        for (const auto &r : all)
            if (auto p = std::dynamic_pointer_cast<BASE_PROCESSOR_RESOURCE>(r); p && IsOrv620T(p->model.c_str()))
                return p;
        return std::shared_ptr<BASE_PROCESSOR_RESOURCE>();
    };
    ASSERT_NO_FATAL_FAILURE(saveKit());
    auto stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(kitRecord(false));
    ASSERT_TRUE(stored) << "the kit processor is stored";
    stored->extra[KEY_ECHO_IP] = L"127.0.0.7";
    stored->extra[KEY_ECHO_PORT] = L"6020";
    {
        std::wstring end;
        const TVK_RES_TYPE type = RT_PROCESSOR;
        ASSERT_EQ(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, {stored}, end, e2e::kE2eWaitMs)), 0u);
    }
    ASSERT_TRUE(Spin([&] {
        auto local = kitRecord(true);
        return local && local->extra[KEY_ECHO_IP] == L"127.0.0.7";
    })) << "the keys reach the client's store";
    // The wall configuration opened again: its read of the kit holds the keys.
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = [](const std::wstring &, unsigned) { return ui::IDYES; };
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->show();
    ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));

    ASSERT_NO_FATAL_FAILURE(saveKit());
    auto saved = kitRecord(false);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->extra[KEY_ECHO_IP], L"127.0.0.7") << "the echo card's keys stay";
    EXPECT_EQ(saved->extra[KEY_ECHO_PORT], L"6020");
}

} // namespace devdlg_e2e

namespace devdlg_e2e {

// The test host's stand-ins of the host exports: the serial ports asked of
// the master for the relay simulator (the dialog's serial-over-network
// address at the simulator's port), the five line settings.
std::atomic<int> g_relayPort{0};

void HostGetSeriPort(std::shared_ptr<std::list<std::wstring>> *out, const std::wstring &address)
{
    auto ports = std::make_shared<std::list<std::wstring>>();
    std::wstring end;
    EnumComPortList(ports.get(), L"HAlvo://" + address + L":" + std::to_wstring(g_relayPort.load()), e2e::kE2eWaitMs,
                    &end);
    *out = ports;
}
void HostGetBaudRate(std::shared_ptr<std::list<std::wstring>> *out)
{
    *out = std::make_shared<std::list<std::wstring>>(
        std::list<std::wstring>{L"1048576,n,8,1", L"115200,n,8,1", L"57600,n,8,1", L"19200,n,8,1", L"9600,n,8,1"});
}

// The master knows no display-unit model of its own: the site installs the
// descriptions of the models it drives, as this fixture does for two units
// run over the serial-over-network server.
class SerialUnitE2E : public DeviceDialogsE2E {
protected:
    void BeforeMasterStarts() override
    {
        master.seedSql += "INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_CUBE', 'HAlvo-DLP', "
                          "'<xml_ui version=\"1\"><param></param></xml_ui>' );\n"
                          "INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_CUBE', 'HAlvo-LCD', "
                          "'<xml_ui version=\"1\"><param></param></xml_ui>' );\n";
    }
    // The unit dialog of the add button on the host's stand-ins, laid out
    // for a serial line of the relay simulator, its ports asked for unless
    // the test asks itself.
    CCubeConfigDlg *OpenSerialUnit(bool refresh = true)
    {
        dlg->SelectKind(CfgKind::Cube);
        dlg->OnAddDevice();
        CCubeConfigDlg *cube = dlg->CubeConfigDialog();
        EXPECT_NE(cube, nullptr);
        if (!cube)
            return nullptr;
        cube->message = [this](const std::wstring &key) { messages.push_back(key); };
        cube->showFailure = [this](std::uint64_t code) { failures.push_back(code); };
        cube->hostSymbol = [](const char *name) -> void * {
            const std::string n = name;
            if (n == "GetSeriPort")
                return reinterpret_cast<void *>(&HostGetSeriPort);
            if (n == "GetBaudRate")
                return reinterpret_cast<void *>(&HostGetBaudRate);
            return nullptr;
        };
        EXPECT_TRUE(Spin([&] { return !cube->Busy(); }));
        auto *type = cube->Combo(kCubeCmbCtrlType);
        type->setCurrentIndex(type->findData(kCtrlSerial));
        cube->ResetForMode();
        cube->LineAddress()->SetAddress(127, 0, 0, 1);
        cube->Edit(kCubeEdLinePort)->setText(QString::number(g_relayPort.load()));
        if (refresh) {
            cube->RefreshSerialPorts();
            EXPECT_TRUE(Spin([&] { return !cube->Busy(); }));
        }
        return cube;
    }
    static void Choose(CCubeConfigDlg *cube, int id, const QString &text)
    {
        auto *c = cube->Combo(id);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        if (id == kCubeCmbModel)
            cube->OnModelChanged();
    }
    static QStringList Items(CCubeConfigDlg *cube, int id)
    {
        QStringList out;
        for (int i = 0; i < cube->Combo(id)->count(); ++i)
            out << cube->Combo(id)->itemText(i);
        return out;
    }
    // The display units the master keeps with that control string.
    static std::vector<std::shared_ptr<CUBE_RESOURCE>> StoredUnits(const std::wstring &ctrl)
    {
        TVK_RESOURCE_LIST all;
        std::wstring end;
        const TVK_RES_TYPE type = RT_CUBE;
        EnumResourceByTypeSTL(&type, all, true, e2e::kE2eWaitMs, end);
        std::vector<std::shared_ptr<CUBE_RESOURCE>> out;
        for (const auto &r : all)
            if (auto unit = std::dynamic_pointer_cast<CUBE_RESOURCE>(r); unit && unit->ctrlstring == ctrl)
                out.push_back(unit);
        return out;
    }
    static std::wstring StoredCtrlStrings()
    {
        TVK_RESOURCE_LIST all;
        std::wstring end;
        const TVK_RES_TYPE type = RT_CUBE;
        EnumResourceByTypeSTL(&type, all, true, e2e::kE2eWaitMs, end);
        std::wstring out;
        for (const auto &r : all)
            if (auto unit = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(r))
                out += L"[" + unit->oid + L" " + unit->ctrlstring + L"]";
        return out;
    }
    static bool KnownLocally(const std::wstring &ctrl)
    {
        std::list<std::shared_ptr<TVK_RESOURCE>> all;
        EnumLocalResourceByType(RT_CUBE, all);
        for (const auto &r : all)
            if (auto unit = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(r); unit && unit->ctrlstring == ctrl)
                return true;
        return false;
    }
};

TEST_F(SerialUnitE2E, TheUnitDialogsRefreshListsTheRelaysPortsThroughTheMaster)
{
    devtest::SerialRelaySim relay;
    ASSERT_TRUE(relay.Listening());
    relay.AddPort(3);
    relay.AddPort(1);
    g_relayPort = relay.Port();
    CCubeConfigDlg *cube = OpenSerialUnit(false);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->Control(kCubeCmbComPort)->isVisible());
    cube->RefreshSerialPorts();
    EXPECT_FALSE(cube->Control(kCubeBtnRefreshPorts)->isEnabled()) << "no second request while one runs";
    ASSERT_TRUE(Spin([&] { return !cube->Busy(); }));
    EXPECT_EQ(Items(cube, kCubeCmbComPort), (QStringList{QStringLiteral("COM1"), QStringLiteral("COM3")}));
    EXPECT_TRUE(cube->Control(kCubeBtnRefreshPorts)->isEnabled());
}

TEST_F(SerialUnitE2E, ASerialEntryIsStoredAsOneUnitAndASecondOnTheSamePortCanBeTurnedDown)
{
    devtest::SerialRelaySim relay;
    ASSERT_TRUE(relay.Listening());
    relay.AddPort(3);
    relay.AddPort(1);
    g_relayPort = relay.Port();
    CCubeConfigDlg *cube = OpenSerialUnit();
    ASSERT_TRUE(cube);
    EXPECT_EQ(Items(cube, kCubeCmbComPort), (QStringList{QStringLiteral("COM1"), QStringLiteral("COM3")}));
    EXPECT_EQ(Items(cube, kCubeCmbModel), (QStringList{QStringLiteral("HAlvo-DLP"), QStringLiteral("HAlvo-LCD")}))
        << "the models the site installed on the master";
    Choose(cube, kCubeCmbComPort, QStringLiteral("COM3"));
    cube->Combo(kCubeCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
    Choose(cube, kCubeCmbModel, QStringLiteral("HAlvo-DLP"));
    cube->Edit(kCubeEdRows)->setText(QStringLiteral("3"));
    cube->Edit(kCubeEdColumns)->setText(QStringLiteral("2"));
    ASSERT_TRUE(cube->SaveAndExit()) << (messages.empty() ? "" : QString::fromStdWString(messages.back()).toStdString());
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(results.empty()) << std::hex << results.front();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(cube->Config().rows, 1);
    EXPECT_EQ(cube->Config().columns, 1);
    const std::wstring ctrl = L"HAlvo://127.0.0.1:" + std::to_wstring(relay.Port()) + L"/COM=3&setting=9600,n,8,1";
    ASSERT_EQ(dlg->CubeConfigs().size(), 1u);
    EXPECT_EQ(dlg->CubeConfigs().begin()->second.config.rows, 1);
    EXPECT_EQ(dlg->CubeConfigs().begin()->second.config.columns, 1);
    const auto stored = StoredUnits(ctrl);
    ASSERT_EQ(stored.size(), 1u) << "the master keeps one unit on the line; it keeps "
                                 << QString::fromStdWString(StoredCtrlStrings()).toStdString();
    EXPECT_EQ(stored[0]->model, L"HAlvo-DLP");
    EXPECT_EQ(stored[0]->row, 1u);
    EXPECT_EQ(stored[0]->column, 1u);

    // A second entry on the same port: the conflict list names the stored
    // unit, and turning it down hands nothing over.
    ASSERT_TRUE(Spin([&] { return KnownLocally(ctrl); })) << "the stored unit reaches the client's store";
    cube = OpenSerialUnit();
    ASSERT_TRUE(cube);
    Choose(cube, kCubeCmbComPort, QStringLiteral("COM3"));
    cube->Combo(kCubeCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
    Choose(cube, kCubeCmbModel, QStringLiteral("HAlvo-LCD"));
    std::vector<std::wstring> listed;
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *question = qobject_cast<CBaseDeviceInfoDlg *>(QApplication::activeModalWidget());
        if (!question)
            return;
        answer.stop();
        asked = true;
        for (int r = 0; r < question->List()->GetItemCount(); ++r)
            listed.push_back(question->List()->GetItemText(r, 1));
        question->SecondButton()->click();
    });
    answer.start(20);
    EXPECT_FALSE(cube->SaveAndExit());
    answer.stop();
    EXPECT_TRUE(asked) << "the conflict list was shown";
    EXPECT_EQ(listed, std::vector<std::wstring>{stored[0]->name});
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(cube->isVisible()) << "the dialog stays open with its input";
    EXPECT_EQ(dlg->CubeConfigs().size(), 1u);
    EXPECT_EQ(StoredUnits(ctrl).size(), 1u);
}

} // namespace devdlg_e2e
