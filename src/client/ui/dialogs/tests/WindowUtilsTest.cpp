// Window centring, the device list dialog and the extra-data index.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/BaseDeviceInfoDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/WindowUtils.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// QWidgets need a running QApplication, so App() comes before any test body builds one.
class WindowUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
    // Expected positions start from the available geometry of the screen the widget is on, so they
    // hold for any screen size and leave out space the desktop reserves.
    static QRect WorkArea(QWidget &w) { return w.screen()->availableGeometry(); }
};

} // namespace

TEST_F(WindowUtilsTest, AnOwnerlessWindowCentresOnItsWorkArea)
{
    QWidget wnd;
    wnd.resize(300, 200);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    ASSERT_TRUE(SUICenterWnd(&wnd));
    const QRect area = WorkArea(wnd);
    const QSize f = wnd.frameGeometry().size();
    // The two halves are divided separately, which matters for odd sizes: an area from 0 to 1920
    // and a frame 301 wide give 960 - 150 = 810, while (1920 - 301) / 2 would give 809. The far
    // edge is written as left plus width because QRect::right() is one less.
    EXPECT_EQ(wnd.frameGeometry().topLeft(), QPoint((area.left() + area.left() + area.width()) / 2 - f.width() / 2,
                                                    (area.top() + area.top() + area.height()) / 2 - f.height() / 2));
}

TEST_F(WindowUtilsTest, AMinimisedOwnerCountsAsNone)
{
    QWidget owner;
    owner.setGeometry(10, 10, 200, 100);
    owner.showMinimized();
    // Minimising goes through the window system and may take effect later; centring before that
    // would still meet a normal owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.isMinimized(); }, 2000));
    QWidget wnd(&owner, Qt::Window);
    wnd.resize(300, 200);
    wnd.show(); // a made window: its position is its frame's
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    ASSERT_TRUE(SUICenterWnd(&wnd));
    const QRect area = WorkArea(wnd);
    const QSize f = wnd.frameGeometry().size();
    // The same sums as for a window without an owner. The owner's own centre is near (110, 60), so
    // a position taken from it would not match.
    EXPECT_EQ(wnd.frameGeometry().left(), (area.left() + area.left() + area.width()) / 2 - f.width() / 2);
    EXPECT_EQ(wnd.frameGeometry().top(), (area.top() + area.top() + area.height()) / 2 - f.height() / 2);
}

TEST_F(WindowUtilsTest, AWideWindowOverOneNearTheRightEdgeEndsOnTheWorkArea)
{
    QWidget owner;
    owner.show();
    const QRect area = WorkArea(owner);
    // The owner ends 10 short of the area's right edge and its centre lies 110 short of it. A
    // window 600 wide centred there would reach 190 past the edge, so it has to be moved left
    // until its frame ends on it.
    owner.setGeometry(area.left() + area.width() - 210, area.top() + 100, 200, 100);
    QWidget wnd(&owner, Qt::Window);
    wnd.resize(600, 100);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    ASSERT_TRUE(SUICenterWnd(&wnd));
    EXPECT_EQ(wnd.frameGeometry().left() + wnd.frameGeometry().width(), area.left() + area.width());
    // Vertically centred on the owner.
    EXPECT_EQ(wnd.frameGeometry().top(), owner.frameGeometry().top());
}

TEST_F(WindowUtilsTest, AChildCentresOverItsParentsClientArea)
{
    QWidget parent;
    parent.resize(400, 300);
    QWidget child(&parent);
    child.resize(100, 50);
    ASSERT_TRUE(SUICenterWnd(&child));
    // Relative to the parent: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
    EXPECT_EQ(child.pos(), QPoint(150, 125));
    QWidget corner(&parent);
    corner.setGeometry(300, 250, 100, 50);
    child.resize(180, 50);
    ASSERT_TRUE(SUICenterWnd(&child, &corner));
    // The corner's centre is x = 350, so a child 180 wide would run from 260 to 440, past the
    // parent's 400; it is moved back to 220. Vertically the heights are equal, so it keeps the
    // corner's 250.
    EXPECT_EQ(child.pos(), QPoint(400 - 180, 250)); // kept inside the parent
}

TEST_F(WindowUtilsTest, ExtraKeysWithEqualNamesLeaveOneEntry)
{
    const std::map<std::wstring, std::wstring> extra = {
        {L"IDS_STR_RESOURCENAME", L"n"}, {L"no_text_a", L"1"}, {L"no_text_b", L"2"}, {L"", L"skipped"}};
    std::map<std::wstring, ExtraDataRef> byName;
    TransformExtraData(extra, byName);
    const std::wstring name = getLangDesc(ui::LibraryModuleName(), L"IDS_STR_RESOURCENAME");
    // With an empty name this entry would fall together with the two keys that have no text, and
    // the count of two below would mean nothing.
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(byName.size(), 2u);
    ASSERT_TRUE(byName.count(name));
    // Addresses are compared, not texts: the entry points at the key inside the source map, so
    // that map has to outlive byName.
    EXPECT_EQ(byName[name].key, &extra.find(L"IDS_STR_RESOURCENAME")->first);
    EXPECT_EQ(*byName[name].value, L"n");
    // Both keys without a text give the empty name: the last in key order stays.
    ASSERT_TRUE(byName.count(L""));
    EXPECT_EQ(*byName[L""].key, L"no_text_b");
    // Nothing for an empty map.
    std::map<std::wstring, ExtraDataRef> untouched;
    TransformExtraData({}, untouched);
    EXPECT_TRUE(untouched.empty());
}

TEST_F(WindowUtilsTest, TheDeviceDialogListsInReverseOrderAndKeepsTemplateCaptions)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> resources;
    for (const wchar_t *n : {L"A", L"B", L"C"}) {
        auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
        p->type = RT_PROCESSOR;
        p->oid = n;
        p->name = n;
        p->model = std::wstring(L"model ") + n;
        resources.push_back(p);
    }
    CBaseDeviceInfoDlg dlg;
    dlg.m_message = L"in use";
    // The dialog gets the address of a local list; the list is declared first and so is destroyed
    // after the dialog.
    dlg.m_resources = &resources;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CSUIListCtrl *list = dlg.List();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 1), L"C");
    EXPECT_EQ(list->GetItemText(1, 1), L"B");
    EXPECT_EQ(list->GetItemText(2, 1), L"A");
    EXPECT_EQ(list->GetItemText(0, 2), L"model C");
    EXPECT_EQ(list->GetItemText(0, 0), DeviceType2LocalStr(RT_PROCESSOR));
    EXPECT_EQ(list->GetColumnWidth(0), 70);
    EXPECT_EQ(list->GetColumnWidth(1), 248);
    EXPECT_EQ(list->GetColumnWidth(2), 120);
    EXPECT_EQ(dlg.Label()->GetWindowText(), L"in use");
    // The test program's own module has no "IDOK"/"IDCANCEL" texts: the UI
    // library's own words, in the loaded language (English), never a
    // Chinese text fixed in the source.
    EXPECT_EQ(dlg.FirstButton()->text(), QStringLiteral("Yes"));
    EXPECT_EQ(dlg.SecondButton()->text(), QStringLiteral("No"));
    QTest::mouseClick(dlg.SecondButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), ui::IDCANCEL);
    // An answer closes the dialog, so it is shown again before the next one. It runs without
    // exec(), and QTest delivers the click or key before returning, so result() can be read at
    // once.
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), ui::IDCANCEL);
    dlg.show();
    QTest::mouseClick(dlg.FirstButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), ui::IDOK);
}
