// The LBO and LCD-K system-option pages: the device option each changed item
// turns into (one table per page), the option-list XML, and the pages on the
// fake master (opening values, broadcast addressing, the configuration list).
#include "OptionTestSupport.h"
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/LcdSysOptionDlgs.h"

#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_SoftwareUI/ErrorDlg.h>

#include <gtest/gtest.h>

#include <QCheckBox>

#include <atomic>

using namespace walltest;
using namespace wallview;

namespace lcd_tests {

// Stands in for the values of a page's grid. It is global because FromGrid is handed over as a
// plain function and can capture nothing; the tests refill it for every row.
std::map<std::wstring, std::wstring> g_grid;
std::wstring FromGrid(const std::wstring &oid)
{
    auto it = g_grid.find(oid);
    // An oid that is not in the grid reads as empty, which is where the expected "--" and "-" of
    // the rows without a grid come from.
    return it == g_grid.end() ? std::wstring() : it->second;
}

// One changed item with its new and old value, what the grid holds at that moment, and the device
// option expected from it.
struct Row {
    const wchar_t *oid, *value, *old;
    std::map<std::wstring, std::wstring> grid;
    const wchar_t *key, *sent; // key null: nothing sent
    bool broadcast;
};

void Check(const Row &row, const std::optional<LcdOptionSend> &got)
{
    const std::string what = QString::fromWCharArray(row.oid).toStdString() + " = " +
                             QString::fromWCharArray(row.value).toStdString();
    // Some items, such as SN_Index, only feed other options and must give no send at all, which is
    // different from a send with an empty value.
    if (!row.key) {
        EXPECT_FALSE(got) << what;
        return;
    }
    // Guards the dereferences below. A failure leaves only this function, so the remaining rows
    // are still checked.
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got->key, row.key) << what;
    EXPECT_EQ(got->value, row.sent) << what;
    EXPECT_EQ(got->broadcast, row.broadcast) << what;
}

TEST(LcdSysOption, LboItems)
{
    // SetCubeID ignores its own value and joins these three: serial number, row and column give
    // "A7-2-11".
    const std::map<std::wstring, std::wstring> ids{{L"SN_Index", L"A7"}, {L"Cube_Row", L"2"}, {L"Cube_Col", L"11"}};
    // The gain rows carry a digit for the kind of step: 128 to 127 is one down and gives 1, 128 to
    // 129 is one up and gives 2, and a jump to 200 or a text that is no number gives 3.
    // "setredgain" shows that the oid is matched without regard to case.
    const Row rows[] = {
        {L"SetRedGain", L"127", L"128", {}, L"LCDLBOSetWhietBlanceValue", L"Lcd08.cbgain_r-1-127", true},
        {L"SetRedGain", L"200", L"128", {}, L"LCDLBOSetWhietBlanceValue", L"Lcd08.cbgain_r-3-200", true},
        {L"setredgain", L"129", L"128", {}, L"LCDLBOSetWhietBlanceValue", L"Lcd08.cbgain_r-2-129", true},
        {L"SetRedGain", L"abc", L"0", {}, L"LCDLBOSetWhietBlanceValue", L"Lcd08.cbgain_r-3-abc", true},
        {L"SetBlueGain", L"5", L"4", {}, L"LCDLBOSetWhietBlanceValue", L"Lcd08.cbgain_b-2-5", true},
        {L"SetBackLight", L"80", L"70", {}, L"LCDLBOSetBackLightValue", L"80", true},
        {L"SetHorFrame", L"3", L"", {}, L"LCDLBOSetFrame", L"0-3", true},
        {L"SetVerFrame", L"4", L"", {}, L"LCDLBOSetFrame", L"1-4", true},
        {L"SetCubeID", L"x", L"", ids, L"LCDLBOSetCubeID", L"A7-2-11", false},
        {L"SetCubeID", L"x", L"", {}, L"LCDLBOSetCubeID", L"--", false},
        {L"TESTING_CHANNEL", L"default_testing_white", L"", {}, L"LCDLBOSetTestPattern", L"6", true},
        {L"TESTING_CHANNEL", L"OFF", L"", {}, L"LCDLBOSetTestPattern", L"", true},
        {L"ShowSn", L"1", L"", {}, L"LCDLBObOpenSn", L"3-5", false},
        {L"Reset_Enable", L"1", L"", {}, L"LCDLBOSetFactReset", L"", false},
        {L"SN_Index", L"A8", L"", {}, nullptr, nullptr, false},
        {L"SystemTime", L"t", L"", {}, nullptr, nullptr, false},
    };
    // The last two arguments, 5 and 3, come out swapped in the ShowSn row as "3-5"; the other rows
    // do not use them.
    for (const Row &row : rows) {
        g_grid = row.grid;
        Check(row, CDlgSetLBOSysOption::TranslateItem({row.oid, row.value, row.old, 0}, &FromGrid, 5, 3));
    }
}

TEST(LcdSysOption, LcdKItems)
{
    // Changing either seam sends both as "H-V", read from the grid: 2 and 4 give "2-4", and an
    // empty grid gives "-" although the item's value is 1. Gains carry no step digit here, unlike
    // on the LBO page. SN_Enable is matched in any case, and an unknown word is still sent, with
    // an empty value.
    const Row rows[] = {
        {L"SetSeamsV", L"4", L"", {{L"SetSeamsH", L"2"}, {L"SetSeamsV", L"4"}}, L"LCDKSetSeams", L"2-4", false},
        {L"SetSeamsH", L"1", L"", {}, L"LCDKSetSeams", L"-", false},
        {L"SetRedGain", L"200", L"7", {}, L"LCD08SetColorAjustValue", L"Lcd08.cbgain_r-200", true},
        {L"SetBackLight", L"35", L"", {}, L"LCD08SetColorAjustValue", L"Lcd08.blackbright-35", true},
        {L"SN_Enable", L"sn_open", L"", {}, L"LCD08bOpenSn", L"ON", false},
        {L"SN_Enable", L"SN_CLOSE", L"", {}, L"LCD08bOpenSn", L"OFF", false},
        {L"SN_Enable", L"other", L"", {}, L"LCD08bOpenSn", L"", false},
        {L"ID_Enable", L"ID_OPEN", L"", {}, L"LCD08bOpenCubeID", L"ON", false},
        {L"Show_Ver", L"1", L"", {}, L"LCDKGetVersion", L"", false},
        {L"SetCubeRC", L"x", L"", {{L"Cube_ROW", L"3"}, {L"Cube_COL", L"7"}}, L"LCD08SetCubeRC", L"3-7", false},
        {L"SetCubeID", L"x", L"", {{L"SN_Index", L"K1"}, {L"Cube_ID", L"9"}}, L"LCD08SetCubeID", L"K1-9", false},
        {L"Unknown", L"x", L"", {}, nullptr, nullptr, false},
    };
    for (const Row &row : rows) {
        g_grid = row.grid;
        Check(row, CDlgSetLCDKSysOption::TranslateItem({row.oid, row.value, row.old, 0}, &FromGrid));
    }
}

TEST(LcdSysOption, OptionListXml)
{
    DEVICE_OPTION_VALUE a;
    a.oid = L"SetRedGain";
    a.value = L"5";
    a.portlink = L"p";
    DEVICE_OPTION_VALUE b;
    b.oid = L"Brightnesspct";
    b.value = L"50";
    b.color_r = L"1";
    b.color_g = L"2";
    b.color_b = L"3";
    std::wstring out;
    BuildOptionListXml(out, {a, b}, L"record");
    // The portlink and colour attributes appear only on the item that has them set; empty fields
    // leave no attribute behind.
    EXPECT_EQ(out, L"<VResource version=\"1\"><record><item oid=\"SetRedGain\" value=\"5\" portlink=\"p\"/>"
                   L"<item oid=\"Brightnesspct\" value=\"50\" color_r=\"1\" color_g=\"2\" color_b=\"3\"/>"
                   L"</record></VResource>");
    // The same string is passed again with its old contents, so the result must replace the text
    // and not be added to it.
    BuildOptionListXml(out, {}, L"record");
    EXPECT_EQ(out, L"<VResource version=\"1\"><record/></VResource>");
}

// Runs the pages against a fake master whose handler records each request and answers by its code;
// three shared flags let a test change those answers while a page is open.
class LcdPages : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        rec = std::make_shared<Recorder>();
        // The handler captures copies of the shared pointers and not the fixture, so the recorder
        // and the flags stay alive for as long as the handler does.
        auto r = rec;
        auto silent = holdConfig;
        auto notServed = configNotServed;
        auto refuse = refuseSets;
        master->SetHandler([r, silent, notServed, refuse](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(r->lock);
            // Recorded before any branch, so requests that are refused or never answered are
            // counted as well.
            r->got.push_back(q);
            if (q.header.code == 0x9008 && *silent)
                return std::nullopt; // never answered
            // Covers reading (0x9007) and saving (0x9008) the configuration, and has to come
            // before the normal answer to 0x9007 below.
            if ((q.header.code == 0x9007 || q.header.code == 0x9008) && *notServed)
                return fake::Reply((std::uint64_t(0x10001) << 32) | 0x1004); // the master does not keep it
            // Each item is sent with the value "0", so any other value a page shows after opening
            // must have come from the cube's own answers.
            if (q.header.code == 0x9007) {
                XMLUI_DESCRIPTION d;
                for (const wchar_t *oid : {L"SetRedGain", L"SetBackLight", L"ShowSn", L"SystemTime"})
                    d.params.emplace_back(oid, oid, L"0", L"", L"", L"", L"string", L"edit");
                std::wstring xml;
                WriteXmlUI(d, xml);
                return fake::Reply(0, L"<record>" + xml + L"</record>");
            }
            // Wraps one option of the test cube in the record format of a device answer.
            const auto answer = [](const wchar_t *key, const wchar_t *value) {
                return fake::Reply(0, std::wstring(L"<record><item oid=\"RT_CUBE.c\"><option><item oid=\"") + key +
                                          L"\" value=\"" + value + L"\"/></option></item></record>");
            };
            // The LBO page takes the part before the dash for its red gain: "128-64" is shown as
            // 128.
            if (q.header.code == 0x4010 && Holds(q.body, L"LCDLBOGetColorValue"))
                return answer(L"LCDLBOGetColorValue", L"128-64");
            if (q.header.code == 0x4010 && Holds(q.body, L"LCDLBOGetSystemTime"))
                return answer(L"LCDLBOGetSystemTime", L"2026-12-19 20:00");
            // Tested before the serial-number case, so with the flag up any option setting is
            // refused, on either page.
            if (q.header.code == 0x4011 && *refuse)
                return fake::Reply(fake::MasterStatus(0x2013), L"", L"");
            if (q.header.code == 0x4011 && Holds(q.body, L"LCDLBObOpenSn"))
                return fake::Reply(fake::MasterStatus(0x2013), L"", L"");
            // Whatever is left, saving the configuration included, is accepted with an empty
            // answer.
            return fake::Reply(0);
        });
        cube.oid = L"RT_CUBE.c";
        cube.type = RT_CUBE;
        // Different numbers on purpose, so that a mix-up of x and y would show: the serial-number
        // option is expected to carry "2-1", y before x.
        cube.index.x = 1;
        cube.index.y = 2;
    }
    std::shared_ptr<Recorder> rec;
    std::shared_ptr<std::atomic<bool>> holdConfig = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> configNotServed = std::make_shared<std::atomic<bool>>(false);
    // Every option setting refused (the serial-number display always is).
    std::shared_ptr<std::atomic<bool>> refuseSets = std::make_shared<std::atomic<bool>>(false);
    BASE_CUBE_RESOURCE cube;
};

TEST_F(LcdPages, TheLboPageOpensWithTheCubesValuesAndSendsWhatChanged)
{
    int refusals = 0;
    // The callback refers to a local counter, so it is taken out again at the end of the test,
    // before that counter goes.
    CanvasPrompts::Instance().SetDeviceErrors([&](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) { ++refusals; });
    CDlgSetLBOSysOption dlg(L"RT_WALL.w", cube);
    dlg.show();
    ASSERT_TRUE(dlg.Opened());
    EXPECT_TRUE(Holds(rec->Bodies(0x9007).front(), L"lbomisc"));
    // The configuration said "0" for both items, so 128 and the time prove that the page read the
    // cube back while opening.
    EXPECT_EQ(ShownIn(dlg.Grid(), L"SetRedGain"), L"128");
    EXPECT_EQ(ShownIn(dlg.Grid(), L"SystemTime"), L"2026-12-19 20:00");
    dlg.BroadcastBox()->setChecked(true);
    // Two items at once: the back light to the wall, the serial number to the cube.
    const PROPERTY_ITEM_ARRAY items{{L"SetBackLight", L"80", L"0", 0}, {L"ShowSn", L"1", L"0", 5000}};
    EXPECT_EQ(dlg.OnPropertyChanged(items), 0);
    const auto sets = rec->Bodies(0x4011);
    ASSERT_EQ(sets.size(), 2u);
    // An empty oid is how a setting goes to the whole wall instead of one cube.
    EXPECT_TRUE(Holds(sets[0], L"oid=\"\"")) << QString::fromStdWString(sets[0]).toStdString();
    EXPECT_TRUE(Holds(sets[0], L"LCDLBOSetBackLightValue"));
    EXPECT_TRUE(Holds(sets[1], L"oid=\"RT_CUBE.c\"")) << "never broadcast";
    EXPECT_TRUE(Holds(sets[1], L"2-1"));
    EXPECT_EQ(refusals, 1) << "the refused serial-number display is shown";
    // Read without spinning: the second item carries a delay time of 5000, so the page waits for
    // this request's answer before OnPropertyChanged returns.
    const auto configs = rec->Bodies(0x9008);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_TRUE(Holds(configs[0], L"lbomisc"));
    EXPECT_TRUE(Holds(configs[0], L"SetBackLight")) << QString::fromStdWString(configs[0]).toStdString();
    // The saved list names the serial-number item too, although the cube refused it.
    EXPECT_TRUE(Holds(configs[0], L"ShowSn"));
    CanvasPrompts::Instance().SetDeviceErrors({});
}

// A master that does not keep the configuration says so: the page shows that
// answer, opens no grid, asks the cube nothing and sends nothing back.
TEST_F(LcdPages, AConfigurationTheMasterDoesNotKeepIsShownAsSuch)
{
    *configNotServed = true;
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetError([&](std::uint64_t code) { shown.push_back(code); });
    // The two pages are separate classes over the same base, so each has to pass the same checks.
    for (int lcdk = 0; lcdk < 2; ++lcdk) {
        // Emptied so that the wait below cannot end on the code left by the page before.
        shown.clear();
        std::unique_ptr<CLcdSysOptionDlg> dlg;
        if (lcdk)
            dlg = std::make_unique<CDlgSetLCDKSysOption>(L"RT_WALL.w", cube);
        else
            dlg = std::make_unique<CDlgSetLBOSysOption>(L"RT_WALL.w", cube);
        dlg->show();
        ASSERT_TRUE(SpinUntil([&] { return !shown.empty(); })) << lcdk;
        EXPECT_EQ(shown, std::vector<std::uint64_t>{(std::uint64_t(0x10001) << 32) | 0x1004}) << lcdk;
        EXPECT_FALSE(dlg->Opened()) << lcdk;
    }
    // Checked after both pages have run, so it covers the two of them together.
    EXPECT_TRUE(rec->Bodies(0x4010).empty()) << "no read-back without the configuration";
    EXPECT_TRUE(rec->Bodies(0x9008).empty());
    CanvasPrompts::Instance().SetError({});
}

TEST_F(LcdPages, WithoutDelayTimesTheConfigurationIsNotAwaited)
{
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { shown.push_back(code); });
    CDlgSetLBOSysOption dlg(L"RT_WALL.w", cube);
    dlg.show();
    // The page must be open before the answers are held back.
    ASSERT_TRUE(dlg.Opened());
    *holdConfig = true;
    EXPECT_EQ(dlg.OnPropertyChanged({{L"SN_Index", L"A1", L"", 0}}), 0);
    // The request leaves without being waited for, so it may reach the master only after
    // OnPropertyChanged has returned.
    ASSERT_TRUE(SpinUntil([&] { return rec->Bodies(0x9008).size() == 1; }));
    EXPECT_TRUE(shown.empty()) << "sent and not waited for, so no time-out to show";
    CanvasPrompts::Instance().SetDeviceErrors({});
}

TEST_F(LcdPages, TheLcdKPageListsItsChangesToo)
{
    CDlgSetLCDKSysOption dlg(L"RT_WALL.w", cube);
    dlg.show();
    ASSERT_TRUE(dlg.Opened());
    EXPECT_TRUE(Holds(rec->Bodies(0x9007).front(), L"kmisc"));
    // Broadcasting is ticked on purpose: an option that is not for the whole wall must ignore the
    // box.
    dlg.BroadcastBox()->setChecked(true);
    EXPECT_EQ(dlg.OnPropertyChanged({{L"Show_Ver", L"1", L"0", 0}}), 0);
    ASSERT_EQ(rec->Bodies(0x4011).size(), 1u);
    EXPECT_TRUE(Holds(rec->Bodies(0x4011).front(), L"oid=\"RT_CUBE.c\"")) << "Show_Ver is never broadcast";
    // Sent without waiting: it reaches the master in its own time.
    ASSERT_TRUE(SpinUntil([&] { return rec->Bodies(0x9008).size() == 1; }));
    EXPECT_TRUE(Holds(rec->Bodies(0x9008).front(), L"Show_Ver"));
}

// Under a real window manager, the LCD system options modal over the main
// window: the result window of a setting the cube refuses is mapped above
// the page, where the operator sees it, not below the main window. One case
// per page. Skipped without openbox or an X display (the program's _wm
// ctest entry has both).
TEST_F(LcdPages, UnderAWindowManagerARefusedSetsResultWindowIsAboveThePage)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        bool lcdk;
        PROPERTY_ITEM_ARRAY items;
        // The handler refuses the LBO serial-number display in any case, so that row leaves this
        // false; the LCD-K version display is accepted unless the flag is raised.
        bool refuseAll;
        const char *png;
    };
    const Case cases[] = {
        {"the LBO page, a refused serial-number display", false, {{L"ShowSn", L"1", L"0", 0}}, false,
         "lcd_lbo_refused_set.png"},
        {"the LCD-K page, a refused version display", true, {{L"Show_Ver", L"1", L"0", 0}}, true,
         "lcd_k_refused_set.png"},
    };
    // Loads the program's own texts for the length of the test, since real result windows are
    // opened here instead of recording callbacks.
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CanvasPrompts::Instance().SetDeviceErrors({}); // the real result windows
        CanvasPrompts::Instance().SetError({});
        *refuseSets = false;
        // Owned by the loop body, so one page is gone before the next is opened over the same main
        // window.
        std::unique_ptr<CLcdSysOptionDlg> dlg;
        if (c.lcdk)
            dlg = std::make_unique<CDlgSetLCDKSysOption>(L"RT_WALL.w", cube);
        else
            dlg = std::make_unique<CDlgSetLBOSysOption>(L"RT_WALL.w", cube);
        dlg->setWindowModality(Qt::ApplicationModal); // as exec() runs it
        dlg->show();
        // The page opens with refuseSets down; the flag goes up only inside the action below, so
        // the refusal concerns the setting alone.
        ASSERT_TRUE(dlg->Opened());
        // The change is passed as an action, so that the helper is already in charge when the
        // result window opens in the middle of it.
        uitest::ExpectResultWindowAbove<CErrorDlg>(
            dlg.get(), &mainWindow,
            [&] {
                *refuseSets = c.refuseAll;
                dlg->OnPropertyChanged(c.items);
            },
            QString::fromLatin1(c.png));
        *refuseSets = false;
    }
}

} // namespace lcd_tests
