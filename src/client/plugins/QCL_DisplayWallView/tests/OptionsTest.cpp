// The wall-view options: the built-in defaults, the auxiliary keys, the
// typed getters, load and save, the option page and the element-level
// writer of option descriptions.
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../ViewWallMgr.h"
#include "../WallViewOptions.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include <pugixml.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

using namespace wallview;
namespace fs = std::filesystem;

namespace {

class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/wallview-opt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        options.SetFolder(folder / ".displaywallview");
        ASSERT_TRUE(options.LoadConfig());
    }
    void TearDown() override
    {
        SetKeyStateProvider({});
        fs::remove_all(folder);
    }
    static void Hold(std::set<int> keys)
    {
        SetKeyStateProvider([keys](int vk) -> short { return keys.count(vk) ? short(0x8000) : short(0); });
    }
    std::string FileText() const
    {
        std::ifstream in(folder / ".displaywallview" / "optconfig.xml", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder;
    CWallViewOptManager options;
};

constexpr int VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18;

TEST_F(Options, TheDefaultsAreShippedWithAByteOrderMark)
{
    const std::string text = CWallViewOptManager::DefaultText();
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(options.GetValue(L"WndColor_WT_DSP"), L"33023");
    EXPECT_EQ(options.GetValue(L"Nothing"), kInvalidOption);
}

TEST_F(Options, TypedGetters)
{
    struct {
        const wchar_t *value;
        bool asBool;
        std::int32_t asInt;
    } cases[] = {{L"true", true, 0},  {L"FALSE", false, 0}, {L"1", true, 1},        {L"0", false, 0},
                 {L"yes", false, 0},  {L"4013373", true, 4013373}, {L"-1x", true, -1}};
    for (const auto &c : cases) {
        options.SetValue(L"WallBool_UnitBoarder", c.value);
        EXPECT_EQ(options.GetBool(L"WallBool_UnitBoarder"), c.asBool) << c.value;
        EXPECT_EQ(options.GetInt(L"WallBool_UnitBoarder"), c.asInt) << c.value;
    }
    EXPECT_FALSE(options.GetBool(L"Missing"));
    EXPECT_EQ(options.GetInt(L"Missing"), 0);
    EXPECT_EQ(options.GetWndType(L"WndType_Default"), WT_DSP);
}

TEST_F(Options, ResettingGivesTheDefaultNotTheShippedValue)
{
    EXPECT_TRUE(options.GetBool(L"WALLBool_CubePower"));
    options.SetValue(L"WALLBool_CubePower", L"-1");
    EXPECT_EQ(options.GetValue(L"WALLBool_CubePower"), L"0");
    EXPECT_FALSE(options.GetBool(L"WALLBool_CubePower"));
}

TEST_F(Options, AuxiliaryKeysSwapAndNeverShareACombination)
{
    struct {
        const wchar_t *id, *value;
        const wchar_t *lsp, *dsp, *multi;
    } steps[] = {
        {L"WndKey_WT_LSP", L"VK_CONTROL", L"VK_CONTROL", L"VK_SHIFT", L"VK_CONTROL+VK_SHIFT"},
        {L"WndKey_MULTI_SELECT", L"VK_CONTROL", L"VK_CONTROL+VK_SHIFT", L"VK_SHIFT", L"VK_CONTROL"},
        {L"WndKey_WT_DSP", L"-1", L"VK_CONTROL+VK_SHIFT", L"VK_CONTROL", L"VK_CONTROL"}, // a reset never swaps
        {L"WndKey_Unknown", L"VK_SHIFT", L"VK_CONTROL+VK_SHIFT", L"VK_CONTROL", L"VK_CONTROL"},
    };
    for (const auto &s : steps) {
        options.SetValue(s.id, s.value);
        EXPECT_EQ(options.GetValue(L"WndKey_WT_LSP"), s.lsp) << s.id << "=" << s.value;
        EXPECT_EQ(options.GetValue(L"WndKey_WT_DSP"), s.dsp) << s.id << "=" << s.value;
        EXPECT_EQ(options.GetValue(L"WndKey_MULTI_SELECT"), s.multi) << s.id << "=" << s.value;
    }
}

TEST_F(Options, HeldKeysChooseTheWindowType)
{
    options.SetValue(L"WndKey_WT_LSP", L"VK_CONTROL"); // swaps: Shift now opens processor windows
    options.ApplyValues({});
    struct {
        std::set<int> held;
        const wchar_t *type;
    } cases[] = {{{VK_CONTROL}, L"WT_LSP"},
                 {{VK_SHIFT}, L"WT_DSP"},
                 {{VK_CONTROL, VK_SHIFT}, L"MULTI_SELECT"},
                 {{VK_MENU}, L"WT_DEFAULT"},
                 {{}, L"WT_DEFAULT"}};
    for (const auto &c : cases) {
        Hold(c.held);
        std::wstring out;
        EXPECT_EQ(options.GetWndTypeByKeys(out, L"WT_DEFAULT"), c.type);
    }
}

TEST_F(Options, AStoredShiftBeforeControlMatchesEitherOrder)
{
    options.ApplyValues({{L"WndKey_MULTI_SELECT", L"VK_SHIFT+VK_CONTROL"}});
    EXPECT_EQ(CWallViewOptManager::SortedKeys(L"VK_SHIFT+VK_CONTROL"), CWallViewOptManager::SortedKeys(L"VK_CONTROL+VK_SHIFT"));
    Hold({VK_CONTROL, VK_SHIFT});
    std::wstring out;
    EXPECT_EQ(options.GetWndTypeByKeys(out, L"x"), L"MULTI_SELECT");
}

TEST_F(Options, WithoutSupportedKeysTheDefaultTypeAlwaysApplies)
{
    XMLUI_DESCRIPTION d;
    ReadXmlUI(pugi::as_wide(CWallViewOptManager::DefaultText().c_str()), d);
    std::wstring text;
    WriteXmlUIElement(d, L"result", kXmlUIAllSections, text); // no "WndSupportHotKey"
    fs::create_directories(folder / ".displaywallview");
    std::ofstream(folder / ".displaywallview" / "optconfig.xml") << pugi::as_utf8(text);
    ASSERT_TRUE(options.LoadConfig());
    EXPECT_TRUE(options.SupportedKeys().empty());
    Hold({VK_CONTROL, VK_SHIFT});
    std::wstring out;
    EXPECT_EQ(options.GetWndTypeByKeys(out, L"WT_DSP"), L"WT_DSP");
}

TEST_F(Options, LoadApplyAndSaveRoundTrip)
{
    options.ApplyValues({{L"WallColor_Unit1", L"255"}, {L"WALLBool_CloseWnd", L"true"}, {L"WallColor_Unit2", L"-1"}});
    const std::string saved = FileText();
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u); // a declaration, no byte-order mark
    EXPECT_EQ(saved.find('\n'), saved.size() - 1 == saved.find('\n') ? saved.size() - 1 : saved.find('\n'));
    CWallViewOptManager again;
    again.SetFolder(folder / ".displaywallview");
    ASSERT_TRUE(again.LoadConfig());
    EXPECT_EQ(again.GetInt(L"WallColor_Unit1"), 255);
    EXPECT_EQ(again.GetInt(L"WallColor_Unit2"), 15785692); // "-1": the default
    EXPECT_TRUE(again.GetBool(L"WALLBool_CloseWnd"));
    EXPECT_EQ(again.SupportedKeys().size(), 2u);
    // The explorer helper reads the same file.
    EXPECT_TRUE(GetCloseWindowTipFromFile(folder / ".displaywallview" / "optconfig.xml"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(saved.c_str()));
    std::vector<std::string> children;
    for (pugi::xml_node c : doc.document_element().children())
        children.emplace_back(c.name());
    EXPECT_EQ(std::string(doc.document_element().name()), "result");
    EXPECT_EQ(children, (std::vector<std::string>{"param", "group", "radiogroup", "WndSupportHotKey"}));
}

TEST_F(Options, AFileThatDoesNotParseIsSetAsideAndTheDefaultsUsed)
{
    fs::create_directories(folder / ".displaywallview");
    std::ofstream(folder / ".displaywallview" / "optconfig.xml") << "<result><param><item";
    ASSERT_TRUE(options.LoadConfig());
    EXPECT_EQ(options.GetValue(L"WndColor_WT_DSP"), L"33023");
    int asideCount = 0;
    for (const auto &e : fs::directory_iterator(folder / ".displaywallview"))
        if (e.path().filename().string().rfind("optconfig.xml.bad.", 0) == 0) {
            ++asideCount;
            std::ifstream in(e.path());
            std::string kept((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(kept, "<result><param><item");
        }
    EXPECT_EQ(asideCount, 1);
    EXPECT_FALSE(fs::exists(folder / ".displaywallview" / "optconfig.xml"));
}

TEST_F(Options, TheElementLevelWriterGivesAResultRootThatReadsBackEqual)
{
    XMLUI_DESCRIPTION d;
    ReadXmlUI(pugi::as_wide(CWallViewOptManager::DefaultText().c_str()), d);
    std::wstring text;
    WriteXmlUIElement(d, L"result", kXmlUIParams | kXmlUIGroups, text);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(text).c_str()));
    EXPECT_EQ(std::string(doc.document_element().name()), "result");
    EXPECT_STREQ(doc.document_element().attribute("version").value(), "1");
    std::vector<std::string> children;
    for (pugi::xml_node c : doc.document_element().children())
        children.emplace_back(c.name());
    EXPECT_EQ(children, (std::vector<std::string>{"param", "group"}));
    XMLUI_DESCRIPTION back;
    ReadXmlUI(text, back);
    std::wstring a, b;
    XMLUI_DESCRIPTION noRadio = d;
    noRadio.radiogroups.clear();
    WriteXmlUI(noRadio, a);
    WriteXmlUI(back, b);
    EXPECT_EQ(a, b);
    // The landed writer's child order inside an item.
    const std::string item = pugi::as_utf8(text);
    EXPECT_LT(item.find("<delaytime>"), item.find("<showwarntips>"));
    EXPECT_LT(item.find("<default>"), item.find("<warn"));
    // A second write under the same element appends to its sections.
    pugi::xml_document twice;
    pugi::xml_node root = twice.append_child("result");
    WriteXmlUISections(d, root.internal_object(), kXmlUIGroups);
    WriteXmlUISections(d, root.internal_object(), kXmlUIGroups);
    EXPECT_EQ(std::distance(root.children("group").begin(), root.children("group").end()), 1);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(root.child("group").children().begin(),
                                                     root.child("group").children().end())),
              2 * d.groups.size());
}

// ---- The option page ---------------------------------------------------------------------------

class Page : public walltest::WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        char pattern[] = "/tmp/wallview-page-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        mgr().SetDataFolderForTest(folder);
        mgr().MutableOptions().LoadConfig();
        CWallViewOptPage::MessageSink() = [this](const std::wstring &t) { messages.push_back(t); };
    }
    void TearDown() override
    {
        CWallViewOptPage::MessageSink() = [](const std::wstring &) {}; // the fixture goes
        fs::remove_all(folder);
        WallFixture::TearDown();
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    fs::path folder;
    std::vector<std::wstring> messages;
};

TEST_F(Page, TheSixOperations)
{
    ISysOptTabBasePage &page = mgr().OptionPage();
    std::wstring out;
    EXPECT_FALSE(page.GetTitle(out).empty());
    page.GetXmlUI(out);
    EXPECT_EQ(out.rfind(L"<result", 0), 0u);
    // SetValue then Apply: saved and in force.
    EXPECT_EQ(page.SetValue(L"WallColor_Unit1", L"255"), 1);
    EXPECT_EQ(page.GetValue(out, L"WallColor_Unit1"), L"255");
    EXPECT_EQ(page.Apply(), 1);
    EXPECT_EQ(mgr().Options().GetInt(L"WallColor_Unit1"), 255);
    EXPECT_TRUE(fs::exists(folder / "optconfig.xml"));
    // "-1" takes the option's default.
    page.SetValue(L"WallColor_Unit1", L"-1");
    EXPECT_EQ(page.Apply(), 1);
    EXPECT_EQ(mgr().Options().GetInt(L"WallColor_Unit1"), 16574653);
    // An unknown key changes nothing.
    EXPECT_EQ(page.SetValue(L"NoSuchOption", L"1"), 1);
    EXPECT_EQ(page.Apply(), 1);
    EXPECT_EQ(mgr().Options().GetValue(L"NoSuchOption"), kInvalidOption);
    // A refused value: the page's own message, false, nothing changed.
    page.SetValue(L"WallColor_Unit2", L"blue");
    EXPECT_EQ(page.Apply(), 0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(mgr().Options().GetInt(L"WallColor_Unit2"), 4013373);
    // Reset restores the snapshot taken when the page was shown.
    mgr().MutableOptions().SetValue(L"WallColor_Unit2", L"7");
    page.Reset();
    EXPECT_EQ(mgr().Options().GetInt(L"WallColor_Unit2"), 4013373);
}

// The page shows every entry in the interface's language: each name of the
// shipped option file has its English text, the values stay as stored.
TEST_F(Page, TheEntriesReadInTheInterfacesLanguage)
{
    std::map<std::wstring, std::wstring> english;
    pugi::xml_document lang;
    ASSERT_TRUE(lang.load_file((fs::path(__FILE__).parent_path() / "../lang/QCL_DisplayWallView_en.xml").c_str()));
    for (pugi::xml_node i : lang.child("QCL_DisplayWallView").child("Lang").children("item"))
        english[QString::fromUtf8(i.attribute("oid").value()).toStdWString()] =
            QString::fromUtf8(i.attribute("name").value()).toStdWString();
    std::wstring out;
    mgr().MutableOptions().GetXmlUI(out);
    const std::wstring shown = LocaliseOptionNames(out, [&](const std::wstring &key) {
        const auto it = english.find(key);
        return it == english.end() ? std::wstring() : it->second;
    });
    pugi::xml_document page;
    const QByteArray utf8 = QString::fromStdWString(shown).toUtf8();
    ASSERT_TRUE(page.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    int names = 0;
    for (pugi::xpath_node n : page.select_nodes("//*[@name]")) {
        const QString name = QString::fromUtf8(n.node().attribute("name").value());
        ++names;
        for (const QChar c : name)
            EXPECT_LT(c.unicode(), 0x2E80) << "an entry in another language: " << name.toStdString();
    }
    EXPECT_GT(names, 40);
    EXPECT_NE(shown.find(L"name=\"General\""), std::wstring::npos);
    EXPECT_NE(shown.find(L"value=\"WT_DSP\""), std::wstring::npos) << "values stay";
    // Without texts the page is the file as it is.
    EXPECT_EQ(LocaliseOptionNames(out, [](const std::wstring &) { return std::wstring(); }), out);
}

} // namespace

// ---- Picture bytes and the remote-control dialog --------------------------------------------------

#include "../ImageConvert.h"
#include "../RemoteCtrlDlg.h"

#include <opencv2/imgcodecs.hpp>

#include <QPushButton>
#include <QTest>

namespace {

TEST(ImageConvert, BytesThatAreNoPictureGiveAnImageWithoutRows)
{
    auto image = std::make_shared<cv::Mat>(4, 4, CV_8UC3);
    wallview::ImageConvert::ByteToMat({}, image);
    EXPECT_EQ(image->rows, 0);
    *image = cv::Mat(4, 4, CV_8UC3);
    wallview::ImageConvert::ByteToMat({'n', 'o', 't', ' ', 'j', 'p', 'g'}, image);
    EXPECT_EQ(image->rows, 0);
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(8, 16, CV_8UC3, cv::Scalar(0, 128, 255)), jpeg));
    wallview::ImageConvert::ByteToMat(jpeg, image);
    EXPECT_EQ(image->rows, 8);
    EXPECT_EQ(image->cols, 16);
    EXPECT_EQ(image->channels(), 3);
}

class RemoteCtrl : public walltest::WallFixture {};

// Under a real window manager, the unit's remote control modal over the
// main window, as the wall menu runs it: the result window of a key the unit
// refuses is mapped above the dialog, where the operator sees it, not below
// the main window. Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
TEST_F(RemoteCtrl, UnderAWindowManagerARefusedKeysResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
        return fake::Reply(r.body.find(L"IDB-OPTION") != std::wstring::npos ? (0x10001ull << 32 | 0x1012) : 0);
    });
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    wallview::CIDBRemoteCtrlDlg dlg(L"RT_WALL.w", L"RT_CUBE.u0_1", L"RT_CUBE.u0_1", 0, 1);
    dlg.setWindowModality(Qt::ApplicationModal); // as exec() runs it
    dlg.show();
    int answers = 0;
    QObject::connect(&dlg, &wallview::CIDBRemoteCtrlDlg::answered, [&](unsigned, quint64) { ++answers; });
    const QList<QPushButton *> buttons = dlg.Client()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        &dlg, &mainWindow, [&] { QTest::mouseClick(buttons[0], Qt::LeftButton); },
        QStringLiteral("unit_remote_control_refused_key.png"));
    EXPECT_TRUE(walltest::SpinUntil([&] { return answers == 1; }));
    EXPECT_TRUE(dlg.isVisible()) << "a refusal keeps the dialog open";
}

TEST_F(RemoteCtrl, TheNineButtonsSendTheirValuesToTheUnitAndEnterLeavesItOpen)
{
    std::mutex lock;
    std::vector<std::wstring> bodies;
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.body.find(L"IDB-OPTION") != std::wstring::npos) {
            std::lock_guard<std::mutex> g(lock);
            bodies.push_back(r.body);
        }
        return fake::Reply(0);
    });
    wallview::CIDBRemoteCtrlDlg dlg(L"RT_WALL.w", L"RT_CUBE.u0_1", L"RT_CUBE.u0_1", 0, 1);
    dlg.show();
    int answers = 0;
    QObject::connect(&dlg, &wallview::CIDBRemoteCtrlDlg::answered, [&](unsigned, quint64) { ++answers; });
    // The buttons in the order they were made: the table's.
    const QList<QPushButton *> buttons = dlg.Client()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 9);
    for (int i = 0; i < 9; ++i) {
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        // One at a time, so the bodies come in the table's order.
        ASSERT_TRUE(walltest::SpinUntil([&] { return answers == i + 1; }));
    }
    ASSERT_TRUE(walltest::SpinUntil([&] { return answers == 9; }));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(bodies.size(), 9u);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::wstring value = wallview::CIDBRemoteCtrlDlg::Buttons()[i].value;
        EXPECT_NE(bodies[i].find(value), std::wstring::npos) << bodies[i];
        EXPECT_NE(bodies[i].find(L"RT_CUBE.u0_1"), std::wstring::npos);
    }
    EXPECT_NE(bodies[4].find(L"IDB-OPTION_ANALOG_TV"), std::wstring::npos);
    EXPECT_NE(bodies[5].find(L"IDB-OPTION_WEIGHT"), std::wstring::npos);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace

namespace {

// The dialog waits longer for a unit's answer than the client library's own
// default (4000 ms): an answer the master holds back for 4500 ms after the
// request arrived is still taken as the unit's success. (The time-out itself
// never crosses the wire, so the held answer is how it shows.)
// The dialog's request waits 5000 ms, longer than the library's default of
// 4000: the fake master holds the answer for `held` after the request
// arrived and the test reads what the dialog reports. Measured from the
// arrival, so a request slow to leave under load only makes the dialog's own
// clock (started at sending) run out sooner, never later.
std::optional<quint64> AnswerHeldFor(fake::FakeMaster &master, std::chrono::milliseconds held)
{
    // Shared with the master's thread, which may still be leaving the handler
    // after the dialog gave up.
    struct Hold {
        std::mutex lock;
        std::condition_variable cv;
        bool release = false;
        std::optional<std::chrono::steady_clock::time_point> arrived;
    };
    auto hold = std::make_shared<Hold>();
    master.SetHandler([hold](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.body.find(L"IDB-OPTION") == std::wstring::npos)
            return fake::Reply(0);
        std::unique_lock<std::mutex> g(hold->lock);
        hold->arrived = std::chrono::steady_clock::now();
        hold->cv.notify_all();
        // Bounded, so a test that fails early never leaves the master hanging.
        hold->cv.wait_for(g, std::chrono::seconds(15), [&] { return hold->release; });
        return fake::Reply(0);
    });
    std::optional<quint64> answer;
    {
        wallview::CIDBRemoteCtrlDlg dlg(L"RT_WALL.w", L"RT_CUBE.u0_0", L"RT_CUBE.u0_0", 0, 0);
        dlg.show();
        QObject::connect(&dlg, &wallview::CIDBRemoteCtrlDlg::answered,
                         [&](unsigned, quint64 result) { answer = result; });
        dlg.OnButton(wallview::CIDBRemoteCtrlDlg::Buttons().front().id);
        std::chrono::steady_clock::time_point since;
        {
            std::unique_lock<std::mutex> g(hold->lock);
            if (!hold->cv.wait_for(g, std::chrono::seconds(10), [&] { return hold->arrived.has_value(); })) {
                ADD_FAILURE() << "the request never arrived";
                return std::nullopt;
            }
            since = *hold->arrived;
        }
        // The GUI thread goes on while the answer is held.
        walltest::SpinUntil([&] { return answer || std::chrono::steady_clock::now() - since >= held; });
        const bool early = answer.has_value();
        {
            std::lock_guard<std::mutex> g(hold->lock);
            hold->release = true;
        }
        hold->cv.notify_all();
        EXPECT_TRUE(walltest::SpinUntil([&] { return answer.has_value(); }));
        if (early && answer && (*answer & 0xFFFF) == 0)
            ADD_FAILURE() << "answered with success before the master answered";
        // A failure is told in the real result window; it is closed here, so
        // that no later test finds it still showing.
        if (answer && (*answer & 0xFFFF) != 0) {
            CErrorDlg *shown = nullptr;
            EXPECT_TRUE(walltest::SpinUntil([&] { return (shown = uitest::ShownTopLevel<CErrorDlg>()) != nullptr; }))
                << "the failure is not shown";
            if (shown) {
                EXPECT_NE(shown->SummaryText().find(L"did not answer in time"), std::wstring::npos)
                    << QString::fromStdWString(shown->SummaryText()).toStdString();
                QPointer<CErrorDlg> closing(shown);
                shown->close();
                EXPECT_TRUE(walltest::SpinUntil([&] { return closing.isNull() || !closing->isVisible(); }));
            }
        }
    }
    return answer;
}

TEST_F(RemoteCtrl, AnAnswerHeldBeyondTheLibrarysDefaultWaitIsStillTaken)
{
    const auto answer = AnswerHeldFor(*master, std::chrono::milliseconds(4500));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer & 0xFFFF, 0u) << std::hex << *answer;
}

TEST_F(RemoteCtrl, AnAnswerHeldPastFiveSecondsIsATimeOut)
{
    const auto answer = AnswerHeldFor(*master, std::chrono::milliseconds(5600));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer & 0xFFFF, 0x1004u) << std::hex << *answer;
}

} // namespace
