// The system options dialog and its page registry with pages of the test's
// own that record every call: tabs in page order, edits to the selected
// tab's page, OK stopping at a refusing page (its message the only one),
// Cancel resetting, pages removed from a worker while the dialog is open;
// the caption and server tabs on the client library's fake master.
#include "CaptionRequests.h"
#include "CoreOnFakeMaster.h"
#include "ExplorerTestSupport.h"

#include "options/OptionPages.h"
#include "options/SystemOptDlg.h"

#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/XmlGridRows.h>

#include <gtest/gtest.h>

#include <tuple>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using explorer::CSysOptPageManager;
using explorer::OptionValues;

// A page that answers from a map and records its calls.
class RecordingPage : public ISysOptTabBasePage {
public:
    RecordingPage() = default;
    RecordingPage(std::wstring title, std::wstring xml) : title(std::move(title)), xml(std::move(xml)) {}
    virtual ~RecordingPage() = default;

    void Reset() override { calls.push_back(L"Reset"); }
    std::int32_t Apply() override
    {
        calls.push_back(L"Apply");
        atApply = handed;
        if (!refuseText.empty()) {
            CSUIMsgBox(refuseText.c_str());
            return 0;
        }
        return 1;
    }
    std::int32_t SetValue(const wchar_t *key, const wchar_t *value) override
    {
        calls.push_back(std::wstring(L"SetValue ") + key + L"=" + value);
        handed[key] = value;
        return 1;
    }
    std::wstring &GetValue(std::wstring &out, const wchar_t *key) override
    {
        calls.push_back(std::wstring(L"GetValue ") + key);
        return out = related.count(key) ? related[key] : L"";
    }
    std::wstring &GetTitle(std::wstring &out) override { return out = title; }
    std::wstring &GetXmlUI(std::wstring &out) override { return out = xml; }

    // Calls other than the tab's filling (title and description).
    std::vector<std::wstring> Later() const { return calls; }

    std::wstring title, xml, refuseText;
    std::vector<std::wstring> calls;
    OptionValues handed, atApply, related;
};

std::wstring Doc(const std::wstring &items) { return L"<xml_ui version=\"1\"><param>" + items + L"</param></xml_ui>"; }

const std::wstring kTwoItems = Doc(L"<item oid=\"a\" name=\"A\" value=\"1\"><relateditems><item>b</item></relateditems>"
                                   L"</item><item oid=\"b\" name=\"B\" value=\"2\"/>");

// Counts the message boxes that show up and answers each with OK.
class BoxCounter : public QObject {
public:
    BoxCounter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<CMsgBoxDlg *>(w);
                    box && box->isVisible() && !box->property("plexaTestAnswered").toBool()) {
                    // One answer per box: it may still show at the next tick.
                    box->setProperty("plexaTestAnswered", true);
                    texts.push_back(QString::fromStdWString(box->ShownText()));
                    box->Button(CMsgBoxDlg::kOk)->click();
                }
        });
        m_timer.start();
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
};

class SystemOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        explorertest::App();
        CSysOptPageManager::GetInstance().ClearForTest();
    }
    void TearDown() override
    {
        if (CSystemOptDlg *open = CSysOptPageManager::GetInstance().OpenDialog())
            open->reject();
        EXPECT_TRUE(Closed());
        CSysOptPageManager::GetInstance().ClearForTest();
    }
    static CSystemOptDlg *Open()
    {
        CSystemOptDlg *dlg = CSysOptPageManager::GetInstance().ShowOptionsDialog();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
        return dlg;
    }
    static std::vector<std::wstring> TabTexts(CSystemOptDlg *dlg)
    {
        std::vector<std::wstring> texts;
        for (int i = 0; i < dlg->Tabs()->GetNumberTabs(); ++i)
            texts.push_back(dlg->Tabs()->GetTabText(dlg->Tabs()->GetTabHandleByIndex(i)).toStdWString());
        return texts;
    }
    static void Select(CSystemOptDlg *dlg, int index) { dlg->Tabs()->SelectTab(dlg->Tabs()->GetTabHandleByIndex(index)); }
    static int SelectedIndex(CSystemOptDlg *dlg) { return dlg->Tabs()->GetTabIndexByHandle(dlg->Tabs()->GetSelectedTab()); }
    // Commits a typed text into an edit row, as the operator does.
    static void Type(COptXmlPage *grid, const std::wstring &oid, const std::wstring &text)
    {
        auto *row = dynamic_cast<CEditProperty *>(grid->FindRow(oid));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(grid->EditItem(row));
        row->Editor()->SetFieldText(text);
        ASSERT_TRUE(grid->EndEditItem());
    }
    static bool Closed() { return QTest::qWaitFor([] { return !CSysOptPageManager::GetInstance().OpenDialog(); }, 5000); }
};

} // namespace

TEST_F(SystemOptions, NoPageShowsAnEmptyTabControlAndOkEndsAtOnce)
{
    CSystemOptDlg *dlg = Open();
    EXPECT_EQ(dlg->Tabs()->GetNumberTabs(), 0);
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(Closed());
}

TEST_F(SystemOptions, RegistryKeepsOnePageOnceInIdentityOrder)
{
    // Registered in reverse address order: the tabs follow the addresses.
    auto pages = std::make_unique<RecordingPage[]>(3);
    RecordingPage *p = pages.get();
    for (int i = 0; i < 3; ++i) {
        p[i].title = L"P" + std::to_wstring(i);
        p[i].xml = kTwoItems;
    }
    CSysOptPageManager &m = CSysOptPageManager::GetInstance();
    m.AddPage(&p[2]);
    m.AddPage(&p[0]);
    m.AddPage(&p[1]);
    m.AddPage(&p[0]); // twice: once
    m.AddPage(nullptr);
    RecordingPage never(L"never", kTwoItems);
    m.RemovePage(&never); // never added: nothing
    m.RemovePage(nullptr);
    const std::vector<std::wstring> expected{L"P0", L"P1", L"P2"};
    for (int run = 0; run < 2; ++run) {
        CSystemOptDlg *dlg = Open();
        EXPECT_EQ(TabTexts(dlg), expected) << "run " << run;
        dlg->reject();
        ASSERT_TRUE(Closed());
    }
}

TEST_F(SystemOptions, TabTextsComeFromThePages)
{
    RecordingPage untitled(L"", kTwoItems);
    CSysOptPageManager::GetInstance().AddPage(&untitled);
    CSystemOptDlg *dlg = Open();
    EXPECT_EQ(TabTexts(dlg), std::vector<std::wstring>{L""});
    dlg->reject();
    ASSERT_TRUE(Closed());
    COptXmlPage orphan(nullptr, nullptr);
    EXPECT_EQ(orphan.TabTitle(), L"Unknown Tab");
}

// The demo's five pages: the row of equally wide tabs is wider than the
// dialog's usual width, so the dialog grows and no title is cut.
TEST_F(SystemOptions, ManyTabsWidenTheDialogRatherThanCutTheirTitles)
{
    std::vector<std::unique_ptr<RecordingPage>> pages;
    for (const wchar_t *title : {L"Server", L"Default window caption", L"Mode hot keys", L"Plan hot keys", L"Wall view"}) {
        pages.push_back(std::make_unique<RecordingPage>(title, kTwoItems));
        CSysOptPageManager::GetInstance().AddPage(pages.back().get());
    }
    CSystemOptDlg *dlg = Open();
    CSysOptTabCtrl *tabs = dlg->Tabs();
    ASSERT_EQ(tabs->GetNumberTabs(), 5);
    const QFontMetrics metrics(tabs->GetFontSelect() ? *tabs->GetFontSelect() : tabs->font());
    const ui::CRect pad = tabs->GetTabPadding();
    for (int i = 0; i < 5; ++i) {
        const CSUITabCtrl::HTAB tab = tabs->GetTabHandleByIndex(i);
        const int inner = tabs->GetTabRect(tab).Width() - pad.left - pad.right;
        EXPECT_GE(inner, metrics.horizontalAdvance(tabs->GetTabText(tab))) << "tab " << i << " cuts its title";
        EXPECT_LE(tabs->GetTabRect(tab).right, tabs->width()) << "tab " << i << " lies beyond the row";
    }
    dlg->reject();
    ASSERT_TRUE(Closed());
    for (auto &page : pages)
        CSysOptPageManager::GetInstance().RemovePage(page.get());
}

TEST_F(SystemOptions, EveryTabIsWideEnoughForTheLongestTitle)
{
    RecordingPage shortTitle(L"Server", kTwoItems);
    RecordingPage longTitle(L"Default window caption of every wall", kTwoItems);
    CSysOptPageManager::GetInstance().AddPage(&shortTitle);
    CSysOptPageManager::GetInstance().AddPage(&longTitle);
    CSystemOptDlg *dlg = Open();
    CSysOptTabCtrl *tabs = dlg->Tabs();
    ASSERT_EQ(tabs->GetNumberTabs(), 2);
    const QFontMetrics metrics(tabs->GetFontSelect() ? *tabs->GetFontSelect() : tabs->font());
    const ui::CRect pad = tabs->GetTabPadding();
    int widths[2] = {};
    for (int i = 0; i < 2; ++i) {
        const CSUITabCtrl::HTAB tab = tabs->GetTabHandleByIndex(i);
        const int inner = tabs->GetTabRect(tab).Width() - pad.left - pad.right;
        widths[i] = tabs->GetTabRect(tab).Width();
        EXPECT_GE(inner, metrics.horizontalAdvance(tabs->GetTabText(tab))) << "tab " << i << " cuts its title";
    }
    EXPECT_EQ(widths[0], widths[1]) << "the tabs keep one width";
    dlg->reject();
    ASSERT_TRUE(Closed());

    // Short titles keep the usual width.
    CSysOptPageManager::GetInstance().RemovePage(&longTitle);
    dlg = Open();
    EXPECT_EQ(dlg->Tabs()->GetTabRect(dlg->Tabs()->GetTabHandleByIndex(0)).Width(), 110);
    dlg->reject();
    ASSERT_TRUE(Closed());
}

TEST_F(SystemOptions, AnEditReachesOnlyTheSelectedTabsPage)
{
    auto pages = std::make_unique<RecordingPage[]>(2);
    for (int i = 0; i < 2; ++i) {
        pages[i].title = L"P" + std::to_wstring(i);
        pages[i].xml = kTwoItems;
        pages[i].related[L"b"] = L"20";
        CSysOptPageManager::GetInstance().AddPage(&pages[i]);
    }
    CSystemOptDlg *dlg = Open();
    const std::vector<COptXmlPage *> grids = dlg->Grids();
    ASSERT_EQ(grids.size(), 2u);
    Select(dlg, 1);
    ASSERT_NO_FATAL_FAILURE(Type(grids[1], L"a", L"7"));
    EXPECT_TRUE(pages[0].calls.empty());
    // The edit, then the related item asked and shown.
    EXPECT_EQ(pages[1].calls, (std::vector<std::wstring>{L"SetValue a=7", L"GetValue b"}));
    std::wstring b;
    grids[1]->GetData(L"b", b);
    EXPECT_EQ(b, L"20");
    dlg->reject();
    ASSERT_TRUE(Closed());
}

TEST_F(SystemOptions, OkStopsAtARefusingPageWhichShowsTheOnlyMessage)
{
    auto pages = std::make_unique<RecordingPage[]>(3);
    for (int i = 0; i < 3; ++i) {
        pages[i].title = L"P" + std::to_wstring(i);
        pages[i].xml = kTwoItems;
        CSysOptPageManager::GetInstance().AddPage(&pages[i]);
    }
    pages[1].refuseText = L"second refuses";
    CSystemOptDlg *dlg = Open();
    Select(dlg, 2);
    {
        BoxCounter boxes;
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        QTest::qWait(0);
        EXPECT_EQ(boxes.texts, std::vector<QString>{QStringLiteral("second refuses")});
    }
    EXPECT_EQ(CSysOptPageManager::GetInstance().OpenDialog(), dlg) << "the dialog stays open";
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(SelectedIndex(dlg), 1);
    auto applies = [&](int i) { return std::count(pages[i].calls.begin(), pages[i].calls.end(), L"Apply"); };
    EXPECT_EQ(applies(0), 1);
    EXPECT_EQ(applies(1), 1);
    EXPECT_EQ(applies(2), 0);
    // Every value of the grid reached the page before its Apply.
    EXPECT_EQ(pages[0].atApply, (OptionValues{{L"a", L"1"}, {L"b", L"2"}}));
    EXPECT_EQ(pages[1].atApply, (OptionValues{{L"a", L"1"}, {L"b", L"2"}}));

    // Corrected: OK applies all again from the first.
    pages[1].refuseText.clear();
    BoxCounter none;
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
    EXPECT_TRUE(none.texts.empty());
    EXPECT_EQ(applies(0), 2);
    EXPECT_EQ(applies(1), 2);
    EXPECT_EQ(applies(2), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::count(pages[i].calls.begin(), pages[i].calls.end(), L"Reset"), 0);
}

TEST_F(SystemOptions, CancelResetsEveryPageAndDoesNothingElse)
{
    auto pages = std::make_unique<RecordingPage[]>(2);
    for (int i = 0; i < 2; ++i) {
        pages[i].xml = kTwoItems;
        CSysOptPageManager::GetInstance().AddPage(&pages[i]);
    }
    struct Way {
        const char *what;
        std::function<void(CSystemOptDlg *)> close;
    } ways[] = {
        {"Cancel", [](CSystemOptDlg *d) { QTest::mouseClick(d->CancelButton(), Qt::LeftButton); }},
        {"Escape", [](CSystemOptDlg *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"caption close", [](CSystemOptDlg *d) { d->close(); }},
    };
    for (const Way &way : ways) {
        for (int i = 0; i < 2; ++i)
            pages[i].calls.clear();
        CSystemOptDlg *dlg = Open();
        way.close(dlg);
        ASSERT_TRUE(Closed()) << way.what;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(pages[i].calls, std::vector<std::wstring>{L"Reset"}) << way.what << " page " << i;
    }
}

TEST_F(SystemOptions, APageRemovedFromAWorkerWhileOpenLosesItsTabAtOnce)
{
    auto kept = std::make_unique<RecordingPage>(L"kept", kTwoItems);
    auto *going = new RecordingPage(L"going", kTwoItems);
    CSysOptPageManager::GetInstance().AddPage(kept.get());
    CSysOptPageManager::GetInstance().AddPage(going);
    CSystemOptDlg *dlg = Open();
    ASSERT_EQ(dlg->Tabs()->GetNumberTabs(), 2);
    std::atomic<bool> returned{false};
    std::atomic<bool> shownAfterReturn{true};
    const ISysOptTabBasePage *goingAddress = going;
    std::thread worker([&] {
        CSysOptPageManager::GetInstance().RemovePage(going);
        // Seen on the worker: the tab went before the removal returned.
        shownAfterReturn = CSysOptPageManager::GetInstance().IsShown(goingAddress);
        // The plug-in deletes its page as soon as the event returns, before
        // the dialog's thread has run again (the sanitizer build sees any
        // later use).
        delete going;
        returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
    worker.join();
    EXPECT_FALSE(shownAfterReturn) << "the tab outlived the removal's return";
    EXPECT_EQ(TabTexts(dlg), std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(dlg->GridOf(goingAddress), nullptr);
    // The dialog keeps painting and handling input with the page gone.
    dlg->repaint();
    QCoreApplication::processEvents();
    // OK and Cancel reach only the page that stayed.
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(std::count(kept->calls.begin(), kept->calls.end(), L"Apply"), 1);
}

TEST_F(SystemOptions, APageAddedWhileOpenShowsAtTheNextOpening)
{
    RecordingPage first(L"first", kTwoItems), later(L"later", kTwoItems);
    CSysOptPageManager::GetInstance().AddPage(&first);
    CSystemOptDlg *dlg = Open();
    CSysOptPageManager::GetInstance().AddPage(&later);
    EXPECT_EQ(TabTexts(dlg), std::vector<std::wstring>{L"first"});
    // A second command brings the same dialog to the front.
    EXPECT_EQ(CSysOptPageManager::GetInstance().ShowOptionsDialog(), dlg);
    dlg->reject();
    ASSERT_TRUE(Closed());
    dlg = Open();
    EXPECT_EQ(TabTexts(dlg).size(), 2u);
    dlg->reject();
    ASSERT_TRUE(Closed());
}

TEST_F(SystemOptions, CaptionDescriptionAndRecord)
{
    std::list<SUPPORTED_MODEL> models;
    for (const wchar_t *name : {L"Cam10", L"Cam9", L"a@b", L"$hidden", L"Cam9", L"Q\"<x>"}) {
        SUPPORTED_MODEL m;
        m.model = name;
        models.push_back(m);
    }
    const std::vector<std::wstring> names = explorer::CaptionSignalModels(models);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Cam9", L"Cam10", L"Q\"<x>"}));
    const std::vector<std::wstring> outputs = explorer::CaptionSignalOutputs();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), L"UNKNOWN"), 0);
    EXPECT_EQ(outputs.front(), L"VIDEO");
    EXPECT_EQ(outputs.back(), L"MIX");

    // The description as the grid reads it: eleven rows, the odd model one choice.
    CXMLPropertyGridCtrl grid;
    const std::wstring description = explorer::CaptionDescription(outputs, names);
    EXPECT_NE(description.find(L"oid=\"Q&quot;&lt;x>\" name=\"Q&quot;&lt;x>\""), std::wstring::npos);
    std::wstring xml = description;
    ASSERT_EQ(grid.UpdateXML(xml), 1);
    OptionValues values;
    grid.GetData(values);
    EXPECT_EQ(values.size(), 11u);
    EXPECT_EQ(values[L"OffsetX"], L"32");
    EXPECT_EQ(values[L"SignalOutput"], L"IPVIDEO");
    // The rows and their help read words, the values stored stay as before.
    for (const auto &[oid, shown, stored] :
         {std::tuple{L"enable default osd", L"No", L"false"}, std::tuple{L"Transparent", L"Yes", L"true"},
          std::tuple{L"FontHeight", L"32 pixels", L"32Pixel"}}) {
        SCOPED_TRACE(oid);
        CMFCPropertyGridProperty *row = grid.FindRow(oid);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->FormatProperty(), shown);
        const std::wstring &help = row->GetDescription();
        EXPECT_NE(help.find(std::wstring(L"Default: ") + shown), std::wstring::npos) << help;
        for (const wchar_t *raw : {L"FALSE", L"TRUE", L"Pixel"})
            EXPECT_EQ(help.find(raw), std::wstring::npos) << help;
        EXPECT_EQ(values[oid], stored);
    }

    // The record: ascending names, read back by the reader (first one wins).
    const std::wstring record = explorer::WriteCaptionRecord({{L"b", L"2"}, {L"a", L"<&\""}});
    EXPECT_EQ(record.rfind(L"<VResource version=\"1\"><param><item name=\"a\"", 0), 0u);
    OptionValues back;
    ASSERT_TRUE(explorer::ReadCaptionRecord(record, back));
    EXPECT_EQ(back, (OptionValues{{L"a", L"<&\""}, {L"b", L"2"}}));
    OptionValues twice;
    ASSERT_TRUE(explorer::ReadCaptionRecord(
        L"<VResource><param><item name=\"x\" value=\"1\"/><item name=\"x\" value=\"2\"/></param></VResource>", twice));
    EXPECT_EQ(twice, (OptionValues{{L"x", L"1"}}));
    OptionValues broken{{L"kept", L"1"}};
    EXPECT_FALSE(explorer::ReadCaptionRecord(L"<VResource><param", broken));
    EXPECT_EQ(broken, (OptionValues{{L"kept", L"1"}}));
}

namespace {

// The caption tab filled from the client library's fake master: its signal
// models and the stored record are the master's texts, so a model name with
// a quote or "<" must reach the tab and the stored record as it is.
class CaptionOnFakeMaster : public CoreOnFakeMaster {
protected:
    static constexpr wchar_t kOdd[] = L"Q\"<x>";

    void SetUp() override
    {
        explorertest::App();
        ASSERT_NO_FATAL_FAILURE(CoreOnFakeMaster::SetUp());
        CSysOptPageManager::GetInstance().ClearForTest();
        master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
            switch (r.header.code) {
            case 0x2001: // the signal models, the odd one among them
                return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\"><list>"
                                      L"<item><model>Cam10</model></item>"
                                      L"<item><model>Q&quot;&lt;x&gt;</model></item>"
                                      L"<item><model>Cam9</model></item>"
                                      L"</list></item></record>");
            case 0x9004: // the stored record ticks the odd model
                return fake::Reply(0, L"<record><item oid=\"#OSD\"><data><VResource version=\"1\"><param>"
                                      L"<item name=\"SignalModel\" value=\"Q&quot;&lt;x&gt;\"/>"
                                      L"<item name=\"OffsetX\" value=\"40\"/>"
                                      L"</param></VResource></data></item></record>");
            default: return fake::Reply(0);
            }
        });
    }
    void TearDown() override
    {
        if (CSystemOptDlg *open = CSysOptPageManager::GetInstance().OpenDialog())
            open->reject();
        EXPECT_TRUE(QTest::qWaitFor([] { return !CSysOptPageManager::GetInstance().OpenDialog(); }, 5000));
        CSysOptPageManager::GetInstance().ClearForTest();
        CoreOnFakeMaster::TearDown();
    }
};

} // namespace

TEST_F(CaptionOnFakeMaster, AModelNameWithAQuoteOrALessThanIsShownAsItIs)
{
    CSysOptPageManager::GetInstance().AddPage(&explorer::CaptionOptionPage());
    CSystemOptDlg *dlg = CSysOptPageManager::GetInstance().ShowOptionsDialog();
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return !dlg->IsLoading(); }, 15000));
    ASSERT_EQ(dlg->Grids().size(), 1u);
    COptXmlPage *grid = dlg->Grids().front();

    // The choices are the master's names in natural order, the odd one whole.
    CMFCPropertyGridProperty *models = grid->FindRow(L"SignalModel");
    ASSERT_NE(models, nullptr);
    std::vector<std::wstring> choices;
    for (int i = 0; i < models->GetOptionCount(); ++i)
        choices.push_back(models->GetOption(i));
    EXPECT_EQ(choices, (std::vector<std::wstring>{L"Cam9", L"Cam10", kOdd}));
    // The name adds no row and takes none away: the eleven settings, the
    // stored choice shown as it is.
    OptionValues shown;
    grid->GetData(shown);
    EXPECT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown[L"SignalModel"], kOdd);
    EXPECT_EQ(shown[L"OffsetX"], L"40");
    EXPECT_EQ(shown[L"SignalOutput"], L"IPVIDEO");

    // OK stores the name as it is, read back from the request as XML.
    const std::size_t before = master->Requests().size();
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !CSysOptPageManager::GetInstance().OpenDialog(); }, 10000));
    std::vector<fake::Received> saves;
    for (const fake::Received &r : master->Requests())
        if (r.header.code == 0x9003)
            saves.push_back(r);
    ASSERT_EQ(saves.size(), 1u) << master->Requests().size() - before << " requests after OK";
    const OptionValues saved = explorertest::SavedCaptionRecord(saves.front());
    EXPECT_EQ(saved.size(), 12u) << "the eleven settings and Global";
    EXPECT_EQ(saved.count(L"SignalModel") ? saved.at(L"SignalModel") : L"<none>", kOdd);
    EXPECT_EQ(saved.count(L"Global") ? saved.at(L"Global") : L"<none>", L"true");
}

namespace {

// The server tab on the client library's fake master, which holds the
// answer to one request code until the test lets it go: the dialog's thread
// must go on painting and running queued calls while that request waits.
class ServerOnFakeMaster : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        explorertest::App();
        ASSERT_NO_FATAL_FAILURE(CoreOnFakeMaster::SetUp());
        CSysOptPageManager::GetInstance().ClearForTest();
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            {
                std::unique_lock<std::mutex> g(gateLock);
                if (r.header.code == heldCode && held) {
                    waiting = true;
                    gateOpened.wait_for(g, std::chrono::seconds(20), [this] { return !held; });
                    waiting = false;
                }
            }
            switch (r.header.code) {
            case 0x9006: // the description: one option
                return fake::Reply(0, L"<record><xml_ui version=\"1\"><param>"
                                      L"<item oid=\"MaxWarnCount\" name=\"MaxWarnCount\" type=\"int\" value=\"\" "
                                      L"ui=\"edit\"/></param></xml_ui></record>");
            case 0x9001: { // its value as the master holds it
                std::lock_guard<std::mutex> g(gateLock);
                return fake::Reply(0, L"<record><item oid=\"MaxWarnCount\" value=\"" + stored + L"\"/></record>");
            }
            case 0x9002: { // set: the value is kept
                pugi::xml_document doc;
                const std::string body = pugi::as_utf8(r.body);
                if (doc.load_buffer(body.data(), body.size()))
                    if (pugi::xml_node item = doc.document_element().child("record").child("item")) {
                        std::lock_guard<std::mutex> g(gateLock);
                        stored = pugi::as_wide(item.attribute("value").value());
                    }
                return fake::Reply(0);
            }
            default: return fake::Reply(0);
            }
        });
    }
    void TearDown() override
    {
        Release();
        if (CSystemOptDlg *open = CSysOptPageManager::GetInstance().OpenDialog())
            open->reject();
        EXPECT_TRUE(QTest::qWaitFor([] { return !CSysOptPageManager::GetInstance().OpenDialog(); }, 5000));
        CSysOptPageManager::GetInstance().ClearForTest();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
        CoreOnFakeMaster::TearDown();
    }
    void Hold(std::uint32_t code)
    {
        std::lock_guard<std::mutex> g(gateLock);
        heldCode = code;
        held = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(gateLock);
            held = false;
        }
        gateOpened.notify_all();
    }
    bool Waiting()
    {
        std::lock_guard<std::mutex> g(gateLock);
        return waiting;
    }
    // While the held request waits on the master: the dialog paints and a
    // queued call runs on its thread, and the tab shows that it waits.
    void ExpectAliveWhileHeld(CSystemOptDlg *dlg, COptXmlPage *grid)
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return Waiting(); }, 10000)) << "the request never reached the master";
        PaintCounter paints(dlg);
        bool queuedRan = false;
        QMetaObject::invokeMethod(dlg, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        dlg->update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return queuedRan && paints.count > 0; }, 2000));
        EXPECT_TRUE(Waiting()) << "the request was answered before the dialog ran again";
        EXPECT_TRUE(dlg->IsLoading());
        EXPECT_FALSE(grid->isEnabled());
        auto *note = grid->findChild<QLabel *>(QStringLiteral("OptPageWaiting"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
    }
    static std::wstring Shown(COptXmlPage *grid, const std::wstring &oid)
    {
        std::wstring value;
        grid->GetData(oid, value);
        return value;
    }
    static bool ErrorShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w) && w->isVisible())
                return true;
        return false;
    }

    struct PaintCounter : QObject {
        explicit PaintCounter(QWidget *w) : watched(w) { w->installEventFilter(this); }
        ~PaintCounter() override
        {
            if (watched)
                watched->removeEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++count;
            return false;
        }
        QPointer<QWidget> watched;
        int count = 0;
    };

    std::mutex gateLock;
    std::condition_variable gateOpened;
    std::uint32_t heldCode = 0;
    bool held = false, waiting = false;
    std::wstring stored = L"1000";
};

} // namespace

TEST_F(ServerOnFakeMaster, TheDialogKeepsPaintingWhileARequestWaits)
{
    CSysOptPageManager::GetInstance().AddPage(&explorer::ServerOptionPage());

    // The tab's filling: the description held.
    Hold(0x9006);
    CSystemOptDlg *dlg = CSysOptPageManager::GetInstance().ShowOptionsDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    ASSERT_EQ(dlg->Grids().size(), 1u);
    COptXmlPage *grid = dlg->Grids().front();
    QSignalSpy settled(grid, &COptXmlPage::Settled);
    ASSERT_NO_FATAL_FAILURE(ExpectAliveWhileHeld(dlg, grid));
    Release();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(dlg->IsLoading());
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_EQ(Shown(grid, L"MaxWarnCount"), L"1000") << "the late answer reached the tab";

    // An edit: the master's set held.
    Hold(0x9002);
    auto *row = dynamic_cast<CEditProperty *>(grid->FindRow(L"MaxWarnCount"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(grid->EditItem(row));
    row->Editor()->SetFieldText(L"1500");
    ASSERT_TRUE(grid->EndEditItem());
    ASSERT_NO_FATAL_FAILURE(ExpectAliveWhileHeld(dlg, grid));
    Release();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(dlg->IsLoading());
    EXPECT_EQ(Shown(grid, L"MaxWarnCount"), L"1500") << "read back from the master";
    EXPECT_FALSE(ErrorShown()) << "the held answer came within the request's time";
}
