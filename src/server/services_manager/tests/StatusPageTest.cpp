// The status page as a user sees it: each state's text, the button's text
// and whether it can be pressed, and the request a press sends.
#include "UiTestMain.h"

#include "pages/StatusPage.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QTest>

using namespace svcmgr;

namespace {
// The owner is both constructor arguments of the page and collects the messages the page sends, so
// a test reads the requests from owner.messages.
struct Page {
    uitest::MessageOwner owner;
    CManagerSrvPage *page = nullptr;
    Page()
    {
        owner.resize(600, 400);
        page = new CManagerSrvPage(&owner, &owner);
        // Called by hand, before the window shows; the start-state test relies on this call alone
        // and sets no state itself.
        page->OnInitDialog();
        owner.show();
    }
};
} // namespace

TEST(StatusPage, RowsStartNotInstalledWithADisabledStartButton)
{
    test::StartUi();
    Page p;
    for (Service s : kAllServices) {
        EXPECT_EQ(p.page->State(s), state::kNotInstalled);
        // The uninstall text is the row's state here, while the button keeps the start text and is
        // disabled, the same trio that code 9 gives in the table below.
        EXPECT_EQ(p.page->StateText(s)->GetText(), Text(L"IDS_STR_UNINSTALL"));
        EXPECT_EQ(p.page->Button(s)->text().toStdWString(), Text(L"IDS_STR_START"));
        EXPECT_FALSE(p.page->Button(s)->isEnabled());
    }
}

TEST(StatusPage, EachStateShowsItsTextAndButton)
{
    test::StartUi();
    // The button's text and its enabled flag vary independently: code 9 shows the start text but
    // is disabled, code 12 shows the stop text and is enabled although its state text is empty.
    const struct {
        int code;
        const wchar_t *textKey; // null: empty text
        bool startButton;
        bool enabled;
    } cases[] = {
        {1, L"IDS_STR_STOP", true, true},           {2, L"IDS_STR_START_PENDING", false, false},
        {3, L"IDS_STR_STOP_PENDING", false, false}, {4, L"IDS_STR_RUN_INITING", false, true},
        {5, L"IDS_STR_CONTINUE_PENDING", false, false}, {6, L"IDS_STR_PAUSE_PENDING", false, false},
        {7, L"IDS_STR_PAUSE", true, true},          {8, L"IDS_STR_INITED_RUNNING", false, true},
        {9, L"IDS_STR_UNINSTALL", true, false},     {12, nullptr, false, true},
    };
    Page p;
    for (Service s : kAllServices) {
        // One page serves all the cases, so each SetState must replace what the last one left:
        // going from 9 to 12 has to clear the text, switch the button to stop and enable it.
        for (const auto &c : cases) {
            p.page->SetState(s, c.code);
            const std::wstring text = c.textKey ? Text(c.textKey) : std::wstring();
            EXPECT_EQ(p.page->StateText(s)->GetText(), text) << c.code;
            // A key without a text could match an empty label in the comparison above, so a named
            // key must also give a non-empty text.
            if (c.textKey) {
                EXPECT_FALSE(text.empty()) << c.code;
            }
            EXPECT_EQ(p.page->Button(s)->text().toStdWString(), Text(c.startButton ? L"IDS_STR_START" : L"IDS_STR_STOP"))
                << c.code;
            EXPECT_EQ(p.page->Button(s)->isEnabled(), c.enabled) << c.code;
        }
    }
}

TEST(StatusPage, AButtonPressSendsTheRequestOfItsRowsState)
{
    test::StartUi();
    // Only codes that leave the button enabled appear here: 1 and 7 send the row's start request,
    // 4, 8 and 12 its stop request.
    const struct {
        Service service;
        int code;
        unsigned request;
    } cases[] = {
        {Service::Master, 1, WM_SRVMGR_START_MASTER},   {Service::Master, 7, WM_SRVMGR_START_MASTER},
        {Service::Master, 4, WM_SRVMGR_STOP_MASTER},    {Service::Master, 8, WM_SRVMGR_STOP_MASTER},
        {Service::Preview, 1, WM_SRVMGR_START_PREVIEW}, {Service::Preview, 8, WM_SRVMGR_STOP_PREVIEW},
        {Service::GB28181, 7, WM_SRVMGR_START_GB28181}, {Service::GB28181, 4, WM_SRVMGR_STOP_GB28181},
        {Service::GB28181, 12, WM_SRVMGR_STOP_GB28181},
    };
    for (const auto &c : cases) {
        // A new page for each case starts with an empty message list, so the count of one below
        // belongs to this click alone.
        Page p;
        p.page->SetState(c.service, c.code);
        QTest::mouseClick(p.page->Button(c.service), Qt::LeftButton);
        // Fatal, unlike the checks after it, because they index messages[0].
        ASSERT_EQ(p.owner.messages.size(), 1u) << c.code;
        EXPECT_EQ(p.owner.messages[0].message, c.request) << c.code;
        EXPECT_EQ(p.owner.messages[0].wParam, 0u);
        EXPECT_EQ(p.owner.messages[0].lParam, 0);
    }
    // A disabled button sends nothing.
    Page p;
    p.page->SetState(Service::Master, state::kStartPending);
    QTest::mouseClick(p.page->Button(Service::Master), Qt::LeftButton);
    EXPECT_TRUE(p.owner.messages.empty());
}

TEST(StatusPage, WithoutLabelTextsTheTemplateTextsStay)
{
    test::StartUi();
    SetModuleName(L"QSV_ServiceMgr_without_texts");
    Page p;
    // StartUi sets the name only on its first call, so it must be put back here or later tests
    // would look up their texts under the wrong module.
    SetModuleName(L"QSV_ServiceMgr");
    EXPECT_EQ(FindControl<CSUIStatic>(p.page, 1102)->GetWindowText(), L"主服务");
    EXPECT_EQ(FindControl<CSUIStatic>(p.page, 1105)->GetWindowText(), L"回显服务");
    EXPECT_EQ(FindControl<CSUIStatic>(p.page, 1108)->GetWindowText(), L"IPC平台服务");
}
