// The matrix pane end to end: the real master with the demo wall, the test
// device-control plug-ins in its runtime folder ("TestMatrix" controlled by
// one, "Moravik RASK4000" by another that answers the master's online
// question for the matrices it controls), the client core logged in as the
// administrator, and the matrices added, changed and deleted by a second
// client or by the pane itself. The rows show the online states of the
// master's 0xA0B0 answer after the load and after each pushed addition or
// change; the hover asks once and the tip names address and state; a delete
// with Ctrl held asks nothing and removes only the matrices; view, modify and
// add open the shared resource sheet on the row's record.
#include "CoreWallFixture.h"
#include "SecondClient.h"
#include "SheetTestSupport.h"
#include "UiTestSupport.h"

#include "channel_view/MatrixPlugin.h"
#include "pane/MatrixDlg.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace matrix_e2e {

using namespace matrixplugin;
namespace fs = std::filesystem;

bool Spin(const std::function<bool()> &done, int timeoutMs = 20000) { return uitest::SpinUntil(done, timeoutMs); }

std::shared_ptr<MATRIX_RESOURCE> Matrix(const std::wstring &id, const std::wstring &name, const std::wstring &model,
                                        const std::wstring &ctrl)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = id;
    m->name = name;
    m->model = model;
    m->ctrlstring = ctrl;
    m->inportcount = 4;
    m->outportcount = 1;
    for (std::uint32_t i = 1; i <= 4; ++i) {
        SPATH_INPUT_DYNAMIC in;
        in.logicno = i;
        in.support = {7};
        m->inport.push_back(in);
    }
    SPATH_OUTPUT_STATIC out;
    out.logicno = 1;
    out.support = {7};
    m->outport.push_back(out);
    return m;
}

// "Moravik RASK4000" is the online-answering plug-in's model; the master
// asks plug-ins only for its family, so a "Moravik RASK9000" nobody controls
// is offline, and a matrix outside the family is answered as it was asked
// (online, without an address).
constexpr wchar_t kRaskOnline[] = L"Moravik RASK4000";
constexpr wchar_t kRaskNobody[] = L"Moravik RASK9000";

class MatrixE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        for (const auto &m : {Matrix(L"RT_MATRIX.e2e-on", L"Rask on", kRaskOnline, L"127.0.0.21:5000"),
                              Matrix(L"RT_MATRIX.e2e-off", L"Rask off", kRaskNobody, L"127.0.0.22:5000"),
                              Matrix(L"RT_MATRIX.e2e-test", L"Test matrix", L"TestMatrix", L"127.0.0.23:5000")})
            ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_MATRIX, m));
        ASSERT_TRUE(Spin([&] { return Stored(L"RT_MATRIX.e2e-test") != nullptr; })) << "the pushes of the three";
        pane = std::make_unique<CMatrixDlg>();
        pane->askDelete = [this](QWidget *) {
            ++askedDelete;
            return true;
        };
        pane->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        pane->resize(300, 400);
        pane->show();
        ASSERT_TRUE(Spin([&] { return pane->List()->GetItemCount() == 3 && !pane->Busy(); }));
    }
    void BeforeMasterStarts() override
    {
        fs::create_directories(master.dir.path() / "DevCtrlPlugins");
        for (const char *p : {"devctl_model", "devctl_rask"})
            fs::copy_file(fs::path(DEVCTL_PLUGIN_DIR) / (std::string(p) + ".so"),
                          master.dir.path() / "DevCtrlPlugins" / (std::string(p) + ".so"));
    }
    // The master logs the online questions and the deletions, so a test
    // counts what the pane sent.
    std::string ExtraServerItems() const override
    {
        return CoreWallE2E::ExtraServerItems() +
               "<item oid=\"UserLog\"><action><item>COMMAND_GET_KOPA_ONLINESTATUS</item>"
               "<item>COMMAND_DELETE_RESOURCE</item></action></item>";
    }
    void TearDown() override
    {
        SetKeyStateProvider({});
        pane.reset();
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    qsvtest::MasterClient &Second() { return *probes.back(); }
    static std::shared_ptr<TVK_RESOURCE> Stored(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        return FindLocalResourceDetailByID(RT_MATRIX, id, r) ? r : nullptr;
    }
    int Row(const std::wstring &id) const { return pane->List()->FindResourceItem(id); }
    int Image(const std::wstring &id) const { return Row(id) < 0 ? -1 : pane->List()->RowImage(Row(id)); }
    void Select(const std::vector<std::wstring> &ids)
    {
        pane->List()->clearSelection();
        for (const auto &id : ids)
            pane->List()->SetItemState(Row(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // The ids of the matrices the master holds (0x2004).
    static std::set<std::wstring> MasterMatrices()
    {
        TVK_RESOURCE_LIST out;
        std::wstring end;
        const TVK_RES_TYPE t = RT_MATRIX;
        EXPECT_EQ(EnumResourceByTypeSTL(&t, out, false, e2e::kE2eWaitMs, end), qsvtest::Master(0));
        std::set<std::wstring> ids;
        for (const auto &r : out)
            if (r)
                ids.insert(r->oid);
        return ids;
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::unique_ptr<CMatrixDlg> pane;
    int askedDelete = 0, failures = 0;
};

TEST_F(MatrixE2E, RowsShowTheMastersOnlineStatesAgainAfterPushedAdditionsAndChanges)
{
    // The load's answer.
    ASSERT_TRUE(Spin([&] { return Image(L"RT_MATRIX.e2e-off") == kImageOffline; })) << "the first 0xA0B0";
    EXPECT_EQ(Image(L"RT_MATRIX.e2e-on"), kImageOnline) << "its plug-in answers online";
    EXPECT_EQ(Image(L"RT_MATRIX.e2e-test"), kImageOnline);

    // A pushed addition (kind 1): the new row and every other asked again.
    ASSERT_TRUE(e2e::SendResourceFromSecond(
        Second(), 0x2006, RT_MATRIX, Matrix(L"RT_MATRIX.e2e-new", L"Rask new", kRaskNobody, L"127.0.0.24:5000")));
    ASSERT_TRUE(Spin([&] { return Row(L"RT_MATRIX.e2e-new") >= 0; })) << "the row comes with the push";
    ASSERT_TRUE(Spin([&] { return Image(L"RT_MATRIX.e2e-new") == kImageOffline && !pane->Busy(); }))
        << "the added matrix's state is asked";
    EXPECT_EQ(Image(L"RT_MATRIX.e2e-on"), kImageOnline);

    // A pushed change (kind 3): the offline matrix becomes the controlled model.
    auto changed = std::dynamic_pointer_cast<MATRIX_RESOURCE>(Stored(L"RT_MATRIX.e2e-off"));
    ASSERT_TRUE(changed);
    auto copy = Matrix(changed->oid, changed->name, kRaskOnline, changed->ctrlstring);
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2007, RT_MATRIX, copy));
    ASSERT_TRUE(Spin([&] { return Image(L"RT_MATRIX.e2e-off") == kImageOnline; }))
        << "the changed matrix's state is asked again";
    EXPECT_EQ(Image(L"RT_MATRIX.e2e-new"), kImageOffline);
}

TEST_F(MatrixE2E, HoveringARowAsksOnceAndTheTipNamesAddressAndState)
{
    ASSERT_TRUE(Spin([&] { return !pane->Busy(); }));
    const int row = Row(L"RT_MATRIX.e2e-off");
    ASSERT_GE(row, 0);
    const std::size_t asked = Logged(L"COMMAND_GET_KOPA_ONLINESTATUS");
    ASSERT_GE(asked, 1u) << "the load asked";
    pane->List()->HoverRow(row);
    pane->List()->HoverRow(row); // still the same row: no second question
    ASSERT_TRUE(Spin([&] { return !pane->Busy(); }));
    // The log is written beside the answer: wait for the entry, then count.
    Spin([&] { return Logged(L"COMMAND_GET_KOPA_ONLINESTATUS") > asked; }, 5000);
    EXPECT_EQ(Logged(L"COMMAND_GET_KOPA_ONLINESTATUS"), asked + 1) << "one question for the hover";
    const std::wstring tip = pane->List()->TipDescription(*pane->List()->GetItemResource(row));
    EXPECT_NE(tip.find(L"IP: 127.0.0.22"), std::wstring::npos) << e2e::Narrow(tip);
    EXPECT_NE(tip.find(L"Online status: Offline"), std::wstring::npos) << e2e::Narrow(tip);

    const int on = Row(L"RT_MATRIX.e2e-on");
    pane->List()->HoverRow(on);
    ASSERT_TRUE(Spin([&] {
        return pane->List()->TipDescription(*pane->List()->GetItemResource(on)).find(L"Online status: Online") !=
               std::wstring::npos;
    })) << "the tip of the controlled matrix";
    EXPECT_NE(pane->List()->TipDescription(*pane->List()->GetItemResource(on)).find(L"IP: 127.0.0.21"),
              std::wstring::npos);
}

TEST_F(MatrixE2E, DeletingWithCtrlHeldAsksNothingAndSendsOnlyTheMatrices)
{
    // A row of another type among the selection.
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.e2e-g", RT_GROUP, L"Group", 0u);
    pane->List()->InsertResources({group}, false, 0);
    ASSERT_GE(Row(L"RT_GROUP.e2e-g"), 0);
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(0x8000) : short(0); });
    Select({L"RT_MATRIX.e2e-test", L"RT_GROUP.e2e-g"});
    const std::size_t deletes = Logged(L"COMMAND_DELETE_RESOURCE");
    pane->OnCommand(kCmdDelete);
    ASSERT_TRUE(Spin([&] { return Row(L"RT_MATRIX.e2e-test") < 0; })) << "the row goes with the master's push";
    ASSERT_TRUE(Spin([&] { return !pane->Busy(); }));
    EXPECT_EQ(askedDelete, 0) << "Ctrl held: no question";
    Spin([&] { return Logged(L"COMMAND_DELETE_RESOURCE") > deletes; }, 5000);
    EXPECT_EQ(Logged(L"COMMAND_DELETE_RESOURCE"), deletes + 1) << "one 0x2008";
    EXPECT_EQ(failures, 0) << "the master refused nothing: the group was not sent";
    EXPECT_EQ(MasterMatrices(), (std::set<std::wstring>{L"RT_MATRIX.e2e-on", L"RT_MATRIX.e2e-off"}));
    EXPECT_GE(Row(L"RT_GROUP.e2e-g"), 0);

    // Without Ctrl the question comes first.
    SetKeyStateProvider({});
    Select({L"RT_MATRIX.e2e-on"});
    pane->OnCommand(kCmdDelete);
    ASSERT_TRUE(Spin([&] { return Row(L"RT_MATRIX.e2e-on") < 0; }));
    EXPECT_EQ(askedDelete, 1);
}

TEST_F(MatrixE2E, WithoutMatricesThePaneSaysSoAndTheFirstAddedOneReplacesTheSentence)
{
    EXPECT_FALSE(pane->ShowsEmptyText()) << "three matrices listed";
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(0x8000) : short(0); });
    Select({L"RT_MATRIX.e2e-on", L"RT_MATRIX.e2e-off", L"RT_MATRIX.e2e-test"});
    pane->OnCommand(kCmdDelete);
    ASSERT_TRUE(Spin([&] { return pane->List()->GetItemCount() == 0 && !pane->Busy(); }))
        << "the pushes of the deletion: " << pane->List()->GetItemCount() << " " << MasterMatrices().size();
    EXPECT_TRUE(MasterMatrices().empty());
    EXPECT_TRUE(pane->ShowsEmptyText());
    EXPECT_EQ(pane->EmptyText(), QStringLiteral("No matrix is configured."));
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_MATRIX,
                                            Matrix(L"RT_MATRIX.e2e-new", L"New matrix", L"TestMatrix", L"127.0.0.24:5000")));
    ASSERT_TRUE(Spin([&] { return Row(L"RT_MATRIX.e2e-new") >= 0; }));
    EXPECT_FALSE(pane->ShowsEmptyText());
}

// A list the master cannot read (its table renamed away by another
// connection) is no empty list: the pane says it could not read the
// matrices and why, and once the table is back a refresh lists them.
TEST_F(MatrixE2E, AListTheMasterCannotReadSaysSoWithTheReason)
{
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(0x8000) : short(0); });
    Select({L"RT_MATRIX.e2e-on", L"RT_MATRIX.e2e-off", L"RT_MATRIX.e2e-test"});
    pane->OnCommand(kCmdDelete);
    ASSERT_TRUE(Spin([&] { return pane->List()->GetItemCount() == 0 && !pane->Busy(); }));
    SetKeyStateProvider({});
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((master.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    ASSERT_NO_THROW(exec("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;"));
    pane->OnMenuRefresh();
    EXPECT_TRUE(pane->ShowsEmptyText());
    const QString unread = pane->EmptyText();
    EXPECT_TRUE(unread.startsWith(QStringLiteral("The matrices could not be read from the master: "))) << unread.toStdString();
    EXPECT_GT(unread.size(), QStringLiteral("The matrices could not be read from the master: ").size() + 3)
        << "a reason: " << unread.toStdString();

    ASSERT_NO_THROW(exec("ALTER TABLE RT_MATRIX_AWAY RENAME TO RT_MATRIX;"));
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_MATRIX,
                                            Matrix(L"RT_MATRIX.e2e-back", L"Back", L"TestMatrix", L"127.0.0.25:5000")));
    ASSERT_TRUE(Spin([&] { return Row(L"RT_MATRIX.e2e-back") >= 0; }));
    EXPECT_FALSE(pane->ShowsEmptyText());
    pane->OnMenuRefresh();
    EXPECT_EQ(Row(L"RT_MATRIX.e2e-back") >= 0, true);
    EXPECT_FALSE(pane->ShowsEmptyText());
}

TEST_F(MatrixE2E, ViewModifyAndAddOpenTheSharedSheetOnTheRowsRecord)
{
    sheettest::BoxWatcher boxes;
    Select({L"RT_MATRIX.e2e-test"});
    // View: the row's record, read only.
    QString viewedName;
    bool viewedEnabled = true;
    ASSERT_TRUE(sheettest::WithSheet([&] { pane->OnCommand(kCmdView); }, [&](QDialog *s) {
        auto *name = sheettest::Find<QLineEdit>(s, "name");
        ASSERT_NE(name, nullptr);
        viewedName = name->text();
        viewedEnabled = name->isEnabled();
        s->reject();
    })) << "ViewTVKResource shows the sheet";
    EXPECT_EQ(viewedName, QStringLiteral("Test matrix"));
    EXPECT_FALSE(viewedEnabled);

    // Modify: the row's record, a new name stored and pushed back to the row.
    ASSERT_TRUE(sheettest::WithSheet([&] { pane->OnCommand(kCmdModify); }, [&](QDialog *s) {
        auto *name = sheettest::Find<QLineEdit>(s, "name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Test matrix"));
        name->setText(QStringLiteral("Renamed matrix"));
        for (int page = 0; page < 3 && s->isVisible(); ++page) {
            sheettest::Find<QPushButton>(s, "next")->click();
            Spin([s] { return !s->isVisible() || sheettest::Find<QPushButton>(s, "next")->isEnabled(); });
        }
    })) << "ModifyTVKResource shows the sheet";
    ASSERT_TRUE(Spin([&] {
        const int row = Row(L"RT_MATRIX.e2e-test");
        return row >= 0 && pane->List()->GetItemText(row, 0) == L"Renamed matrix";
    })) << "the change comes back pushed";

    // Add: a new matrix's sheet, cancelled; nothing added.
    QString addedName = QStringLiteral("<none>");
    ASSERT_TRUE(sheettest::WithSheet([&] { pane->OnCommand(kCmdAdd); }, [&](QDialog *s) {
        auto *name = sheettest::Find<QLineEdit>(s, "name");
        ASSERT_NE(name, nullptr);
        addedName = name->text();
        EXPECT_TRUE(name->isEnabled());
        s->reject();
    })) << "AddTVKResource shows the sheet";
    EXPECT_TRUE(addedName.isEmpty()) << addedName.toStdString();
    EXPECT_EQ(pane->List()->GetItemCount(), 3);
}

} // namespace matrix_e2e
