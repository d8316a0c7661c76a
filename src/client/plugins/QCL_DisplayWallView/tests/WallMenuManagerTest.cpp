// The wall view's menu manager in process: the built-in description and the
// order it gives, desktop modes, rights, Save and reload, a file without
// menus, hidden sub-menus, separators, pop-ups before Init and after Uninit,
// and the condition vocabulary with the check marks.
#include "../menus/WallMenuManager.h"

#include "UiTestSupport.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include "../WallViewConstants.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace wallview;

namespace {

// A folder of its own for each case, removed at the end. Declare it before the Loaded that uses
// it: locals are destroyed in reverse order, so the manager's Uninit, which can save the menu
// file, still finds the folder.
struct TempFolder {
    fs::path dir;
    TempFolder()
    {
        static int n = 0;
        // The process id separates parallel runs and the counter separates the folders within one
        // run. The remove_all that follows clears what an earlier process with the same id may
        // have left.
        dir = fs::temp_directory_path() / ("wallmenu_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TempFolder() { fs::remove_all(dir); }
    // The trailing slash belongs to the form in which Init gets its folder. File() names the menu
    // file the manager reads and saves there.
    std::wstring Path() const { return dir.wstring() + L"/"; }
    fs::path File() const { return dir / "contextmenu.xml"; }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so a
    // Loaded made next reads the complete text.
    void Write(const std::string &text) const { std::ofstream(File(), std::ios::binary) << text; }
    std::string Read() const
    {
        // Binary mode keeps every byte, which the "never rewritten" case needs for its comparison.
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The singleton, loaded from a folder; Uninit at the end of the case.
struct Loaded {
    CWallMenuManager &m = CWallMenuManager::GetInstance();
    explicit Loaded(const TempFolder &folder, bool admin = true)
    {
        // The item texts of the runtime tree's language files.
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        // The override is set before Init, so it is already in force when the menus are built.
        m.SetMenuRightsOverride(admin);
        m.Init(folder.Path());
    }
    // Uninit comes first, while the override still holds. The override is then dropped so that it
    // does not leak into the next case through the singleton.
    ~Loaded()
    {
        m.Uninit();
        m.SetMenuRightsOverride(std::nullopt);
    }
};

// A manager of the library with a default text of the test's own.
class DefaultManager : public CXmlMenuManger {
public:
    // The rights are fixed at construction, so no override on the shared singleton is needed.
    DefaultManager(std::string text, bool admin) : m_text(std::move(text)), m_admin(admin) {}
    int LoadDefaultXml(std::wstring &out) override
    {
        out = QString::fromStdString(m_text).toStdWString();
        return 1;
    }

protected:
    bool IsAdministrator() const override { return m_admin; }

private:
    std::string m_text;
    bool m_admin;
};

// Direct children only, in menu order; the entries of sub-menus do not appear.
std::vector<std::uint32_t> ChildIds(const MenuNode &node)
{
    std::vector<std::uint32_t> ids;
    for (const MenuNode &c : node.children)
        ids.push_back(c.id);
    return ids;
}

// Returns a snapshot that later changes to the manager do not touch, so a test must copy again to
// see them. Without a manager or with an unknown menu the expectation fails and an empty node
// comes back, so the case goes on.
MenuNode Copy(CXmlMenuManger &m, std::uint32_t menu)
{
    MenuNode root;
    EXPECT_TRUE(m.GetMenuManager() && m.GetMenuManager()->CopyMenu(menu, &root));
    return root;
}

// Searches depth first below node, without testing node itself, and returns the first hit when an
// id occurs more than once. The pointer leads into the caller's tree, so that tree must be a named
// variable and must not be reassigned while the pointer is in use.
const MenuNode *Find(const MenuNode &node, std::uint32_t id)
{
    for (const MenuNode &c : node.children) {
        if (c.id == id)
            return &c;
        if (const MenuNode *hit = Find(c, id))
            return hit;
    }
    return nullptr;
}

// Chooses the entry with `text` (or nothing) in every pop-up while alive and
// keeps the pop-up's first-level actions.
struct Chooser {
    // Empty means that nothing is chosen.
    std::wstring text;
    // The entries of the latest pop-up, kept so that they can be checked after TrackMenu returns.
    std::vector<MenuPopupEntry> entries;
    std::vector<QAction *> actions;
    // Runs inside the hook while the Qt menu exists, which makes it the place to look at actions,
    // as the separator and sub-menu cases do.
    std::function<void(CSUIMenu &)> inspect;
    // The hook captures this and is global. Keep one Chooser alive at a time and do not copy it: a
    // second one replaces the first one's hook, and the destructor of either clears it.
    explicit Chooser(std::wstring choose = {}) : text(std::move(choose))
    {
        xmlmenu::SetTrackHook([this](CSUIMenu &menu, const std::vector<MenuPopupEntry> &e) {
            entries = e;
            if (inspect)
                inspect(menu);
            // The answer is a position counted from 1, as 0 stands for no choice: a match at index
            // 0 returns 1. Of two entries with the same text the first wins.
            for (std::size_t i = 0; i < e.size(); ++i)
                if (!text.empty() && e[i].text == text)
                    return static_cast<int>(i + 1);
            return 0;
        });
    }
    ~Chooser() { xmlmenu::SetTrackHook({}); }
};

// A menu file with a command (2), a sub-menu (101) and the desktop mode item 10000 under the given
// parent. The built-in text yields no item 10000, so the desktop mode case has to bring its own.
std::string WithDesktopModesUnder(std::uint32_t parent)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><result version=\"1\"><contextmenu><Entries>"
           "<item id=\"1\" name=\"w\" mark=\"wallmenu\"/></Entries><wallmenu>"
           "<item id=\"2\" parent=\"1\" pos=\"0\" type=\"1\" name=\"a\"><conditions/></item>"
           "<item id=\"101\" parent=\"1\" pos=\"1\" type=\"3\" name=\"b\"><conditions/></item>"
           "<item id=\"10000\" parent=\"" +
           std::to_string(parent) +
           "\" pos=\"2\" type=\"3\" name=\"m\"><conditions>DesktopMode</conditions></item>"
           "</wallmenu></contextmenu></result>";
}

// Two commands that differ in their rights: item 2 is for USER and item 3 for another group. Both
// the rights case and the Save case rest on these ids.
const std::string kRightsText = "<?xml version=\"1.0\" encoding=\"utf-8\"?><result version=\"1\"><contextmenu>"
                                "<Entries><item id=\"1\" name=\"w\" mark=\"wallmenu\"/></Entries><wallmenu>"
                                "<item id=\"2\" parent=\"1\" pos=\"0\" type=\"1\" name=\"a\" rights=\"USER\">"
                                "<conditions/></item>"
                                "<item id=\"3\" parent=\"1\" pos=\"1\" type=\"1\" name=\"b\" rights=\"operator\">"
                                "<conditions/></item></wallmenu></contextmenu></result>";

// ---- The edge cases of the menu manager, one table ---------------------------------------------

struct ManagerCase {
    // Shown as the trace of a failure, so it tells which case of the table broke.
    const char *name;
    std::function<void()> run;
};

TEST(WallMenuManager, EdgeCasesOfTheMenuManager)
{
    // The pop-ups are Qt widgets, which need an application object before any of them is made.
    uitest::App();
    const std::vector<ManagerCase> cases = {
        {"the default text gives the resulting order of both menus and no item 10000",
         [] {
             TempFolder folder;
             Loaded l(folder, false);
             // The folder is empty, so there is nothing to read and the menus come from the
             // built-in text.
             EXPECT_FALSE(l.m.ReadFromFile());
             const MenuNode wall = Copy(l.m, kWallMenuId);
             // The top level only, separators included. The list is the exact order, so a change
             // to the built-in description has to be made here as well.
             EXPECT_EQ(ChildIds(wall),
                       (std::vector<std::uint32_t>{2,  3,  101, 54, 4,  35, 5,  6,  7,  8,  14, 15, 19, 20, 21,
                                                   22, 23, 24,  60, 26, 27, 63, 30, 76, 36, 37, 33, 34, 38, 39,
                                                   40, 67, 69,  41, 68, 42, 43, 44, 45, 77, 46, 72, 66, 73, 2100}));
             // Sub-menu id to its children in order. Together with the top level this covers the
             // tree of the wall menu down to its second level.
             const std::map<std::uint32_t, std::vector<std::uint32_t>> subs = {
                 {8, {9, 10, 11, 12, 13}}, {15, {16, 17, 18}},  {60, {61, 62}},     {27, {28, 29}},
                 {63, {64, 65}},           {30, {31, 32, 53}}, {66, {102, 103}}, {2100, {2101, 2102, 2103, 2104, 2105}}};
             for (const auto &[id, children] : subs) {
                 const MenuNode *sub = Find(wall, id);
                 ASSERT_NE(sub, nullptr) << id;
                 EXPECT_EQ(ChildIds(*sub), children) << id;
             }
             EXPECT_EQ(Find(wall, 10000), nullptr);
             const MenuNode wnd = Copy(l.m, kWndMenuId);
             EXPECT_EQ(ChildIds(wnd), (std::vector<std::uint32_t>{201, 202, 203, 204, 219, 220, 205, 206, 216, 217, 218,
                                                                   221, 24, 223, 33, 34, 38, 39, 224, 225, 226, 227,
                                                                   276, 277}));
             EXPECT_EQ(ChildIds(*Find(wnd, 206)),
                       (std::vector<std::uint32_t>{207, 208, 209, 210, 211, 212, 213, 214, 215}));
             // No item 10000 in the tree: the desktop modes change nothing.
             l.m.SetDesktopModes({L"A", L"B"}, L"A");
             // This compares the top level alone; the search for a mode item further down covers
             // the deeper levels.
             EXPECT_EQ(ChildIds(Copy(l.m, kWallMenuId)), ChildIds(wall));
             const MenuNode after = Copy(l.m, kWallMenuId);
             EXPECT_EQ(Find(after, kDesktopModeItem), nullptr);
         }},
        {"item 10000 under an existing item gets the modes ascending, the current one checked",
         [] {
             TempFolder folder;
             folder.Write(WithDesktopModesUnder(101));
             Loaded l(folder);
             // Given out of order on purpose: C, A, B must come out as A, B, C, and the check mark
             // must follow the name "Mode B", not its place in the list.
             l.m.SetDesktopModes({L"Mode C", L"Mode A", L"Mode B"}, L"Mode B");
             MenuNode wall = Copy(l.m, kWallMenuId);
             const MenuNode *modes = Find(wall, 10000);
             ASSERT_NE(modes, nullptr);
             ASSERT_EQ(modes->children.size(), 3u);
             const wchar_t *names[] = {L"Mode A", L"Mode B", L"Mode C"};
             for (std::size_t i = 0; i < 3; ++i) {
                 // All modes share one id, so a mode can be told from another by its text alone.
                 EXPECT_EQ(modes->children[i].id, kDesktopModeItem);
                 EXPECT_EQ(modes->children[i].text, names[i]);
                 // Bit 0 of the state means enabled and bit 1 checked: the current mode has 1 + 2
                 // = 3, the others 1.
                 EXPECT_EQ(modes->children[i].state, i == 1 ? 3u : 1u);
             }
             // Again: the old modes go, the new ones come.
             l.m.SetDesktopModes({L"Only"}, L"");
             // Assigning a new tree to wall leaves the old modes pointer invalid, so it has to be
             // looked up again.
             wall = Copy(l.m, kWallMenuId);
             modes = Find(wall, 10000);
             ASSERT_EQ(modes->children.size(), 1u);
             // The empty current name matches no mode, so the single entry stays unchecked.
             EXPECT_EQ(modes->children[0].state, 1u);
             Chooser choose(L"Only");
             std::wstring text;
             // The returned id is the same for every mode. The caller learns which one was chosen
             // through the text argument.
             EXPECT_EQ(l.m.TrackMenu(kWallMenuId, 0, 0, nullptr, &text), static_cast<int>(kDesktopModeItem));
             EXPECT_EQ(text, L"Only");
         }},
        {"rights: USER for everybody, another text for the administrator only",
         [] {
             for (const bool admin : {false, true}) {
                 TempFolder folder;
                 folder.Write(kRightsText);
                 Loaded l(folder, admin);
                 // Item 2 appears in both runs, while item 3 needs the administrator override.
                 const std::vector<std::uint32_t> expected =
                     admin ? std::vector<std::uint32_t>{2, 3} : std::vector<std::uint32_t>{2};
                 EXPECT_EQ(ChildIds(Copy(l.m, kWallMenuId)), expected);
             }
         }},
        {"Save writes both rights back unchanged, and what it wrote loads back to the same menus",
         [] {
             TempFolder folder;
             {
                 // This manager is not an administrator, so item 3 is missing from its menus.
                 // Saving must still write the item with its rights, or one start by an ordinary
                 // user would take it from the administrator for good.
                 DefaultManager m(kRightsText, false);
                 m.Init(folder.Path());
                 // Uninit is what brings the file to disk; the document is loaded right after it.
                 m.Uninit();
             }
             pugi::xml_document doc;
             ASSERT_TRUE(doc.load_file(folder.File().c_str()));
             const auto items = doc.child("result").child("contextmenu").child("wallmenu");
             EXPECT_STREQ(items.find_child_by_attribute("item", "id", "2").attribute("rights").value(), "USER");
             EXPECT_STREQ(items.find_child_by_attribute("item", "id", "3").attribute("rights").value(), "operator");
             // The wall view's own default, saved and read back.
             TempFolder second;
             std::map<std::uint32_t, MENU_ENTRY_DATA> before;
             {
                 Loaded l(second);
                 // Menus is copied into before, because the manager releases its own when l goes
                 // out of scope. That same scope end writes the file the next lines read.
                 before = l.m.Menus();
             }
             ASSERT_TRUE(fs::exists(second.File()));
             Loaded again(second);
             // True this time, in contrast to the empty folder of the first case: the menus really
             // come from the saved file.
             EXPECT_TRUE(again.m.ReadFromFile());
             ASSERT_EQ(again.m.Menus().size(), before.size());
             for (const auto &[id, menu] : before) {
                 // Equal sizes do not prove equal ids. at throws when an id is missing, which
                 // fails the test instead of adding an empty menu.
                 const MENU_ENTRY_DATA &read = again.m.Menus().at(id);
                 ASSERT_EQ(read.items.size(), menu.items.size()) << id;
                 for (std::size_t i = 0; i < menu.items.size(); ++i) {
                     EXPECT_EQ(read.items[i].id, menu.items[i].id);
                     EXPECT_EQ(read.items[i].parent, menu.items[i].parent);
                     EXPECT_EQ(read.items[i].type, menu.items[i].type);
                     EXPECT_EQ(read.items[i].conditions, menu.items[i].conditions);
                 }
             }
         }},
        {"a well-formed file without contextmenu gives no menus and is never rewritten",
         [] {
             TempFolder folder;
             const std::string text = "<?xml version=\"1.0\"?><result version=\"1\"><other/></result>";
             folder.Write(text);
             {
                 // The inner scope makes Uninit run before the file is compared, since that is the
                 // moment a rewrite would happen.
                 Loaded l(folder);
                 EXPECT_TRUE(l.m.Menus().empty());
                 // 0 and not -1: the manager is initialised, it just has no such menu.
                 EXPECT_EQ(l.m.TrackMenu(kWallMenuId, 0, 0, nullptr, nullptr), 0);
             }
             EXPECT_EQ(folder.Read(), text);
         }},
        {"a hidden sub-menu hides its subtree; one whose children are all hidden stays, empty",
         [] {
             TempFolder folder;
             Loaded l(folder);
             // Only the parent 15 is hidden here; its children 16 to 18 keep their own flag and
             // must vanish with it. Sub-menu 8 is the opposite case: its five children are hidden
             // and the parent is not.
             l.m.SetItemVisible(kWallMenuId, 15, 0);
             for (std::uint32_t id : {9u, 10u, 11u, 12u, 13u})
                 l.m.SetItemVisible(kWallMenuId, id, 0);
             Chooser choose;
             // The start values make the test fail if the sub-menu is missing or the hook does not
             // run: sawPower and powerEmpty have to be set during the pop-up.
             bool sawPower = false, powerEmpty = false, sawIp = false;
             const MenuNode wall = Copy(l.m, kWallMenuId);
             // The actions are matched by text, so the expected texts are taken from the loaded
             // menu and the case works in any language.
             const QString powerText = QString::fromStdWString(Find(wall, 8)->text);
             const QString ipText = QString::fromStdWString(Find(wall, 15)->text);
             choose.inspect = [&](CSUIMenu &menu) {
                 for (QAction *a : menu.Menu()->actions()) {
                     if (a->text() == powerText && a->menu()) {
                         sawPower = true;
                         powerEmpty = a->menu()->actions().isEmpty();
                     }
                     if (a->text() == ipText)
                         sawIp = true;
                 }
             };
             l.m.TrackMenu(kWallMenuId, 0, 0, nullptr, nullptr);
             // The range covers the children of 8 and of 15, and also items 14 and 15 themselves.
             // None of them may be among the entries that can be chosen.
             for (const MenuPopupEntry &e : choose.entries)
                 EXPECT_TRUE(e.id < 9 || e.id > 18) << e.id;
             EXPECT_TRUE(sawPower);
             EXPECT_TRUE(powerEmpty);
             EXPECT_FALSE(sawIp);
         }},
        {"a separator never looks greyed or checked",
         [] {
             TempFolder folder;
             Loaded l(folder);
             l.m.SetItemState(kWallMenuId, 4, 2, false); // checked and disabled
             // Neither enabled nor checked, the second state that must not show on a separator.
             l.m.SetItemState(kWallMenuId, 72, 0, false);
             Chooser choose;
             int separators = 0;
             choose.inspect = [&](CSUIMenu &menu) {
                 for (QAction *a : menu.Menu()->actions())
                     if (a->isSeparator()) {
                         // Counted so that the checks below cannot pass merely because no
                         // separator was found.
                         ++separators;
                         EXPECT_TRUE(a->isEnabled());
                         EXPECT_FALSE(a->isChecked());
                     }
             };
             l.m.TrackMenu(kWallMenuId, 0, 0, nullptr, nullptr);
             // At least the two items changed above, 4 and 72, must have been looked at.
             EXPECT_GE(separators, 2);
         }},
        {"TrackMenu before Init and after Uninit answers -1, an unknown menu 0",
         [] {
             CWallMenuManager &m = CWallMenuManager::GetInstance();
             // This relies on the earlier cases having released the singleton through their
             // Loaded; a manager still initialised would not answer -1.
             EXPECT_EQ(m.TrackMenu(kWallMenuId, 0, 0, nullptr, nullptr), -1);
             {
                 TempFolder folder;
                 Loaded l(folder);
                 EXPECT_EQ(m.TrackMenu(4242, 0, 0, nullptr, nullptr), 0);
             }
             EXPECT_EQ(m.TrackMenu(kWallMenuId, 0, 0, nullptr, nullptr), -1);
             // No library manager is left after Uninit, so Copy can be used only while a Loaded is
             // alive.
             EXPECT_EQ(m.GetMenuManager(), nullptr);
         }},
    };
    // An ASSERT that fails inside a case returns from that case's function only. Its locals are
    // cleaned up and the loop goes on with the next case.
    for (const ManagerCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// ---- Conditions and check marks -------------------------------------------------------------------

TEST(WallMenuConditions, CheckMarksFollowTheUnitsPowerExactly)
{
    // nine and twelve are the expected check marks of items 9 and 12. At most one of them is set:
    // exactly "ON" checks 9 and exactly "OFF" checks 12. Another spelling such as "on", another
    // key or an empty list checks neither.
    struct Case {
        MenuStateList state;
        bool nine, twelve;
    };
    const Case cases[] = {
        {{{L"CubePower", L"ON"}}, true, false},
        {{{L"CubePower", L"OFF"}}, false, true},
        {{{L"CubePower", L"on"}}, false, false},
        {{{L"Other", L"ON"}}, false, false},
        {{}, false, false},
        // The first pair of the key counts.
        {{{L"CubePower", L"OFF"}, {L"CubePower", L"ON"}}, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsWallMenuItemChecked(9, c.state), c.nine);
        EXPECT_EQ(IsWallMenuItemChecked(12, c.state), c.twelve);
        // Item 10 belongs to the same sub-menu but carries no check mark in any of these states.
        EXPECT_FALSE(IsWallMenuItemChecked(10, c.state));
    }
}

// A text is met when each of its parts is in the set, compared with case. Empty parts between plus
// signs do not count, so "LSP++DSP" needs just its two names and "+" is met even by an empty set.
// A text that is empty as a whole is not met.
TEST(WallMenuConditions, ConditionTextsCombineByPlusSigns)
{
    struct Case {
        const wchar_t *text;
        std::vector<std::wstring> set;
        bool met;
    };
    const Case cases[] = {
        {L"LSP+CubePower", {L"LSP", L"CubePower"}, true},
        {L"LSP+CubePower", {L"LSP"}, false},
        {L"LSP+CubePower", {L"CubePower"}, false},
        {L"LSP+CubePower", {L"lsp", L"CubePower"}, false},
        {L"+", {}, true},
        {L"LSP++DSP", {L"LSP", L"DSP"}, true},
        {L"", {L"LSP"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xmlmenu::AreConditionsMet(c.text, c.set), c.met) << std::string(QString::fromWCharArray(c.text).toUtf8());
    std::vector<std::wstring> parts;
    // The empty parts survive the split, so it is AreConditionsMet that passes over them.
    xmlmenu::SplitConditions(L"+", parts);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"", L""}));
}

TEST(WallMenuConditions, ShownItemsAndUsedConditionsOnTheBuiltInMenus)
{
    uitest::App();
    TempFolder folder;
    Loaded l(folder);
    // Only "LSP" and "CubePower": 7, 8, 10, 11, 13 shown; 9 and 12 need LCDOrDLP too.
    l.m.ShowItemsByConditions(kWallMenuId, {L"LSP", L"CubePower"});
    const MenuNode wall = Copy(l.m, kWallMenuId);
    for (std::uint32_t id : {7u, 8u, 10u, 11u, 13u, 2u, 2100u})
        EXPECT_TRUE(Find(wall, id)->visible) << id;
    // Items 9 and 12 are hidden although their parent 8 is shown: the flag is worked out for each
    // item from its own conditions.
    for (std::uint32_t id : {9u, 12u, 3u, 6u, 24u, 66u})
        EXPECT_FALSE(Find(wall, id)->visible) << id;
    // An unknown menu changes nothing.
    l.m.ShowItemsByConditions(4242, {});
    const MenuNode again = Copy(l.m, kWallMenuId);
    // Item 8 was shown by the earlier call, so finding it still visible shows that the empty set
    // given for menu 4242 did not reach the wall menu.
    EXPECT_TRUE(Find(again, 8)->visible);

    std::vector<std::wstring> used;
    // The result can be shorter than the list asked about: for the wall menu two names go in and
    // only "LSP" comes out, while for the window menu both come back.
    l.m.GetUsedConditions(kWallMenuId, {L"LSP", L"CubePower"}, used);
    EXPECT_EQ(used, (std::vector<std::wstring>{L"LSP"}));
    // Cleared so that the second result stands alone, even if the call adds to what the vector
    // holds.
    used.clear();
    l.m.GetUsedConditions(kWndMenuId, {L"PausePolling", L"SHOW"}, used);
    EXPECT_EQ(used, (std::vector<std::wstring>{L"PausePolling", L"SHOW"}));
}

// Every text of the built-in menus in each language: item 101 (the wall's
// own desktop mode, toggled by the canvas) is named for what it does, and no
// text shows the system's internal class names.
TEST(WallMenuManager, TheWallsDesktopModeItemIsNamedInEveryLanguage)
{
    uitest::App();
    const struct {
        const char *language;
        const wchar_t *text;
    } cases[] = {
        {"en", L"Desktop mode of the wall"},
        {"chs", L"显示墙桌面模式"},
        {"cht", L"显示墙桌面模式"},
    };
    // One folder serves all languages. The first round saves the menu file when its Loaded ends,
    // so the later rounds read that file and must still show the texts of their own language.
    TempFolder folder;
    const fs::path config = folder.dir / "language.xml";
    for (const auto &c : cases) {
        // Rewritten and closed in each round, before the language is determined again.
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << c.language
                              << "\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest(config.wstring());
        // The order matters: first the new configuration file, then the reset, then Loaded, whose
        // constructor loads the texts. Loading earlier would bring the texts of the round before.
        ResetUIlangForTest();
        Loaded l(folder);
        const MenuNode wall = Copy(l.m, kWallMenuId);
        const MenuNode *item = Find(wall, 101);
        ASSERT_NE(item, nullptr) << c.language;
        EXPECT_EQ(item->text, c.text) << c.language;
        // A std::function and not a plain lambda variable, because the lambda calls itself through
        // the captured reference to walk all levels. The item id and language in the message point
        // to the text at fault.
        std::function<void(const MenuNode &)> noInternalNames = [&](const MenuNode &node) {
            for (const MenuNode &child : node.children) {
                EXPECT_EQ(child.text.find(L"TVK"), std::wstring::npos)
                    << c.language << " item " << child.id << ": " << QString::fromStdWString(child.text).toStdString();
                noInternalNames(child);
            }
        };
        noInternalNames(wall);
        noInternalNames(Copy(l.m, kWndMenuId));
    }
    // The other cases read the texts of the language the run started with.
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    // Loading again is needed because the last round left its own texts behind, and the tests
    // share the process.
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
}

} // namespace

// ---- Items of other plug-ins through the wall view's events ------------------------------------------

#include "../ViewWallMgr.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

namespace {

// What the callback was last called with. The globals are shared by the test and the callback,
// which is a plain function pointer and cannot capture anything.
std::atomic<int> g_pluginCalls{0};
std::uint32_t g_pluginId = 0, g_pluginParam = 0;
// Records the call and sets the checked bit through state. The manager owns that value, so the
// mark has to show at the next pop-up and not in the one that led to the call.
void PluginCallback(std::uint32_t id, std::uint32_t *state, std::uint32_t param)
{
    ++g_pluginCalls;
    g_pluginId = id;
    g_pluginParam = param;
    *state |= 2u;
}

// Hands the event straight to the wall view's handler, with no event distribution in between, so
// its effect can be checked right after the call. param and the item arrays it points to must stay
// alive for the call.
void RaiseMenuEvent(const GUID &event, const GUID &sender, MENU_ITEMS_PARAM *param)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &sender;
    e.in = param;
    // The size of the structure alone; the items behind its pointer are described by count.
    e.inSize = static_cast<std::int32_t>(sizeof(*param));
    CViewWallMgr::OnPluginEvent(&e, nullptr);
}

// The two ids stand for two plug-ins. The sender decides whose items a request touches, since item
// ids may repeat between plug-ins.
constexpr GUID kSource = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFA}};
constexpr GUID kOther = {0x2B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFB}};

TEST(WallMenuPluginItems, AddedChosenChangedAndRemovedByTheirSender)
{
    uitest::App();
    TempFolder folder;
    Loaded l(folder);
    // Declared before items, which points to it. Both arrays stay in scope until the last event
    // that uses them.
    MENU_ITEM_INFO subs[2];
    subs[0].id = 501;
    subs[0].text = L"Sub one";
    // Same callback for the sub-item and the command; the id and parameter it receives tell them
    // apart. The second sub-item has no callback.
    subs[0].callback = &PluginCallback;
    subs[0].userParam = 7;
    subs[1].id = 502;
    subs[1].text = L"Sub two";
    MENU_ITEM_INFO items[2];
    items[0].id = 500;
    items[0].text = L"Source command";
    items[0].callback = &PluginCallback;
    items[0].userParam = 42;
    // The type that carries sub-items, as item 101 does in the menu text of the desktop mode case.
    items[1].type = 3;
    items[1].id = 510;
    items[1].text = L"Source menu";
    items[1].subCount = 2;
    items[1].subItems = subs;
    MENU_ITEMS_PARAM add;
    add.menuId = kWndMenuId;
    // The menu's own id as the parent puts the items at its top level.
    add.parentId = kWndMenuId;
    add.targetId = 203; // before "close all windows"
    add.count = 2;
    add.items = items;
    RaiseMenuEvent(EVENT_WALL_MENU_ADD_ITEMS, kSource, &add);
    // Another sender's item with the same id.
    MENU_ITEM_INFO other;
    other.id = 500;
    other.text = L"Other command";
    // The copy keeps menu, parent and target, so the second sender's item also goes in before 203.
    MENU_ITEMS_PARAM addOther = add;
    addOther.count = 1;
    addOther.items = &other;
    RaiseMenuEvent(EVENT_WALL_MENU_ADD_ITEMS, kOther, &addOther);

    MenuNode wnd = Copy(l.m, kWndMenuId);
    const std::vector<std::uint32_t> order = ChildIds(wnd);
    // Gives the place of the first item with the id, or the size of the list if there is none.
    const auto at = [&](std::uint32_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    // The first 500 must be directly followed by 510, so the first sender's two items stay
    // together and the other sender's 500 does not come between or before them.
    EXPECT_EQ(at(500) + 1, at(510));
    EXPECT_LT(at(510), at(203));
    EXPECT_EQ(ChildIds(*Find(wnd, 510)), (std::vector<std::uint32_t>{501, 502}));

    {
        Chooser choose(L"Source command");
        g_pluginCalls = 0;
        // 0 although an entry was chosen: the plug-in's callback deals with it, and the caller
        // gets no command to carry out. The counter shows that the callback ran exactly once.
        EXPECT_EQ(l.m.TrackMenu(kWndMenuId, 0, 0, nullptr, nullptr), 0);
        EXPECT_EQ(g_pluginCalls.load(), 1);
        EXPECT_EQ(g_pluginId, 500u);
        EXPECT_EQ(g_pluginParam, 42u);
    }
    {
        // The callback set bit 1: checked at the next pop-up.
        Chooser look;
        bool checked = false;
        look.inspect = [&](CSUIMenu &menu) {
            for (QAction *a : menu.Menu()->actions())
                if (a->text() == QStringLiteral("Source command"))
                    checked = a->isChecked();
        };
        l.m.TrackMenu(kWndMenuId, 0, 0, nullptr, nullptr);
        EXPECT_TRUE(checked);
    }
    MENU_ITEM_INFO renamed;
    renamed.id = 500;
    renamed.text = L"Renamed";
    renamed.modifyMask = 2;
    MENU_ITEMS_PARAM modify;
    modify.menuId = kWndMenuId;
    modify.count = 1;
    modify.items = &renamed;
    // Both senders own an item 500. The request comes from the first, so the other one must keep
    // its text and its place behind it.
    RaiseMenuEvent(EVENT_WALL_MENU_MODIFY_ITEMS, kSource, &modify);
    wnd = Copy(l.m, kWndMenuId);
    std::vector<std::wstring> texts;
    for (const MenuNode &c : wnd.children)
        if (c.id == 500)
            texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Renamed", L"Other command"}));

    // The add's own request removes exactly the sender's items.
    RaiseMenuEvent(EVENT_WALL_MENU_SET_SUBITEMS, kSource, &add);
    // Removal goes by the sender and the ids in the request: 500 and 510 of the first sender are
    // gone, the other sender's 500 stays. The request also names 203 as its target, which only
    // marks a place and must not be removed.
    wnd = Copy(l.m, kWndMenuId);
    texts.clear();
    for (const MenuNode &c : wnd.children)
        if (c.id == 500 || c.id == 510)
            texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Other command"}));
    EXPECT_NE(Find(wnd, 203), nullptr); // the file's reference item stays
}

} // namespace
