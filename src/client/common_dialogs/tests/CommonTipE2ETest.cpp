// The dialog library's exports against the real master: the client core
// logged in as the administrator, the exports called on the GUI thread and
// the modal sheet driven with Qt Test through its controls (found by name:
// this program sees the library only through its exports, Qt's classes and
// the UI library's). A second client watches the master's pushes; the local
// store is read before and after.
#include "ConnectWatch.h"
#include "MasterFixture.h"
#include "SheetTestSupport.h"
#include "UiTestSupport.h"

#include <QCL_CommonTipPlugin/CommonTipPlugin.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace e2e;
using sheettest::SpinUntil;
using sheettest::WithSheet;

namespace {

QWidget *CurrentPage(QDialog *s)
{
    for (const char *name : {"BasicDevResPage", "DevInputPage", "DevOutputPage", "NDecoWinSizePage"})
        if (QWidget *p = sheettest::Find<QWidget>(s, name); p && p->isVisible())
            return p;
    return nullptr;
}

std::string PageName(QDialog *s)
{
    QWidget *p = CurrentPage(s);
    return p ? p->objectName().toStdString() : std::string();
}

// A button, then the sheet idle again (or closed).
void Click(QDialog *s, const char *button)
{
    auto *b = sheettest::Find<QPushButton>(s, button);
    ASSERT_NE(b, nullptr);
    b->click();
    SpinUntil([s] { return !s->isVisible() || sheettest::Find<QPushButton>(s, "next")->isEnabled(); });
}

CXMLPropertyGridCtrl *Grid(QDialog *s) { return sheettest::Find<CXMLPropertyGridCtrl>(s, "grid"); }

std::wstring Value(QDialog *s, const wchar_t *oid)
{
    std::wstring v;
    return Grid(s)->GetData(std::wstring(oid), v) ? v : L"<none>";
}

// The fields of a matrix record as one text, to compare records.
std::wstring Fields(const std::shared_ptr<TVK_RESOURCE> &r)
{
    auto *m = dynamic_cast<MATRIX_RESOURCE *>(r.get());
    if (!m)
        return L"<no matrix>";
    std::wstring t = m->oid + L"|" + m->name + L"|" + m->model + L"|" + m->ctrlstring + L"|" +
                     std::to_wstring(m->output) + L"|" + std::to_wstring(m->inportcount) + L"|" +
                     std::to_wstring(m->outportcount);
    for (const auto &[k, v] : m->extra)
        t += L"|" + k + L"=" + v;
    for (const auto &p : m->inport)
        t += L"|in" + std::to_wstring(p.logicno) + L":" + std::to_wstring(p.support.empty() ? -1 : *p.support.begin()) +
             L":" + p.code + L":" + p.desc;
    for (const auto &p : m->outport)
        t += L"|out" + std::to_wstring(p.logicno) + L":" + p.code + L":" + p.desc;
    return t;
}

} // namespace

class CommonTipE2E : public ::testing::Test, protected ConnectWatch {
protected:
    void SetUp() override
    {
        uitest::App();
        watch = std::make_unique<sheettest::BoxWatcher>(); // after the application: it runs a timer
        std::signal(SIGPIPE, SIG_IGN);
        InitTVKExplorerHelper();
        ASSERT_TRUE(master.Start("")) << (master.service ? master.service->Output() : "");
        ResetConnectStatus();
        InitConnection(&ConnectWatch::OnConnect, 0);
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(
                      Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)),
                  0u);
        ASSERT_TRUE(WaitConnectCallback(20000));
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), Master(0));
        ASSERT_TRUE(watcher.Connect(master.port + 1));
        ASSERT_EQ(*watcher.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
    }
    void TearDown() override
    {
        for (const auto &t : watch->texts)
            std::printf("message box: %s\n", e2e::Narrow(t).c_str());
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        UnitConnection();
        // The local store forgets this master's records: a later test (this
        // one again, too) adding a device of the same address meets no
        // conflict with a record of a master that is gone.
        UninitTVKExplorerHelper();
    }
    bool PushNaming(const std::wstring &id, int ms)
    {
        const std::string narrow = e2e::Narrow(id);
        for (const auto &r : watcher.ReadUntil(0, ms))
            if (r.xml.find(narrow) != std::string::npos)
                return true;
        return false;
    }
    std::shared_ptr<TVK_RESOURCE> Stored(int type, const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        FindLocalResourceDetailByID(type, id, r);
        return r;
    }
    std::wstring IdOf(int type, const std::wstring &name)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        return FindLocalResourceByName(type, name, r) && r ? r->oid : std::wstring();
    }

    MasterProcess master;
    qsvtest::MessageClient watcher;
    // Every message box is answered (and listed when the test ends).
    std::unique_ptr<sheettest::BoxWatcher> watch;
    std::vector<std::wstring> &Boxes() { return watch->texts; }
};

TEST_F(CommonTipE2E, AMatrixIsAddedModifiedViewedAndCancelled)
{
    std::vector<std::string> pages;
    std::wstring nextOnLast;
    const bool shown = WithSheet([] { AddTVKResource(RT_MATRIX, 0); }, [&](QDialog *s) {
        pages.push_back(PageName(s));
        sheettest::Find<QLineEdit>(s, "name")->setText(QStringLiteral("M1"));
        auto *signal = sheettest::Find<QComboBox>(s, "signalType");
        signal->setCurrentIndex(signal->findData(7));
        auto *model = sheettest::Find<QComboBox>(s, "model");
        // The master's first matrix model, described by the "common" description.
        EXPECT_GE(model->currentIndex(), 0);
        EXPECT_NE(Value(s, L"Outputs"), L"<none>"); // shown at once
        Grid(s)->SetValue({{L"Inputs", L"4"}, {L"Outputs", L"2"}, {L"M.SerialPort", L"3"}, {L"M.BauRate", L"9600,n,8,1"}});
        Click(s, "next");
        pages.push_back(PageName(s));
        auto *list = sheettest::Find<CSUIListCtrl>(CurrentPage(s), "channels");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetItemCount(), 4);
        for (int r = 0; r < list->GetItemCount(); ++r) {
            EXPECT_EQ(list->GetItemText(r, 1), std::to_wstring(r + 1));
            EXPECT_EQ(list->GetItemText(r, 2), L"HDMI");
        }
        sheettest::ClickCell(list, 1, 0);
        sheettest::ClickCell(list, 2, 0, Qt::ControlModifier);
        sheettest::ClickCell(list, 3, 0, Qt::ControlModifier);
        CSUIInplaceItem *editor = sheettest::OpenEditor(list, 1, 1);
        ASSERT_NE(editor, nullptr);
        qobject_cast<QLineEdit *>(editor->GetInplaceWnd())->setText(QStringLiteral("10"));
        list->EndEditItem(true, true);
        EXPECT_EQ(list->GetItemText(1, 1), L"10");
        EXPECT_EQ(list->GetItemText(2, 1), L"11");
        EXPECT_EQ(list->GetItemText(3, 1), L"12");
        Click(s, "next");
        pages.push_back(PageName(s));
        nextOnLast = sheettest::Find<QPushButton>(s, "next")->text().toStdWString();
        Click(s, "next"); // Finish
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(pages, (std::vector<std::string>{"BasicDevResPage", "DevInputPage", "DevOutputPage"}));
    EXPECT_EQ(nextOnLast, L"Finish");
    std::wstring id;
    ASSERT_TRUE(SpinUntil([&] { return !(id = IdOf(RT_MATRIX, L"M1")).empty(); }));
    EXPECT_TRUE(PushNaming(id, 3000));
    auto stored = std::dynamic_pointer_cast<MATRIX_RESOURCE>(Stored(RT_MATRIX, id));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->inportcount, 4u);
    EXPECT_EQ(stored->outportcount, 2u);
    ASSERT_EQ(stored->inport.size(), 4u);
    EXPECT_EQ(stored->inport[1].logicno, 10u);
    EXPECT_EQ(stored->inport[3].logicno, 12u);
    EXPECT_EQ(stored->outport.size(), 2u);
    EXPECT_FALSE(stored->ctrlstring.empty());

    // Modify: a new name is sent.
    ASSERT_TRUE(WithSheet([&] { ModifyTVKResource(RT_MATRIX, id); }, [&](QDialog *s) {
        sheettest::Find<QLineEdit>(s, "name")->setText(QStringLiteral("M2"));
        Click(s, "next");
        Click(s, "next");
        Click(s, "next");
    }));
    ASSERT_TRUE(SpinUntil([&] {
        auto r = Stored(RT_MATRIX, id);
        return r && r->name == L"M2";
    }));

    // Cancel after edits: nothing sent, the store unchanged.
    const std::wstring before = Fields(Stored(RT_MATRIX, id));
    ASSERT_TRUE(WithSheet([&] { ModifyTVKResource(RT_MATRIX, id); }, [&](QDialog *s) {
        sheettest::Find<QLineEdit>(s, "name")->setText(QStringLiteral("Changed"));
        Click(s, "next");
        Click(s, "cancel");
    }));
    QTest::qWait(300);
    EXPECT_EQ(Fields(Stored(RT_MATRIX, id)), before);

    // View: read-only from the first display, Finish sends nothing, the
    // store's record is the same field by field.
    ASSERT_TRUE(WithSheet([&] { ViewTVKResource(RT_MATRIX, id); }, [&](QDialog *s) {
        EXPECT_FALSE(sheettest::Find<QLineEdit>(s, "name")->isEnabled());
        EXPECT_FALSE(sheettest::Find<QComboBox>(s, "model")->isEnabled());
        CMFCPropertyGridProperty *row = Grid(s)->FindRow(L"Inputs");
        EXPECT_TRUE(row && !Grid(s)->EditItem(row));
        Click(s, "next");
        Click(s, "next");
        Click(s, "next");
    }));
    QTest::qWait(300);
    EXPECT_EQ(Fields(Stored(RT_MATRIX, id)), before);
}

TEST_F(CommonTipE2E, ASignalIsAddedFromItsOnlyPage)
{
    ASSERT_TRUE(WithSheet([] { AddTVKResource(RT_SIGNAL, 0); }, [&](QDialog *s) {
        EXPECT_EQ(PageName(s), "BasicDevResPage");
        sheettest::Find<QLineEdit>(s, "name")->setText(QStringLiteral("Camera 1"));
        auto *signal = sheettest::Find<QComboBox>(s, "signalType");
        signal->setCurrentIndex(signal->findData(5));
        Click(s, "next");
    }));
    std::wstring id;
    ASSERT_TRUE(SpinUntil([&] { return !(id = IdOf(RT_SIGNAL, L"Camera 1")).empty(); }));
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Stored(RT_SIGNAL, id));
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->output, 5);
}

TEST_F(CommonTipE2E, ADecoderStoresOneGridPerOutput)
{
    ASSERT_TRUE(WithSheet([] { AddTVKResource(RT_NDECOLLATOR, 0); }, [&](QDialog *s) {
        sheettest::Find<QLineEdit>(s, "name")->setText(QStringLiteral("Dec1"));
        Grid(s)->SetValue({{L"Inputs", L"12"}, {L"Outputs", L"2"}});
        Click(s, "next");
        Click(s, "next");
        Click(s, "next");
        ASSERT_EQ(PageName(s), "NDecoWinSizePage");
        QWidget *page = CurrentPage(s);
        auto *tabs = sheettest::Find<QTabBar>(page, "outputTabs");
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("output 1"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("output 2"));
        sheettest::Find<QLineEdit>(page, "rows")->setText(QStringLiteral("3"));
        sheettest::Find<QLineEdit>(page, "columns")->setText(QStringLiteral("4"));
        sheettest::Find<QPushButton>(page, "build")->click();
        // 4 x 4 is refused with the two texts and the three numbers.
        watch->texts.clear();
        sheettest::Find<QLineEdit>(page, "rows")->setText(QStringLiteral("4"));
        sheettest::Find<QPushButton>(page, "build")->click();
        EXPECT_TRUE(SpinUntil([&] { return !watch->texts.empty(); }));
        EXPECT_TRUE(watch->Saw(L"4 rows x 4 columns, inputs: 12"));
        Click(s, "next");
    }));
    std::wstring id;
    ASSERT_TRUE(SpinUntil([&] { return !(id = IdOf(RT_NDECOLLATOR, L"Dec1")).empty(); }));
    auto dec = std::dynamic_pointer_cast<NDECOLLATOR_RESOURCE>(Stored(RT_NDECOLLATOR, id));
    ASSERT_NE(dec, nullptr);
    ASSERT_EQ(dec->decollator.size(), 2u);
    EXPECT_EQ(dec->decollator.front().row, 3u);
    EXPECT_EQ(dec->decollator.front().column, 4u);
    EXPECT_EQ(dec->decollator.back().row, 0u);
    EXPECT_EQ(dec->decollator.back().column, 0u);
}

TEST_F(CommonTipE2E, AnIdTheStoreDoesNotHoldOpensNoSheet)
{
    for (bool view : {true, false}) {
        watch->texts.clear();
        if (view)
            ViewTVKResource(RT_MATRIX, L"RT_MATRIX.no-such-id");
        else
            ModifyTVKResource(RT_MATRIX, L"RT_MATRIX.no-such-id");
        ASSERT_EQ(watch->texts.size(), 1u);
        if (view)
            EXPECT_EQ(watch->texts[0], L"Get resouce info. failed!");
        else
            EXPECT_EQ(watch->texts[0], L"The resource could not be read from the local store.");
    }
}
