// The window tab's list: rows from the cache by handle with signal name,
// type text and the opener's name, address and client; mode-preview windows
// never listed; a pushed open appends a row with empty user columns, a
// replacement changes the first row of its handle, a close removes the
// first row of its handle.
#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "lists/DlgWndList.h"
#include "lists/RunInfoRules.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <gtest/gtest.h>

using namespace ommgr;

namespace {

// Returns the key itself as the text, so the expectations below can name a key such as "NoSignal"
// and need no language file.
std::wstring WindowTabText(const wchar_t *key, const wchar_t *) { return key; }

// An empty signal leaves spathroad empty, which is how a test gets a window without a signal. The
// user is the record id RT_USER.op, not the name a row is expected to show.
std::shared_ptr<TVK_WINDOW> Window(std::uint32_t handle, const std::wstring &signal, std::int32_t type = 1)
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = handle;
    w->type = type;
    if (!signal.empty()) {
        WND_SPATH_NODE hop;
        hop.src.oid = signal;
        w->spathroad.push_back(hop);
    }
    w->user = L"RT_USER.op";
    w->ip = L"10.0.0.7";
    w->UserAgent = L"client 1";
    return w;
}

class WndList : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        // The helper comes up before the core and before the agents are registered; TearDown goes
        // the other way round.
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        // The store owns the agent once it is registered, so TearDown does not delete it.
        auto *signalStore = new store_double::TableAgent(RT_SIGNAL);
        for (const auto &[id, name] : {std::pair{L"RT_SIGNAL.a", L"Camera A"}, std::pair{L"RT_SIGNAL.b", L"Camera B"}}) {
            auto s = std::make_shared<TVK_RESOURCE>();
            s->oid = id;
            s->type = RT_SIGNAL;
            s->name = name;
            signalStore->records.push_back(s);
        }
        RegisterLocalResourceAgent(signalStore);
        auto *users = new store_double::TableAgent(RT_USER);
        // This record's id and name differ, so the test can name the opener either way: as
        // "RT_USER.op" or as "operator".
        auto u = std::make_shared<TVK_RESOURCE>();
        u->oid = L"RT_USER.op";
        u->type = RT_USER;
        u->name = L"operator";
        users->records.push_back(u);
        RegisterLocalResourceAgent(users);
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // Reads one column from the top row down, so comparing the result checks the order of the rows
    // as well as their texts.
    std::vector<std::wstring> Column(const CDlgWndList &list, int column) const
    {
        std::vector<std::wstring> out;
        for (int r = 0; r < list.List()->GetItemCount(); ++r)
            out.push_back(list.List()->GetItemText(r, column));
        return out;
    }
};

TEST_F(WndList, RowsFollowTheCacheAndThePushedEvents)
{
    CWallWindowCache cache;
    auto preview = Window(2, L"RT_SIGNAL.a");
    preview->ModePreviewWinType = true;
    auto captioned = Window(9, L"");
    captioned->caption = L"Browser";
    // Opened in the order 7, 2, 9, 3, so the expected 3, 7, 9 can't come from insertion order.
    cache.Opened(L"w", Window(7, L"RT_SIGNAL.a"));
    cache.Opened(L"w", preview);
    cache.Opened(L"w", captioned);
    cache.Opened(L"w", Window(3, L""));
    CDlgWndList list(&WindowTabText);
    list.Fill(cache.Build(L"w"));
    EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"3", L"7", L"9"})) << "by handle, no preview window";
    // Handle 3 has neither signal nor caption and gets the placeholder key; handle 9 has no signal
    // either but shows its caption.
    EXPECT_EQ(Column(list, 1), (std::vector<std::wstring>{L"NoSignal", L"Camera A", L"Browser"}));
    EXPECT_EQ(list.List()->GetItemText(1, 2), WndType2LocalStr(1));
    EXPECT_EQ(Column(list, 3), (std::vector<std::wstring>(3, L"operator")));
    {
        // The master names the opener by login name; an unknown one shows nothing.
        CWallWindowCache byName;
        auto named = Window(4, L"RT_SIGNAL.a"), unknown = Window(5, L"RT_SIGNAL.a");
        named->user = L"operator";
        unknown->user = L"nobody";
        byName.Opened(L"w", named);
        byName.Opened(L"w", unknown);
        CDlgWndList other(&WindowTabText);
        other.Fill(byName.Build(L"w"));
        EXPECT_EQ(Column(other, 3), (std::vector<std::wstring>{L"operator", L""}));
    }
    EXPECT_EQ(list.List()->GetItemText(1, 4), L"10.0.0.7");
    EXPECT_EQ(list.List()->GetItemText(1, 5), L"client 1");
    // The item data carries the window handle, not the row index: row 1 holds 7.
    EXPECT_EQ(list.List()->GetItemData(1), 7u);

    // The same preview window now comes by the pushed path, which has to skip it as the rebuild
    // did. Handle 7 is already listed, yet its new row goes to the end, at index 3, out of handle
    // order.
    list.AddRows({Window(7, L"RT_SIGNAL.b"), preview});
    EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"3", L"7", L"9", L"7"})) << "a second row of handle 7";
    EXPECT_EQ(list.List()->GetItemText(3, 3), L"") << "user columns empty until the rebuild";

    // Handle 7 now has rows 1 and 3. Row 3 already reads "Camera B", so only row 1 can show that
    // the update landed on the first match.
    list.UpdateRows({Window(7, L"RT_SIGNAL.b", 2)});
    EXPECT_EQ(list.List()->GetItemText(1, 1), L"Camera B") << "the first row of the handle";
    EXPECT_EQ(list.List()->GetItemText(1, 2), WndType2LocalStr(2));

    // One handle removes one row, even when two carry it: 3, 7, 9, 7 becomes 3, 9, 7.
    list.DeleteRows({7});
    EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"3", L"9", L"7"})) << "the upper row went";
    // A handle without a row changes nothing.
    list.DeleteRows({42});
    EXPECT_EQ(list.List()->GetItemCount(), 3);

    // After the deletion rows 0 and 2 hold handles 3 and 7, so the selection must come back as
    // handles and not as indexes; row 1, handle 9, stays out.
    list.List()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.List()->SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    EXPECT_EQ(list.SelectedHandles(), (std::set<std::uint32_t>{3, 7}));
}

} // namespace
