// Another plug-in's items in the wall view's window menu: the test signal
// source adds a command and a sub-menu through the wall-menu events while
// the wall view runs; they show where the request put them, run their
// callback, keep the state it set, change their text and leave with the
// source's stop, without touching the menu file's items.
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"
#include "signal_source/TestSignalSource.h"

#include "../ViewWallMgr.h"
#include "../menus/WallMenuManager.h"

#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <filesystem>

using namespace walltest;
using namespace wallview;

namespace {

class WallMenuPlugins : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        ResetSysOptionsForTest();
        char pattern[] = "/tmp/wallview-menus-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CViewWallMgr::GetInstance().SetDataFolderForTest(folder);
        host = std::make_unique<WallViewTestHost>();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        CViewWallMgr::GetInstance().Start(&info);
    }
    void TearDown() override
    {
        xmlmenu::SetTrackHook({});
        TestSignalSource::Instance().Stop();
        CViewWallMgr::GetInstance().Stop();
        host.reset();
        std::filesystem::remove_all(folder);
        WallFixture::TearDown();
    }
    // The window menu's first-level entries (texts) and the choice of the
    // entry with `choose`; the checked state of every entry.
    int Track(const std::wstring &choose, std::map<std::wstring, bool> *checked = nullptr)
    {
        xmlmenu::SetTrackHook([&](CSUIMenu &menu, const std::vector<MenuPopupEntry> &entries) {
            if (checked) {
                std::function<void(QMenu *)> walk = [&](QMenu *m) {
                    for (QAction *a : m->actions()) {
                        (*checked)[a->text().toStdWString()] = a->isChecked();
                        if (a->menu())
                            walk(a->menu());
                    }
                };
                walk(menu.Menu());
            }
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].text == choose)
                    return static_cast<int>(i + 1);
            return 0;
        });
        return CWallMenuManager::GetInstance().TrackMenu(kWndMenuId, 0, 0, nullptr, nullptr);
    }
    std::vector<std::pair<std::wstring, std::uint32_t>> FirstLevel()
    {
        MenuNode root;
        std::vector<std::pair<std::wstring, std::uint32_t>> out;
        if (CWallMenuManager::GetInstance().GetMenuManager()->CopyMenu(kWndMenuId, &root))
            for (const MenuNode &c : root.children)
                out.emplace_back(c.key, c.id);
        return out;
    }
    std::filesystem::path folder;
    std::unique_ptr<WallViewTestHost> host;
};

TEST_F(WallMenuPlugins, TheSignalSourcesItemsComeRunAndGo)
{
    const auto before = FirstLevel();
    TestSignalSource &source = TestSignalSource::Instance();
    source.Start();
    const auto with = FirstLevel();
    ASSERT_EQ(with.size(), before.size() + 2);
    const auto at = [&](std::uint32_t id, bool local) {
        for (std::size_t i = 0; i < with.size(); ++i)
            if (with[i].second == id && (with[i].first == kLocalPluginKey) == local)
                return static_cast<int>(i);
        return -1;
    };
    // Before the separator 216, in the request's order.
    EXPECT_EQ(at(TestSignalSource::kMenuCommand, false) + 1, at(TestSignalSource::kSubMenu, false));
    EXPECT_EQ(at(TestSignalSource::kSubMenu, false) + 1, at(216, true));

    EXPECT_EQ(Track(L"Source command"), 0);
    auto calls = source.MenuCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, TestSignalSource::kMenuCommand);
    EXPECT_EQ(calls[0].state, 1u);
    EXPECT_EQ(calls[0].userParam, 900u);

    // The sub-item's callback sets bit 1: checked the next time.
    EXPECT_EQ(Track(L"Source item one"), 0);
    calls = source.MenuCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].userParam, 11u);
    std::map<std::wstring, bool> checked;
    Track(L"", &checked);
    EXPECT_TRUE(checked[L"Source item one"]);
    EXPECT_FALSE(checked[L"Source item two"]);

    source.RenameMenuCommand(L"Renamed command");
    checked.clear();
    Track(L"", &checked);
    EXPECT_TRUE(checked.count(L"Renamed command"));
    EXPECT_FALSE(checked.count(L"Source command"));

    // Its stop removes exactly its own items.
    source.Stop();
    EXPECT_EQ(FirstLevel(), before);
}

} // namespace
