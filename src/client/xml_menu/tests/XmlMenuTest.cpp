// The menu manager: descriptions read from a file or from the owner's
// default, the rights filter and language texts, the order of the build,
// requests of modules (also from a worker while a pop-up is open) and the
// skinned pop-up.
#include <QCL_XmlMenu/XmlMenu.h>

#include "UiTestSupport.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/MD5Maker.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The same word stands in the language file's name, before "_en.xml", and as that file's root
// element, so the three have to change together.
constexpr wchar_t kModule[] = L"QCL_XmlMenu_tests";

// A folder of the case's own, with the language texts of the test program.
struct Folder {
    // Each test declares its Folder before the managers that use it, so it is destroyed after them
    // and the directory still exists while they end.
    fs::path dir;
    Folder()
    {
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // folders of one process apart: the first ends in "_1", the second in "_2".
        dir = fs::temp_directory_path() / ("xmlmenu_" + std::to_string(::getpid()) + "_" + std::to_string(++Count()));
        // Process ids are reused, so a folder left by an earlier run could carry this name, and
        // its old contextmenu.xml would then be read as this test's own.
        fs::remove_all(dir);
        fs::create_directories(dir / "lang");
        std::ofstream lang(dir / "lang" / "QCL_XmlMenu_tests_en.xml");
        // An oid is the id of the menu or item that gets the text. Oid 3 is absent, and the test
        // for a missing text depends on that.
        lang << "<?xml version=\"1.0\" encoding=\"utf-8\"?><QCL_XmlMenu_tests><Lang>"
                "<item oid=\"1\" name=\"Desktop\"/><item oid=\"2\" name=\"Tool bar\"/>"
                "<item oid=\"4\" name=\"Four\"/><item oid=\"5\" name=\"Five\"/><item oid=\"7\" name=\"Options\"/>"
                "<item oid=\"10\" name=\"Ten\"/><item oid=\"11\" name=\"Eleven\"/><item oid=\"12\" name=\"Twelve\"/>"
                "<item oid=\"19\" name=\"Nineteen\"/><item oid=\"20\" name=\"Twenty\"/>"
                "</Lang></QCL_XmlMenu_tests>";
        // The stream buffers its output. Without closing it here, LoadLangDesc could read an
        // incomplete file, because the stream would otherwise stay open until the constructor
        // ends.
        lang.close();
        // The texts are held outside this struct, so those of an earlier Folder are dropped before
        // this one's are loaded.
        UnloadLangDesc();
        LoadLangDesc((dir / "lang").wstring() + L"/", kModule);
    }
    ~Folder() { fs::remove_all(dir); }
    std::wstring Path() const { return dir.wstring() + L"/"; }
    fs::path File() const { return dir / "contextmenu.xml"; }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so a
    // manager initialised on the next line finds the complete text.
    void Write(const std::string &text) const { std::ofstream(File()) << text; }
    static int &Count()
    {
        static int n = 0;
        return n;
    }
};

// A manager whose user is or is not the administrator, with an optional default.
class TestManager : public CXmlMenuManger {
public:
    // An empty defaultXml stands for an owner without a default, which LoadDefaultXml reports as
    // 0.
    explicit TestManager(bool admin, std::string defaultXml = {}) : m_admin(admin), m_default(std::move(defaultXml)) {}
    // Returns 0 and leaves out untouched when there is no default, or 1 with the text converted
    // from UTF-8 to a wide string.
    int LoadDefaultXml(std::wstring &out) override
    {
        if (m_default.empty())
            return 0;
        out = QString::fromStdString(m_default).toStdWString();
        return 1;
    }

protected:
    // The answer is fixed at construction, so the rights filter can be tested for both kinds of
    // user whatever account runs the tests.
    bool IsAdministrator() const override { return m_admin; }

private:
    bool m_admin;
    std::string m_default;
};

// Wraps the items into a complete description with one menu, id 1. The mark of its entry,
// "mainmenu", is also the name of the element that holds the items, so the two must stay equal.
std::string Description(const std::string &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><result version=\"1\"><contextmenu>"
           "<Entries><item id=\"1\" name=\"Desktop\" mark=\"mainmenu\"/></Entries><mainmenu>" +
           items + "</mainmenu></contextmenu></result>";
}

// In these tests type 1 is a command, 2 a separator and 3 a sub-menu. The name is a placeholder
// such as "x2" for id 2, which differs from the language text, so a test can tell where a shown
// text came from. The rights go in unescaped and must not contain XML special characters.
std::string Item(int id, int parent, int pos, int type, const std::string &rights)
{
    return "<item id=\"" + std::to_string(id) + "\" parent=\"" + std::to_string(parent) + "\" pos=\"" +
           std::to_string(pos) + "\" type=\"" + std::to_string(type) + "\" name=\"x" + std::to_string(id) +
           "\" rights=\"" + rights + "\"><conditions/></item>";
}

// Ids of the first-level children (and the texts) of menu 1.
std::vector<std::uint32_t> Ids(CXmlMenuManger &m, std::uint32_t menu = 1)
{
    MenuNode root;
    std::vector<std::uint32_t> ids;
    // An empty result can mean no manager, no such menu or a menu without children. Tests that
    // must tell these apart check CopyMenu themselves.
    if (m.GetMenuManager() && m.GetMenuManager()->CopyMenu(menu, &root)) {
        for (const MenuNode &c : root.children)
            ids.push_back(c.id);
    }
    return ids;
}

// Compares the id and not the key, and returns the first match. The pointer leads into the node
// passed in, so it is invalid once that node is filled again; callers look the child up anew after
// each CopyMenu.
const MenuNode *Child(const MenuNode &node, std::uint32_t id)
{
    for (const MenuNode &c : node.children) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

constexpr GUID kPlugin = {0xCE7111B2, 0xCB39, 0x422B, {0x9B, 0x3C, 0xD7, 0x61, 0xCC, 0x8B, 0x43, 0x8F}};

// What the test callbacks saw.
std::atomic<int> g_calls{0};
// These keep the values of the latest call and are not reset between checks, so they mean
// something only when a new call is known to have happened, through g_calls or through a value
// that differs from the one before.
std::atomic<std::uint32_t> g_lastId{0}, g_lastParam{0};
// Leaves the state pointer alone, so an item using this callback keeps its state when chosen.
void Record(std::uint32_t id, std::uint32_t *, std::uint32_t param)
{
    ++g_calls;
    g_lastId = id;
    g_lastParam = param;
}
// Records the call, then sets the bit of value 2 and keeps the others: a state of 1 becomes 3,
// which the module test expects to find in the tree afterwards.
void Check(std::uint32_t id, std::uint32_t *state, std::uint32_t param)
{
    Record(id, state, param);
    *state |= 2u;
}

// Chooses the entry of (key, id) in the next pop-ups; records what they listed.
struct Chooser {
    std::wstring key;
    std::uint32_t id = 0;
    std::vector<MenuPopupEntry> seen;
    std::vector<std::wstring> texts;
    // Runs inside the hook, at the point where the pop-up counts as open. When empty it is
    // skipped.
    std::function<void()> whileOpen;
    Chooser()
    {
        // The hook captures this object's address, so a Chooser must stay where it was created.
        // Setting a hook replaces the user's choice in TrackMenu, and the destructor clears it
        // again before the address goes stale.
        xmlmenu::SetTrackHook([this](CSUIMenu &menu, const std::vector<MenuPopupEntry> &entries) {
            seen = entries;
            texts.clear();
            // These are the lines of the top level, separators and sub-menus included. The entries
            // are a different list, of choosable commands, so an index into one does not fit the
            // other.
            for (QAction *a : menu.Menu()->actions())
                texts.push_back(a->isSeparator() ? L"---" : a->text().toStdWString());
            // Comes after the recording, so seen and texts hold what the pop-up had when it
            // opened, whatever whileOpen changes in the menu.
            if (whileOpen)
                whileOpen();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // The id alone is not enough, since a module may use an id that the host uses too.
                // The answer is the position counted from 1, so the first entry gives 1 and 0 is
                // left to mean that nothing was chosen.
                if (entries[i].key == key && entries[i].id == id)
                    return static_cast<int>(i + 1);
            }
            return 0;
        });
    }
    ~Chooser() { xmlmenu::SetTrackHook({}); }
};

} // namespace

TEST(XmlMenu, RightsFilterAndBuildOrderFollowTheDescription)
{
    uitest::App();
    struct Case {
        const char *what;
        bool admin;
        std::string items;
        std::vector<std::uint32_t> firstLevel;
    };
    // In the first case the file order is 19, 2, 7 with positions 5, 0, 5. Sorting by position
    // puts 2 first, and the tie keeps 19 before 7, where sorting by id would swap them. In the
    // second case "USER" and "User" pass like "user", so letter case does not matter, and 2, 4 and
    // 11 remain.
    const std::vector<Case> cases = {
        {"7 and 19 share parent and pos and keep file order", true,
         Item(19, 1, 5, 1, "") + Item(2, 1, 0, 1, "user") + Item(7, 1, 5, 1, "user"), {2, 19, 7}},
        {"rights other than empty or user hide an item from a non-administrator", false,
         Item(2, 1, 0, 1, "") + Item(4, 1, 1, 1, "USER") + Item(5, 1, 2, 1, "admin") + Item(7, 1, 3, 1, "Admin") +
             Item(10, 1, 4, 1, "operator") + Item(11, 1, 5, 1, "User"),
         {2, 4, 11}},
        {"the administrator sees every right", true,
         Item(2, 1, 0, 1, "") + Item(5, 1, 2, 1, "admin") + Item(10, 1, 4, 1, "operator"), {2, 5, 10}},
        {"an item under a filtered parent is not built", false,
         Item(10, 1, 0, 3, "admin") + Item(11, 10, 0, 1, "user") + Item(2, 1, 1, 1, "user"), {2}},
        {"a missing parent drops the item", true, Item(2, 1, 0, 1, "") + Item(4, 99, 0, 1, ""), {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        folder.Write(Description(c.items));
        TestManager m(c.admin);
        m.Init(folder.Path());
        EXPECT_TRUE(m.ReadFromFile());
        EXPECT_EQ(Ids(m), c.firstLevel);
        m.Uninit();
    }
}

// Items are added by parent number, not in file order. In the second description the parents are
// handled as 1, 10, 20: 20 is built, then 11 finds no sub-menu 10 and is dropped, then 10 is built
// and stays empty. File order would have built 10 before 11.
TEST(XmlMenu, ASubMenuIsFilledOnlyWhenItsParentIsBuiltFirst)
{
    uitest::App();
    Folder folder;
    // 10 under the menu: its items are built.
    folder.Write(Description(Item(10, 1, 0, 3, "") + Item(11, 10, 0, 1, "") + Item(12, 10, 1, 1, "")));
    TestManager a(true);
    a.Init(folder.Path());
    MenuNode root;
    ASSERT_TRUE(a.GetMenuManager()->CopyMenu(1, &root));
    // Stops the test before the next line would dereference a null pointer.
    ASSERT_NE(Child(root, 10), nullptr);
    EXPECT_EQ(Child(root, 10)->children.size(), 2u);
    a.Uninit();

    // 10 under sub-menu 20: everything with parent 10 comes before 10 exists.
    folder.Write(Description(Item(20, 1, 0, 3, "") + Item(10, 20, 0, 3, "") + Item(11, 10, 0, 1, "")));
    TestManager b(true);
    b.Init(folder.Path());
    ASSERT_TRUE(b.GetMenuManager()->CopyMenu(1, &root));
    ASSERT_NE(Child(root, 20), nullptr);
    ASSERT_NE(Child(*Child(root, 20), 10), nullptr);
    EXPECT_TRUE(Child(*Child(root, 20), 10)->children.empty());
    b.Uninit();
}

TEST(XmlMenu, TextsComeFromTheLanguageFileByIdAndAMissingTextIsEmpty)
{
    uitest::App();
    Folder folder;
    // Item 3 has no language text. It is still listed, with an empty line, and its placeholder
    // "x3" is not used instead.
    folder.Write(Description(Item(2, 1, 0, 1, "") + Item(3, 1, 1, 1, "")));
    TestManager m(false);
    m.Init(folder.Path());
    EXPECT_EQ(m.Menus().at(1).name, L"Desktop");
    Chooser chooser;
    // The chooser has no key or id set, so no entry matches and the answer is 0.
    EXPECT_EQ(m.TrackMenu(1, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(chooser.texts, (std::vector<std::wstring>{L"Tool bar", L""}));
    m.Uninit();
}

TEST(XmlMenu, TheDefaultIsUsedWithoutAFileAndWrittenOnceAtUninit)
{
    uitest::App();
    Folder folder;
    const std::string def = Description(Item(2, 1, 0, 1, "user") + Item(5, 1, 1, 1, "admin"));
    {
        TestManager m(false, def);
        m.Init(folder.Path());
        // False says that the description did not come from a file. The next check shows that
        // there is one all the same, taken from the default.
        EXPECT_FALSE(m.ReadFromFile());
        EXPECT_TRUE(m.HasDescription());
        EXPECT_EQ(Ids(m), (std::vector<std::uint32_t>{2}));
        m.Uninit();
    }
    // The whole default, with its placeholder texts and the hidden item.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(folder.File().c_str()));
    EXPECT_STREQ(doc.document_element().name(), "result");
    EXPECT_EQ(doc.document_element().attribute("version").as_int(), 1);
    const pugi::xml_node list = doc.document_element().child("contextmenu").child("mainmenu");
    std::vector<std::string> written;
    for (pugi::xml_node n = list.child("item"); n; n = n.next_sibling("item")) {
        // Each item becomes "id:name:rights". Item 5 is absent from this user's menu but must be
        // in the file, so what is written is the description and not the filtered tree.
        written.push_back(std::string(n.attribute("id").value()) + ":" + n.attribute("name").value() + ":" +
                          n.attribute("rights").value());
        EXPECT_TRUE(n.child("conditions"));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"2:x2:user", "5:x5:admin"}));
    std::ifstream in(folder.File());
    std::string firstLine;
    std::getline(in, firstLine);
    // Searching backwards from position 0 can match only at the start, so this tests that the line
    // begins with the XML declaration.
    EXPECT_EQ(firstLine.rfind("<?xml", 0), 0u);

    // An edit by hand survives the next start and its end.
    folder.Write(Description(Item(5, 1, 0, 1, "user")));
    {
        // Gets the same default as before, but the file wins: the menu holds 5, which the default
        // would have hidden from this user, and not 2.
        TestManager m(false, def);
        m.Init(folder.Path());
        EXPECT_TRUE(m.ReadFromFile());
        EXPECT_EQ(Ids(m), (std::vector<std::uint32_t>{5}));
        m.Uninit();
    }
    pugi::xml_document again;
    ASSERT_TRUE(again.load_file(folder.File().c_str()));
    EXPECT_STREQ(again.document_element().child("contextmenu").child("mainmenu").child("item").attribute("rights").value(),
                 "user");
}

TEST(XmlMenu, AFileThatDoesNotParseFallsBackAndNoDefaultMeansNoMenus)
{
    uitest::App();
    Folder folder;
    // The elements are left open, so the parser rejects the text although the file exists and can
    // be read.
    folder.Write("<result><contextmenu>");
    TestManager withDefault(true, Description(Item(2, 1, 0, 1, "")));
    withDefault.Init(folder.Path());
    EXPECT_EQ(Ids(withDefault), (std::vector<std::uint32_t>{2}));
    withDefault.Uninit();

    Folder empty;
    TestManager none(true);
    none.Init(empty.Path());
    EXPECT_FALSE(none.HasDescription());
    Chooser chooser;
    // Between Init and Uninit a menu that does not exist answers 0, like a pop-up closed without a
    // choice. After Uninit the same call answers -1.
    EXPECT_EQ(none.TrackMenu(1, 0, 0, nullptr, nullptr), 0);
    none.Uninit();
    // With neither a file nor a default there is nothing to save, so Uninit must not leave a file
    // behind.
    EXPECT_FALSE(fs::exists(empty.File()));
    // Without a tree there is nothing to track.
    EXPECT_EQ(none.TrackMenu(1, 0, 0, nullptr, nullptr), -1);
}

TEST(XmlMenu, AFolderThatCannotBeWrittenLeavesTheMenusWorking)
{
    uitest::App();
    Folder folder;
    // A file where the folder should be: nothing can be made inside it.
    const fs::path blocked = folder.dir / "blocked";
    std::ofstream(blocked) << "x";
    TestManager m(true, Description(Item(2, 1, 0, 1, "")));
    // The path runs through a regular file, so reading fails and the default is used, and the
    // write at Uninit fails too. The last check shows that the file in the way was not replaced.
    m.Init(blocked.wstring() + L"/");
    EXPECT_EQ(Ids(m), (std::vector<std::uint32_t>{2}));
    m.Uninit();
    EXPECT_TRUE(fs::is_regular_file(blocked));
}

TEST(XmlMenu, ModulesAddChangeAndRemoveTheirItems)
{
    uitest::App();
    Folder folder;
    folder.Write(Description(Item(2, 1, 0, 1, "") + Item(4, 1, 1, 1, "") + Item(7, 1, 2, 1, "")));
    TestManager m(true);
    m.Init(folder.Path());
    // The key is the GUID in lower case without braces. Module items carry it in the tree, while
    // host items carry kLocalPluginKey.
    const std::wstring key = xmlmenu::GuidKey(kPlugin);
    EXPECT_EQ(key, L"ce7111b2-cb39-422b-9b3c-d761cc8b438f");

    // Before host item 4: a command with the host's id 2 and a sub-menu of its own.
    MENU_ITEM_DATA sub[2];
    sub[0].id = 101;
    sub[0].text = L"first";
    sub[0].callback = &Record;
    sub[1].id = 102;
    sub[1].text = L"second";
    MENU_ITEM_DATA items[2];
    items[0].id = 2;
    items[0].text = L"plug-in two";
    items[0].callback = &Check;
    items[0].userParam = 77;
    items[1].id = 100;
    items[1].type = 3;
    items[1].text = L"own";
    // The record points to the array and does not hold it, so sub has to live until AddItems has
    // returned.
    items[1].subItems = sub;
    items[1].subCount = 2;
    MENU_ITEMS_PARAM add;
    add.menuId = 1;
    add.parentId = 1;
    // The new items go in front of the sibling with this id, in the order of the array: 2, 4, 7
    // becomes 2, 2, 100, 4, 7.
    add.targetId = 4;
    add.count = 2;
    add.items = items;
    m.AddItems(kPlugin, &add);
    EXPECT_EQ(Ids(m), (std::vector<std::uint32_t>{2, 2, 100, 4, 7}));

    // Into its own sub-menu, before its own 102; a target naming no sibling appends.
    MENU_ITEM_DATA more;
    more.id = 103;
    more.text = L"third";
    MENU_ITEMS_PARAM own;
    own.menuId = 1;
    own.parentId = 100;
    // With this flag set, parentId 100 names the caller's own sub-menu.
    own.parentIsOwn = 1;
    own.targetId = 102;
    own.count = 1;
    own.items = &more;
    m.AddItems(kPlugin, &own);
    // own.items still points to more, so changing the id here changes what the next request adds.
    more.id = 104;
    own.targetId = 9999;
    m.AddItems(kPlugin, &own);
    MenuNode root;
    ASSERT_TRUE(m.GetMenuManager()->CopyMenu(1, &root));
    // Index 2 below is the module's sub-menu 100, according to the order checked above.
    std::vector<std::uint32_t> subIds;
    for (const MenuNode &c : root.children[2].children)
        subIds.push_back(c.id);
    EXPECT_EQ(subIds, (std::vector<std::uint32_t>{101, 103, 102, 104}));

    // Choosing the module's item 2 calls its callback, answers 0 and keeps the check.
    g_calls = 0;
    {
        // The inner scope ends the chooser, and with it the hook, before the tests of changes and
        // removals go on.
        Chooser chooser;
        chooser.key = key;
        chooser.id = 2;
        std::wstring text;
        // A module's command answers 0, the same as no choice, because its id could be mistaken
        // for a host item's. The call count is what shows that it was chosen.
        EXPECT_EQ(m.TrackMenu(1, 0, 0, nullptr, &text), 0);
        EXPECT_EQ(text, L"plug-in two");
        EXPECT_EQ(g_calls.load(), 1);
        EXPECT_EQ(g_lastParam.load(), 77u);
        ASSERT_TRUE(m.GetMenuManager()->CopyMenu(1, &root));
        // Index 1 is the module's item 2, and index 0 is the host's item with the same id.
        EXPECT_EQ(root.children[1].state, 3u);
        // The host's item 2 answers its id and calls nothing.
        chooser.key = kLocalPluginKey;
        EXPECT_EQ(m.TrackMenu(1, 0, 0, nullptr, nullptr), 2);
        EXPECT_EQ(g_calls.load(), 1);
        // A sub-menu entry leads back to its item too.
        chooser.key = key;
        chooser.id = 101;
        EXPECT_EQ(m.TrackMenu(1, 0, 0, nullptr, nullptr), 0);
        EXPECT_EQ(g_lastId.load(), 101u);
    }

    // Changes: state and text only as the mask says, only the caller's items.
    MENU_ITEM_DATA change;
    change.id = 2;
    change.state = 0;
    change.text = L"renamed";
    // Mask 2 selects the text alone. The state of 0 in the record is ignored, so the state stays
    // 3.
    change.modifyMask = 2;
    MENU_ITEMS_PARAM mod;
    mod.menuId = 1;
    mod.count = 1;
    mod.items = &change;
    m.ModifyItems(kPlugin, &mod);
    ASSERT_TRUE(m.GetMenuManager()->CopyMenu(1, &root));
    EXPECT_EQ(root.children[1].text, L"renamed");
    EXPECT_EQ(root.children[1].state, 3u);
    EXPECT_EQ(root.children[0].key, kLocalPluginKey);
    EXPECT_EQ(root.children[0].text, L"Tool bar");

    // Unknown menu or parent: nothing changes.
    MENU_ITEMS_PARAM bad = add;
    bad.menuId = 55;
    EXPECT_EQ(m.GetMenuManager()->AddItems(key, &bad), -1);
    // Starting again from the valid request leaves one wrong field each time, so the -1 can be
    // traced to it.
    bad = add;
    bad.parentId = 77;
    EXPECT_EQ(m.GetMenuManager()->AddItems(key, &bad), -1);
    EXPECT_EQ(m.GetMenuManager()->AddItems(key, nullptr), -1);
    EXPECT_EQ(m.GetMenuManager()->RemoveItems(key, &bad), -1);
    EXPECT_EQ(Ids(m), (std::vector<std::uint32_t>{2, 2, 100, 4, 7}));

    // Removing: the target and every record's id, from the parent's own children.
    MENU_ITEM_DATA gone;
    gone.id = 100;
    MENU_ITEMS_PARAM rem;
    rem.menuId = 1;
    rem.parentId = 1;
    // Target 2 and the record's 100 both go, the latter with its sub-items: 2, 2, 100, 4, 7
    // becomes 2, 4, 7. The host's item 2 stays because it belongs to another key.
    rem.targetId = 2;
    rem.count = 1;
    rem.items = &gone;
    m.RemoveItems(kPlugin, &rem);
    EXPECT_EQ(Ids(m), (std::vector<std::uint32_t>{2, 4, 7}));
    m.Uninit();
}

TEST(XmlMenu, ItemsPlacedBeforeAnItemTheUserDoesNotGetStandWhereTheyWouldForTheAdministrator)
{
    uitest::App();
    for (const bool admin : {true, false}) {
        Folder folder;
        // The operator does not get item 4, yet 4 is the target. The new item must stand where 4
        // would be, before 7. Appending it, as for a target that names no sibling, would give 2,
        // 7, 18, 100.
        folder.Write(Description(Item(2, 1, 0, 1, "") + Item(4, 1, 1, 1, "admin") + Item(7, 1, 2, 1, "") +
                                 Item(18, 1, 3, 1, "")));
        TestManager m(admin);
        m.Init(folder.Path());
        MENU_ITEM_DATA item;
        item.id = 100;
        item.text = L"paths";
        MENU_ITEMS_PARAM add;
        add.menuId = 1;
        add.parentId = 1;
        add.targetId = 4;
        add.count = 1;
        add.items = &item;
        m.AddItems(kPlugin, &add);
        EXPECT_EQ(Ids(m), admin ? (std::vector<std::uint32_t>{2, 100, 4, 7, 18})
                                : (std::vector<std::uint32_t>{2, 100, 7, 18}))
            << (admin ? "administrator" : "operator");
        m.Uninit();
    }
}

TEST(XmlMenu, HiddenItemsLeaveNoGapAndAnEmptySubMenuShowsEmpty)
{
    uitest::App();
    Folder folder;
    folder.Write(Description(Item(2, 1, 0, 1, "") + Item(4, 1, 1, 1, "") + Item(5, 1, 2, 2, "") +
                             Item(10, 1, 3, 3, "") + Item(7, 1, 4, 1, "")));
    TestManager m(true);
    m.Init(folder.Path());
    // Hides item 4, which takes its line out of the pop-up. The next call gives item 7 state 0,
    // which leaves it listed but disabled.
    m.SetItemVisible(1, 4, 0);
    m.SetItemState(1, 7, 0, false);
    Chooser chooser;
    m.TrackMenu(1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(chooser.texts, (std::vector<std::wstring>{L"Tool bar", L"---", L"Ten", L"Options"}));
    std::vector<MenuPopupEntry> seen = chooser.seen;
    // The separator and the empty sub-menu make lines but no entries, so item 7 is the fourth line
    // and the second entry.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].id, 7u);
    CSUIMenu probe;
    MenuNode root;
    ASSERT_TRUE(m.GetMenuManager()->CopyMenu(1, &root));
    std::vector<MenuPopupEntry> entries;
    // Builds the pop-up from a copy of the menu without tracking it, so the Qt actions themselves
    // can be examined.
    xmlmenu::BuildSkinnedPopup(probe, root, entries);
    EXPECT_EQ(probe.BorderFix(), 1);
    const QList<QAction *> actions = probe.Menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    ASSERT_NE(actions[2]->menu(), nullptr);
    EXPECT_TRUE(actions[2]->menu()->actions().isEmpty());
    EXPECT_FALSE(actions[3]->isEnabled());
    m.Uninit();
}

TEST(XmlMenu, ChangesDuringAnOpenPopupWaitForNothingAndShowNextTime)
{
    uitest::App();
    Folder folder;
    folder.Write(Description(Item(2, 1, 0, 1, "")));
    TestManager m(true);
    m.Init(folder.Path());
    const std::wstring key = xmlmenu::GuidKey(kPlugin);
    MENU_ITEM_DATA item;
    item.id = 300;
    item.text = L"worker";
    item.callback = &Record;
    MENU_ITEMS_PARAM add;
    // No targetId is set, so each item added with this request goes to the end.
    add.menuId = 1;
    add.parentId = 1;
    add.count = 1;
    add.items = &item;

    Chooser chooser;
    std::atomic<bool> workerDone{false};
    // While the pop-up is open a worker adds, changes and removes items many
    // times and the UI thread itself adds one: none of it waits for the menu.
    chooser.whileOpen = [&] {
        std::thread worker([&] {
            // Each round adds, changes and removes item 300 and so leaves the menu as it found it.
            // The one add after the loop is what the next pop-up shows.
            for (int i = 0; i < 200; ++i) {
                m.AddItems(kPlugin, &add);
                MENU_ITEM_DATA change = item;
                change.modifyMask = 3;
                change.text = L"changed";
                MENU_ITEMS_PARAM mod = add;
                mod.items = &change;
                m.ModifyItems(kPlugin, &mod);
                MENU_ITEMS_PARAM rem = add;
                rem.targetId = 300;
                // With a count of 0 no records are read, and targetId alone names the item to
                // remove.
                rem.count = 0;
                m.RemoveItems(kPlugin, &rem);
            }
            m.AddItems(kPlugin, &add);
            workerDone = true;
        });
        // The UI thread waits here, inside the hook. If a request needed the pop-up closed or the
        // UI thread free, the worker could not finish and the test would hang. The join also keeps
        // the captured references valid for the worker's whole life.
        worker.join();
        MENU_ITEM_DATA mine;
        mine.id = 301;
        mine.text = L"ui";
        MENU_ITEMS_PARAM ui = add;
        ui.items = &mine;
        m.AddItems(kPlugin, &ui);
    };
    chooser.key = kLocalPluginKey;
    chooser.id = 2;
    EXPECT_EQ(m.TrackMenu(1, 0, 0, nullptr, nullptr), 2);
    EXPECT_TRUE(workerDone.load());
    EXPECT_EQ(chooser.texts, (std::vector<std::wstring>{L"Tool bar"}));
    // Without clearing it, the second pop-up would run all the changes again.
    chooser.whileOpen = {};
    m.TrackMenu(1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(chooser.texts, (std::vector<std::wstring>{L"Tool bar", L"worker", L"ui"}));

    // An item removed while its pop-up was open is not called.
    g_calls = 0;
    chooser.key = key;
    chooser.id = 300;
    // The hook picks 300 from the entries gathered at opening, although the item has just been
    // removed. TrackMenu has to notice that the item is gone and leave its callback alone.
    chooser.whileOpen = [&] {
        MENU_ITEMS_PARAM rem = add;
        rem.targetId = 300;
        rem.count = 0;
        m.RemoveItems(kPlugin, &rem);
    };
    EXPECT_EQ(m.TrackMenu(1, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(g_calls.load(), 0);
    m.Uninit();
}

TEST(XmlMenu, TheRealPopupReturnsTheChosenHostItem)
{
    uitest::App();
    Folder folder;
    folder.Write(Description(Item(2, 1, 0, 1, "") + Item(3, 1, 1, 2, "") + Item(7, 1, 2, 1, "")));
    TestManager m(true);
    m.Init(folder.Path());
    // No Chooser exists here, so a real menu opens. TrackMenu does not return until it closes, so
    // the key presses are scheduled beforehand and sent while the menu handles events.
    QTimer::singleShot(50, [] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        // The first Down selects item 2, the second passes over the separator to item 7, and
        // Return chooses it.
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(popup, &press);
        }
    });
    std::wstring text;
    EXPECT_EQ(m.TrackMenu(1, 100, 100, nullptr, &text), 7);
    EXPECT_EQ(text, L"Options");
    m.Uninit();
}
