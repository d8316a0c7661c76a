// The matrix pane in process: rows with their online pictures from the
// master's online states (after a load and after a pushed change), the
// hover tip asked once per row entered, the device events by control
// string's host, the context menu by selection, model, output kind and
// role, the shared resource dialogs, the deletion (Ctrl held: no question),
// the Digibird channel re-read, and the power commands (asked first, a
// refusal shown).
#include "MatrixTestSupport.h"

#include "pane/MatrixDlg.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QMenu>

#include <gtest/gtest.h>

using namespace matrixtest;
using namespace matrixplugin;
using pluginkit::CITVKNotifier;

namespace {

using uitest::FindAction;

// Drives a real pane against a scripted fake master and checks what it sends and what its rows
// show. SetUp puts the matrices and the answer handler in place first, then builds the pane and
// waits until its load has ended, so a test starts from seven rows and an idle pane. The pane's
// questions and dialogs are replaced by callbacks that count or record. A test changes the answers
// or the selection, issues a command, waits with WaitIdle and compares the requests of one code
// with a count taken before.
class MatrixPane : public MatrixFixture {
protected:
    void SetUp() override
    {
        MatrixFixture::SetUp();
        // The store keeps what it read first: every test's matrices are here.
        auto bilx = Matrix(L"RT_MATRIX.x", L"Bilx", L"plain", L"10.0.5.1");
        bilx->output = kBilxOutput;
        SetMatrices({Matrix(L"RT_MATRIX.a", L"Alpha", L"plain", L"10.0.0.11:5000"),
                     Matrix(L"RT_MATRIX.b", L"Beta", L"plain", L"10.0.0.1:5000"),
                     Matrix(L"RT_MATRIX.long", std::wstring(31, L'm'), L"plain", L"10.0.2.1"),
                     Matrix(L"RT_MATRIX.p", L"Power", kPowerModel, L"10.0.3.1"),
                     Matrix(L"RT_MATRIX.q", L"Lower", L"vethi3000(ipvideo-out)", L"10.0.4.1"), bilx,
                     Matrix(L"RT_MATRIX.d", L"Digi", L"digibird(ipvideo)*", L"10.0.6.1")});
        // Five of the seven matrices are left out of the answer, which lets a test see what a row
        // shows when the master says nothing about it.
        states = {{L"RT_MATRIX.a", 1}, {L"RT_MATRIX.b", 0}};
        // The handler reads states and refusedCode afresh for each request, so a test can change
        // the master's behaviour between two commands. The online question is matched first and
        // refusedCode after it; other requests get a plain success.
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(answerLock);
            if (r.header.code == 0xA0B0)
                return OnlineReply(states);
            if (r.header.code == refusedCode)
                return fake::Reply(0x5, L"", L"E.7");
            return fake::Reply(0);
        });
        pane = std::make_unique<CMatrixDlg>();
        pane->askDelete = [this](QWidget *) {
            ++askedDelete;
            return true;
        };
        // The texts are stored before the answer is given, so they can be checked after a
        // cancelled command too.
        pane->askPower = [this](const std::wstring &text, const std::wstring &caption) {
            powerText = text;
            powerCaption = caption;
            return answerOk;
        };
        pane->showDeviceFailure = [this](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) { ++failures; };
        pane->viewResource = [this](int type, const std::wstring &id) { calls.push_back(L"view " + Key(type, id)); };
        pane->modifyResource = [this](int type, const std::wstring &id) {
            calls.push_back(L"modify " + Key(type, id));
        };
        pane->addResource = [this](int type) { calls.push_back(L"add " + std::to_wstring(type)); };
        pane->resize(300, 400);
        pane->show();
        // The row count alone is too early to start: the online question may still be running, and
        // its request would then fall into a count a test takes as its baseline. The second wait
        // closes that gap.
        ASSERT_TRUE(SpinUntil([&] { return pane->List()->GetItemCount() == 7; }));
        ASSERT_TRUE(SpinUntil([&] { return !pane->Busy(); }));
    }
    void TearDown() override
    {
        // The key state is not kept in the pane, so a held Ctrl would outlive this test unless the
        // provider is emptied here. The pane goes next, while the client core it works on is still
        // up.
        SetKeyStateProvider({});
        pane.reset();
        MatrixFixture::TearDown();
    }
    // Joins type and id into one comparable string: 4097 and RT_MATRIX.b give "4097 RT_MATRIX.b".
    static std::wstring Key(int type, const std::wstring &id) { return std::to_wstring(type) + L" " + id; }
    int Row(const std::wstring &id) const { return pane->List()->FindResourceItem(id); }
    int Image(const std::wstring &id) const { return pane->List()->RowImage(Row(id)); }
    // Replaces the selection instead of adding to it; an empty id only clears it.
    void Select(const std::wstring &id)
    {
        pane->List()->clearSelection();
        if (!id.empty())
            pane->List()->SetItemState(Row(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    bool WaitIdle() { return SpinUntil([&] { return !pane->Busy(); }); }

    std::unique_ptr<CMatrixDlg> pane;
    // Guards states and refusedCode, the two values the handler reads. Hold it only for the change
    // itself: a test that waits for the pane while holding it keeps the handler from answering.
    std::mutex answerLock;
    std::map<std::wstring, int> states;
    std::uint32_t refusedCode = 0;
    int askedDelete = 0, failures = 0;
    bool answerOk = true;
    std::wstring powerText, powerCaption;
    std::vector<std::wstring> calls;
};

TEST_F(MatrixPane, RowsShowTheirOnlineStateInThePaneColours)
{
    EXPECT_EQ(Image(L"RT_MATRIX.a"), kImageOnline);
    EXPECT_EQ(Image(L"RT_MATRIX.b"), kImageOffline);
    EXPECT_EQ(Image(L"RT_MATRIX.long"), kImageOnline) << "a matrix the answer lacks keeps its picture";
    // The name has 31 characters, one more than is shown: 30 stay and three dots follow, so the
    // shown text is longer than the name.
    EXPECT_EQ(pane->List()->GetItemText(Row(L"RT_MATRIX.long"), 0), std::wstring(30, L'm') + L"...");
    EXPECT_EQ(pane->List()->Body(), QColor(52, 52, 52));
    EXPECT_EQ(pane->List()->TextColor(), QColor(Qt::white));
    EXPECT_EQ(pane->List()->windowTitle(), QStringLiteral("Matrix list"));
    EXPECT_FALSE(pane->List()->RowPicture(Row(L"RT_MATRIX.b")).isNull()) << "the offline picture is drawn";
    // One request covers the whole load; the rows are not asked one by one.
    ASSERT_EQ(RequestsWithCode(0xA0B0).size(), 1u);
    const std::wstring body = RequestsWithCode(0xA0B0)[0].body;
    for (const wchar_t *id : {L"RT_MATRIX.a", L"RT_MATRIX.b", L"RT_MATRIX.long"})
        EXPECT_NE(body.find(id), std::wstring::npos) << "every row is asked";
}

TEST_F(MatrixPane, PushedAdditionsAndChangesAskTheStatesAgainOtherKindsDoNot)
{
    {
        std::lock_guard<std::mutex> g(answerLock);
        // The reverse of SetUp's states, so the pictures at the end can only come from a later
        // answer.
        states = {{L"RT_MATRIX.a", 0}, {L"RT_MATRIX.b", 1}};
    }
    struct Case {
        int kind;
        bool asksAgain;
    };
    // The move comes last and must leave the count as it is, while the two kinds before it each
    // add one.
    for (const Case c : {Case{CITVKNotifier::kModified, true}, Case{CITVKNotifier::kAdded, true},
                         Case{CITVKNotifier::kMoved, false}}) {
        const std::size_t before = RequestsWithCode(0xA0B0).size();
        CITVKNotifier *notifier = MatrixMgr().Notifier();
        ASSERT_NE(notifier, nullptr);
        std::shared_ptr<TVK_RESOURCE> changed = Matrix(L"RT_MATRIX.a", L"Alpha", L"plain", L"10.0.0.11:5000");
        if (c.kind == CITVKNotifier::kModified)
            notifier->OnModify(L"", changed);
        else if (c.kind == CITVKNotifier::kAdded)
            notifier->OnAdd(L"", changed);
        else
            notifier->OnMove(L"g1", L"g2", changed);
        // The notifier delivers later, not inside the call. Without this wait WaitIdle could
        // succeed before the pane has heard of the change, and the count would be taken too early.
        ASSERT_TRUE(SpinUntil([&] { return notifier->QueuedCount() == 0 && !notifier->DeliveryPending(); }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(RequestsWithCode(0xA0B0).size(), before + (c.asksAgain ? 1 : 0)) << c.kind;
    }
    EXPECT_EQ(Image(L"RT_MATRIX.a"), kImageOffline);
    EXPECT_EQ(Image(L"RT_MATRIX.b"), kImageOnline);
}

TEST_F(MatrixPane, HoveringARowAsksOnceAndTheTipNamesAddressAndState)
{
    const std::size_t before = RequestsWithCode(0xA0B0).size();
    pane->List()->HoverRow(Row(L"RT_MATRIX.b"));
    pane->List()->HoverRow(Row(L"RT_MATRIX.b")); // still the same row
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(RequestsWithCode(0xA0B0).size(), before + 1);
    const std::wstring tip = pane->List()->TipDescription(*pane->List()->GetItemResource(Row(L"RT_MATRIX.b")));
    EXPECT_NE(tip.find(L"IP: 10.1.1.1"), std::wstring::npos) << std::string(tip.begin(), tip.end());
    EXPECT_NE(tip.find(L"Online status: Offline"), std::wstring::npos);
}

TEST_F(MatrixPane, ADeviceEventMarksTheRowWhoseHostIsTheName)
{
    struct Case {
        const char *what;
        std::int32_t type;
        std::wstring device;
        std::uint32_t code;
        int imageA, imageB;
    };
    // The cases run in order on one pane and each builds on the pictures left by the one before.
    // Beta goes online, then offline; the third event takes Alpha offline, where it stays to the
    // end. Inserting or reordering a case therefore changes the expectations after it. The RT_DVS
    // case names Alpha's own host with code 1, so it would turn Alpha online if the type were not
    // looked at.
    const Case cases[] = {
        {"equal host wins over an earlier row containing it", RT_MATRIX, L"10.0.0.1", 1, kImageOnline, kImageOnline},
        {"code 0 marks offline", RT_MATRIX, L"10.0.0.1", 0, kImageOnline, kImageOffline},
        {"a network decoder's event counts", RT_NDECOLLATOR, L"10.0.0.11", 0, kImageOffline, kImageOffline},
        {"substring when no host is equal", RT_MATRIX, L"10.0.0.1", 1, kImageOffline, kImageOnline},
        {"another device type is ignored", RT_DVS, L"10.0.0.11", 1, kImageOffline, kImageOnline},
        {"a name no row has changes nothing", RT_MATRIX, L"10.9.9.9", 1, kImageOffline, kImageOnline},
    };
    for (const Case &c : cases) {
        auto event = std::make_shared<STU_EVENT_INFO>();
        event->type = c.type;
        event->device = c.device;
        event->code = c.code;
        pane->OnDeviceEvent(event);
        EXPECT_EQ(Image(L"RT_MATRIX.a"), c.imageA) << c.what;
        EXPECT_EQ(Image(L"RT_MATRIX.b"), c.imageB) << c.what;
    }
    EXPECT_EQ(RowOfDeviceName({L"10.0.0.11:1", L"x10.0.0.1"}, L"10.0.0.1"), 0) << "substring rule, first row";
    // An empty name is contained in every string, so it needs its own answer of -1 or it would
    // match the first row.
    EXPECT_EQ(RowOfDeviceName({L"10.0.0.1"}, L""), -1);
}

TEST_F(MatrixPane, TheMenuFollowsSelectionModelOutputKindAndRole)
{
    struct Case {
        const char *what;
        const wchar_t *user, *row;
        std::vector<unsigned> shown;
        std::vector<unsigned> enabled;
    };
    // Also the full expectation for RT_MATRIX.q: its model differs from the power model in letter
    // case, and the comparison is exact, so no power items appear.
    const std::vector<unsigned> rowItems = {kCmdView, kCmdAdd, kCmdModify, kCmdDelete, kCmdRefresh};
    // Both lists are compared in menu order, so moving an item breaks a case as surely as dropping
    // it. The operator sees the same seven items as the administrator on the power matrix, but
    // only view and refresh are enabled: the role greys items out, while model and outputs decide
    // which are there.
    const Case cases[] = {
        {"no selection", L"RT_USER.admin", L"", {kCmdAdd, kCmdRefresh}, {kCmdAdd, kCmdRefresh}},
        {"power model", L"RT_USER.admin", L"RT_MATRIX.p",
         {kCmdView, kCmdAdd, kCmdModify, kCmdDelete, kCmdRefresh, kCmdPowerOff, kCmdReboot},
         {kCmdView, kCmdAdd, kCmdModify, kCmdDelete, kCmdRefresh, kCmdPowerOff, kCmdReboot}},
        {"power model in other letter case", L"RT_USER.admin", L"RT_MATRIX.q", rowItems, rowItems},
        {"BILX outputs", L"RT_USER.admin", L"RT_MATRIX.x",
         {kCmdView, kCmdChannelView, kCmdAdd, kCmdModify, kCmdDelete, kCmdRefresh},
         {kCmdView, kCmdChannelView, kCmdAdd, kCmdModify, kCmdDelete, kCmdRefresh}},
        {"operator", L"RT_USER.op", L"RT_MATRIX.p",
         {kCmdView, kCmdAdd, kCmdModify, kCmdDelete, kCmdRefresh, kCmdPowerOff, kCmdReboot},
         {kCmdView, kCmdRefresh}},
    };
    for (const Case &c : cases) {
        // The login comes before the menu is built, because the role is taken into account while
        // building.
        LoginAs(c.user);
        Select(c.row);
        std::unique_ptr<CSUIMenu> menu = pane->BuildContextMenu(QPoint(5, 5));
        ASSERT_TRUE(menu) << c.what;
        std::vector<unsigned> shown, enabled;
        for (QAction *a : menu->Menu()->actions())
            if (!a->isSeparator()) {
                shown.push_back(a->data().toUInt());
                if (a->isEnabled())
                    enabled.push_back(a->data().toUInt());
            }
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_EQ(FindAction(menu->Menu(), kCmdControl), nullptr) << c.what << ": the control item never shows";
    }
    EXPECT_EQ(pane->BuildContextMenu(std::nullopt), nullptr) << "the menu key shows nothing";
}

TEST_F(MatrixPane, ViewModifyAndAddOpenTheSharedDialogs)
{
    Select(L"RT_MATRIX.b");
    pane->OnCommand(kCmdView);
    pane->OnCommand(kCmdModify);
    // Adding hands over the type alone, although a row is selected.
    pane->OnCommand(kCmdAdd);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"view 4097 RT_MATRIX.b", L"modify 4097 RT_MATRIX.b", L"add 4097"}));
    Select(L"");
    pane->OnCommand(kCmdView);
    EXPECT_EQ(calls.size(), 3u) << "nothing to view without a selection";
}

TEST_F(MatrixPane, DeletingWithCtrlHeldAsksNothing)
{
    struct Case {
        bool ctrl;
        int asked;
    };
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        askedDelete = 0;
        // The high bit of the short means "key down", as with the Windows key state call. The case
        // is captured by value because the provider stays installed after this round's c is gone.
        SetKeyStateProvider([c](int key) -> short { return c.ctrl && key == VK_CONTROL ? short(0x8000) : short(0); });
        // The same row serves both rounds: the fake master accepts the deletion but pushes no
        // removal, so Alpha is still listed the second time.
        Select(L"RT_MATRIX.a");
        const std::size_t before = RequestsWithCode(0x2008).size();
        pane->OnCommand(kCmdDelete);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(askedDelete, c.asked);
        ASSERT_EQ(RequestsWithCode(0x2008).size(), before + 1);
        EXPECT_NE(RequestsWithCode(0x2008).back().body.find(L"RT_MATRIX.a"), std::wstring::npos);
    }
}

TEST_F(MatrixPane, RefreshOfADigibirdMatrixAsksTheMasterToReReadItsChannels)
{
    // The list load shows itself by its online question, so counting 0xA0B0 tells whether the list
    // was reloaded.
    const std::size_t loads = RequestsWithCode(0xA0B0).size();
    Select(L"RT_MATRIX.d");
    pane->OnCommand(kCmdRefresh);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(RequestsWithCode(0x5013).size(), 1u);
    EXPECT_NE(RequestsWithCode(0x5013)[0].body.find(L"RT_MATRIX.d"), std::wstring::npos);
    EXPECT_EQ(RequestsWithCode(0xA0B0).size(), loads) << "the list is not reloaded";
    Select(L"RT_MATRIX.a");
    pane->OnCommand(kCmdRefresh);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(RequestsWithCode(0x5013).size(), 1u);
    EXPECT_EQ(RequestsWithCode(0xA0B0).size(), loads + 1) << "another model reloads";
}

TEST_F(MatrixPane, PowerCommandsAskFirstAndShowARefusal)
{
    Select(L"RT_MATRIX.p");
    // The cancelled run comes first, while no 0x4011 has been sent yet, so an empty request list
    // is proof enough.
    answerOk = false;
    pane->OnCommand(kCmdPowerOff);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(powerText.find(L"\"Power\""), std::wstring::npos);
    EXPECT_NE(powerCaption.find(std::wstring(L"[") + kPowerModel + L"]"), std::wstring::npos);
    EXPECT_TRUE(RequestsWithCode(0x4011).empty()) << "Cancel sends nothing";

    answerOk = true;
    struct Case {
        unsigned command;
        const wchar_t *value;
        bool refused;
    };
    // Both commands travel under the same code 0x4011 and differ by the value in the body. The
    // accepted one shows that success raises no failure message, the refused one that exactly one
    // is shown.
    for (const Case c : {Case{kCmdPowerOff, L"off", false}, Case{kCmdReboot, L"reboot", true}}) {
        {
            std::lock_guard<std::mutex> g(answerLock);
            // 0 switches the refusal off again; it matches none of the codes these commands send.
            refusedCode = c.refused ? 0x4011 : 0;
        }
        failures = 0;
        const std::size_t before = RequestsWithCode(0x4011).size();
        pane->OnCommand(c.command);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(RequestsWithCode(0x4011).size(), before + 1);
        const std::wstring body = RequestsWithCode(0x4011).back().body;
        // The parts are searched one by one, so the test does not depend on their order in the
        // body.
        for (const std::wstring &part : {std::wstring(L"RT_MATRIX.p"), std::wstring(L"power"),
                                         std::wstring(c.value), std::wstring(L"strModel"), std::wstring(kPowerModel)})
            EXPECT_NE(body.find(part), std::wstring::npos) << std::string(part.begin(), part.end());
        EXPECT_EQ(failures, c.refused ? 1 : 0);
    }
}

} // namespace
