// The client core's start-up and shutdown, the module names and the names of
// default records taken from the program's language texts.
#include "StoreTestSupport.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace store_test;

namespace {

namespace fs = std::filesystem;

// The null handle stands for the running program. The Localised fixture uses this name both for
// the language file it writes and for the load, so the two have to agree.
std::wstring ProgramName()
{
    std::wstring name;
    GetModuleName(nullptr, name);
    return name;
}

TEST(ModuleNames, ProgramAndLibrary)
{
    // Programs carry no extension: the whole file name.
    EXPECT_EQ(ProgramName(), L"QCL_PlexaExplorerHelper_tests");
    std::wstring folder;
    GetModuleFilePath(nullptr, folder);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_TRUE(fs::exists(fs::path(folder) / "QCL_PlexaExplorerHelper_tests"));
    // A library loses its last extension only.
    std::wstring library;
    // The handle comes from the address of a function that lives in the language library, so the
    // name expected is the library's and not the program's.
    GetModuleName(shared::win32::GetModuleHandleFromAddress(reinterpret_cast<const void *>(&getUIlang)), library);
    EXPECT_EQ(library, L"libQCL_LanguageHelper");
    // A handle that names no module leaves out as it was.
    std::wstring untouched = L"keep";
    static int notAModule = 0;
    GetModuleName(&notAModule, untouched);
    GetModuleFilePath(&notAModule, untouched);
    EXPECT_EQ(untouched, L"keep");
}

// Sends the record through the event instead of calling the store, so it arrives only while the
// store is subscribed. The list and the event are locals, so the pointers in `e` are valid only
// during the call.
void RaiseAdded(const std::wstring &group, const TVK_RESOURCE_PTR &record)
{
    auto m = std::make_shared<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
    m->resource = record;
    m->groupid = group;
    TVKMSG_LIST list{m};
    MONITOR_EVENT e;
    e.event = &EVENT_RESOURCE_ADDED;
    e.in = &list;
    InvokeTVKEvent(&e);
}

TEST(Startup, InitSubscribesTheStoreAndUninitEmptiesIt)
{
    InitTVKExplorerHelper();
    InitTVKExplorerHelper(); // a second call keeps one subscription
    auto agent = new CountingAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    RaiseAdded(L"G1", Res(RT_SIGNAL, L"S1", L"cam"));
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    // No detail was asked of the agent, so S1 came from the event: a miss would have raised this
    // count.
    EXPECT_EQ(agent->details, 0);
    UninitTVKExplorerHelper();
    // The store is gone, and a pushed change no longer reaches the new one.
    RaiseAdded(L"G1", Res(RT_SIGNAL, L"S2", L"two"));
    auto fresh = new CountingAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(fresh);
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S2", found));
    // One question for S1 and one for S2: had either still been stored, its find would have been
    // answered without the agent.
    EXPECT_EQ(fresh->details, 2);
    // This test has no fixture to clean up after it; without this line `fresh` would stay
    // registered for the tests that follow in the same process.
    store::ClearResourceStorages();
}

// Gives each test a folder of its own with a configuration that selects "en" and a language file
// for this program, and loads the texts before the test body runs.
class Localised : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder;
        // what an earlier run left under the same id is removed first.
        dir = fs::temp_directory_path() / ("qcl-core-lang-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The stream is a temporary, so the file is written and closed at the end of the
        // statement, before anything below reads it.
        std::ofstream(dir / "PlexaExplorer.xml")
            << "<PlexaExplorer><Lang><item oid=\"language\" value=\"en\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest((dir / "PlexaExplorer.xml").wstring());
        ResetUIlangForTest();
        const std::wstring program = ProgramName();
        // Copies character by character, which is right only for an ASCII name such as this
        // program's.
        const std::string module(program.begin(), program.end());
        // The name is the module, "_" and the language: QCL_PlexaExplorerHelper_tests_en.xml.
        // "plain" has a text here on purpose, so a record wrongly translated would show up as
        // "NOT".
        std::ofstream(dir / (module + "_en.xml"))
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><Lang>"
            << "<item oid=\"Last-Mode\" name=\"Last mode\"/><item oid=\"Default wall\" name=\"Standard wall\"/>"
            << "<item oid=\"plain\" name=\"NOT\"/><item oid=\"RT_SIGNAL\" name=\"Signals\"/></Lang></root>";
        UnloadLangDesc();
        LoadLangDesc(dir.wstring() + L"/", ProgramName());
    }
    void TearDown() override
    {
        store::ClearResourceStorages();
        UnloadLangDesc();
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(Localised, DefaultAndLastRecordsTakeTheProgramsText)
{
    auto agent = new CountingAgent(RT_MODE);
    // The orders 1 to 4 fix the sequence of the listing, whatever the names become. M1 qualifies
    // by its name and M2 by its id; M3 does by neither, and M4 has "last-" but not at the start.
    agent->typeAnswer = {Res(RT_MODE, L"M1", L"Last-Mode", 1), Res(RT_MODE, L"TVK_DEFAULT.M2", L"Default wall", 2),
                         Res(RT_MODE, L"M3", L"plain", 3), Res(RT_MODE, L"M4", L"xlast-unknown", 4)};
    // The lower-case prefix shows that a default id is recognised whatever its letter case.
    agent->groupAnswer = {Res(RT_MODE, L"tvk_default.M5", L"Default wall", 1)};
    RegisterLocalResourceAgent(agent);
    TVK_RESOURCE_LIST out;
    EnumLocalResourceByType(RT_MODE, out);
    // Only default ids and "Last-" names are language keys; a key without a text stays.
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"Last mode", L"Standard wall", L"plain", L"xlast-unknown"}));
    TVK_RESOURCE_PTR found;
    // The name index has to hold the translated name: under the old key this would miss and ask
    // the agent, which the count below rules out.
    EXPECT_TRUE(FindLocalResourceByName(RT_MODE, L"Last mode", found));
    EXPECT_EQ(agent->details, 0);
    std::wstring group = L"G1";
    EnumLocalResourceByGroup(RT_MODE, group, out);
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"Standard wall"}));
    // A pushed record is indexed under its text too.
    auto storage = store::GetResourceStorage(RT_MODE);
    {
        // Indexing directly is done with the store's lock held; the block ends it before the finds
        // and the pushed add, which are called without it.
        std::unique_lock lock(storage->dataLock);
        storage->IndexRecord(Res(RT_MODE, L"M6", L"LAST-Mode"));
    }
    EXPECT_TRUE(FindLocalResourceByID(RT_MODE, L"M6", found));
    EXPECT_EQ(found->name, L"LAST-Mode"); // the language key compares exactly
    storage->OnResourceAdded(L"", Res(RT_MODE, L"M7", L"Last-Mode"));
    EXPECT_TRUE(FindLocalResourceByID(RT_MODE, L"M7", found));
    EXPECT_EQ(found->name, L"Last mode");
}

TEST_F(Localised, RootGroupsTakeTheirTypesText)
{
    EXPECT_EQ(DeviceType2LocalStr(RT_SIGNAL), L"Signals");
    // RT_MODE has no entry in the language file, so the type's own name comes back; 0 is no known
    // type.
    EXPECT_EQ(DeviceType2LocalStr(RT_MODE), L"RT_MODE");
    EXPECT_EQ(DeviceType2LocalStr(0), L"Unknown");
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    std::wstring root;
    {
        std::unique_lock lock(storage->dataLock);
        // `root` goes in empty and comes back holding the id of the signal root group, which the
        // finds below use.
        storage->PutInGroup(root, Res(RT_SIGNAL, L"S1", L"cam"), nullptr);
    }
    // Handed out unnamed by a multi-record find: the holder's record stays as it is.
    TVK_RESOURCE_LIST held;
    FindLocalMultiResourceByID(RT_SIGNAL, {&root}, held);
    ASSERT_EQ(held.size(), 1u);
    TVK_RESOURCE_PTR found;
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, root, found));
    // The single find names the group, and since `held` is still unnamed, the name was put on
    // another record.
    EXPECT_EQ(found->name, L"Signals");
    EXPECT_TRUE(held.front()->name.empty());
    // The named record must still be a group with its one child, or callers that walk the tree
    // from it would lose S1.
    auto group = std::dynamic_pointer_cast<store::INNER_TVK_RESOURCE_GROUP>(found);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Children().size(), 1u);
    TVK_RESOURCE_PTR again;
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, root, again));
    EXPECT_EQ(again, found); // named once
}

} // namespace
