// The outer mouse: the records of mouse, key, begin and end, mark mode and a
// window without a size; and what reaches the fake master, in order.
#include "SignalTestSupport.h"

#include "kvm/OuterMouseDlg.h"
#include "module/SignalModule.h"

#include <QCL_SoftwareUI/SUIMenu.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>

using namespace signaltest;
using namespace signalplugin;

namespace {

// The record builders are called on the class itself, with no window, store or master, so a
// failure here lies in the scaling or the defaults and not in the sending.
TEST(OuterMouseRecords, MouseKeyAndFlagRecords)
{
    // Both axes are scaled to 1920 whatever the window's shape: x is 100 * 1920 / 400 = 480 and y
    // is 50 * 1920 / 200 = 480.
    const auto move = COuterMouseDlg::MouseRecord(L"S", COuterMouseDlg::kMouseMove, 5, {100, 50}, {400, 200}, false);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->signal, L"S");
    EXPECT_EQ(move->mouseType, 512u);
    EXPECT_EQ(move->mouseFlag, 5u) << "left and middle down";
    EXPECT_EQ(move->x, 480u);
    EXPECT_EQ(move->y, 480u);
    EXPECT_EQ(move->norCo, 1920u);
    EXPECT_EQ(move->flag, L"");
    // The same button bits, 5, are passed with a press and must come out as 0.
    const auto down = COuterMouseDlg::MouseRecord(L"S", COuterMouseDlg::kLeftDown, 5, {0, 0}, {400, 200}, true);
    EXPECT_EQ(down->mouseFlag, 0u) << "button bits on moves only";
    EXPECT_EQ(down->flag, L"mark") << "mark mode marks every mouse record";
    // The size is what the position is divided by, so a zero in either direction gives an empty
    // result instead of a record.
    EXPECT_FALSE(COuterMouseDlg::MouseRecord(L"S", 512, 0, {1, 1}, {0, 200}, false)) << "no width: no record";
    EXPECT_FALSE(COuterMouseDlg::MouseRecord(L"S", 512, 0, {1, 1}, {400, 0}, false)) << "no height: no record";

    // A key record keeps the default mouse type, which equals that of a move, so the mouse type
    // alone does not tell the two apart.
    const KVM key = COuterMouseDlg::KeyRecord(L"S", COuterMouseDlg::kKeyDown, 0x41);
    EXPECT_EQ(key.keyType, 256u);
    EXPECT_EQ(key.keyVirtualCode, 0x41u);
    EXPECT_EQ(key.mouseType, 512u) << "the default";
    for (const wchar_t *flag : {L"begin", L"end"}) {
        const KVM r = COuterMouseDlg::FlagRecord(L"S", flag);
        EXPECT_EQ(r.flag, flag);
        EXPECT_EQ(r.norCo, 1u);
        EXPECT_EQ(r.mouseType, 0u);
        // The cast lets the coordinate be compared with -1 as a signed number; begin and end have
        // no position.
        EXPECT_EQ(static_cast<int>(r.x), -1);
        EXPECT_EQ(static_cast<int>(r.y), -1);
    }
    // Qt's codes for letters and digits already equal the virtual codes, while those of function,
    // arrow and editing keys differ and need translating, so both sorts are sampled. The last row
    // fixes that a key without a counterpart gives 0.
    const struct {
        int qt;
        std::uint32_t vk;
    } keys[] = {{Qt::Key_A, 0x41}, {Qt::Key_Z, 0x5A}, {Qt::Key_0, 0x30}, {Qt::Key_F1, 0x70}, {Qt::Key_F12, 0x7B},
                {Qt::Key_Left, 0x25}, {Qt::Key_Return, 0x0D}, {Qt::Key_Control, 0x11}, {Qt::Key_Delete, 0x2E},
                {Qt::Key_unknown, 0}};
    for (const auto &k : keys)
        EXPECT_EQ(COuterMouseDlg::VirtualKeyOf(k.qt), k.vk) << k.qt;
}

class OuterMouse : public StoreFixture {
protected:
    // The dialog goes before the base class takes down what it sends to.
    void TearDown() override
    {
        dialog.reset();
        StoreFixture::TearDown();
    }
    // Copies the bodies in the order of arrival. Filtering by the code keeps other requests from
    // shifting the indexes the tests use.
    std::vector<std::wstring> KvmBodies()
    {
        std::vector<std::wstring> out;
        for (const auto &r : master->Requests())
            if (r.header.code == 0x3081)
                out.push_back(r.body);
        return out;
    }
    // Held by the fixture so that TearDown still destroys it first when an ASSERT leaves a test
    // early.
    std::unique_ptr<COuterMouseDlg> dialog;
};

TEST_F(OuterMouse, BeginAMoveWithButtonsAKeyAndEndReachTheMasterInOrder)
{
    dialog = std::make_unique<COuterMouseDlg>(L"KVM1");
    dialog->show();
    QWidget *client = dialog->Client();
    dialog->OnMenuCommand(COuterMouseDlg::ID_BEGIN);
    const QPoint at(client->width() / 2, client->height() / 2);
    QTest::mousePress(client, Qt::LeftButton, {}, at);
    QTest::mousePress(client, Qt::MiddleButton, Qt::NoModifier, at);
    // The move is built by hand so that it carries both held buttons; the button argument is
    // NoButton because no button causes a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), client->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::LeftButton | Qt::MiddleButton, {});
    QCoreApplication::sendEvent(client, &move);
    // Keys go to the dialog itself, mouse events to its client widget.
    QTest::keyPress(dialog.get(), Qt::Key_A);
    dialog->OnMenuCommand(COuterMouseDlg::ID_END);
    // The records are sent in the background, so the test waits until nothing is pending and all
    // six have arrived: begin, two presses, the move, the key and end.
    ASSERT_TRUE(SpinUntil([&] { return dialog->Pending() == 0 && KvmBodies().size() == 6; }));
    const auto bodies = KvmBodies();
    auto has = [](const std::wstring &body, const std::wstring &part) { return body.find(part) != std::wstring::npos; };
    EXPECT_TRUE(has(bodies[0], L"<flag>begin</flag>")) << QString::fromStdWString(bodies[0]).toStdString();
    EXPECT_TRUE(has(bodies[0], L"<norCo>1</norCo>"));
    EXPECT_TRUE(has(bodies[1], L"<mouse-type>513</mouse-type>"));
    EXPECT_TRUE(has(bodies[2], L"<mouse-type>519</mouse-type>"));
    // Type and flag are matched as one string, so the 5 is known to stand right behind the type of
    // the move.
    EXPECT_TRUE(has(bodies[3], L"<mouse-type>512</mouse-type><mouse-flag>5</mouse-flag>"))
        << QString::fromStdWString(bodies[3]).toStdString();
    EXPECT_TRUE(has(bodies[3], L"<norCo>1920</norCo>"));
    EXPECT_TRUE(has(bodies[4], L"<key-type>256</key-type>"));
    // The body holds decimal numbers: 65 is 0x41, the code of A.
    EXPECT_TRUE(has(bodies[4], L"<key-virtual-code>65</key-virtual-code>"));
    EXPECT_TRUE(has(bodies[5], L"<flag>end</flag>"));
    for (const auto &b : bodies)
        EXPECT_TRUE(has(b, L"<signal>KVM1</signal>"));
}

TEST_F(OuterMouse, MarkModeMarksMouseRecordsOnly)
{
    dialog = std::make_unique<COuterMouseDlg>(L"KVM1");
    dialog->show();
    dialog->OnMenuCommand(COuterMouseDlg::ID_MARK);
    EXPECT_TRUE(dialog->MarkMode());
    // A click is a press and a release, so it makes two records and begin the third.
    QTest::mouseClick(dialog->Client(), Qt::RightButton, {}, QPoint(5, 5));
    dialog->OnMenuCommand(COuterMouseDlg::ID_BEGIN);
    ASSERT_TRUE(SpinUntil([&] { return dialog->Pending() == 0 && KvmBodies().size() == 3; }));
    const auto bodies = KvmBodies();
    EXPECT_NE(bodies[0].find(L"<mouse-type>516</mouse-type>"), std::wstring::npos);
    EXPECT_NE(bodies[0].find(L"<flag>mark</flag>"), std::wstring::npos);
    EXPECT_NE(bodies[1].find(L"<flag>mark</flag>"), std::wstring::npos);
    EXPECT_NE(bodies[2].find(L"<flag>begin</flag>"), std::wstring::npos) << "begin does not depend on mark mode";
    // The same command switches the mode off again.
    dialog->OnMenuCommand(COuterMouseDlg::ID_MARK);
    EXPECT_FALSE(dialog->MarkMode());
}

} // namespace

// The dialog's caption and its caption menu read the language file's texts
// (English here), kept in build/artifacts/signal/ to look at.
TEST_F(OuterMouse, TheCaptionAndItsMenuAreInTheInterfacesLanguage)
{
    dialog = std::make_unique<COuterMouseDlg>(L"KVM1");
    dialog->resize(480, 300);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mouse pass-through"));
    // The menu must be registered before LoadMenuW can find it by its name; the call at the end
    // takes the registration back.
    COuterMouseDlg::RegisterMenu();
    CSUIMenu menu;
    ASSERT_TRUE(menu.LoadMenuW(COuterMouseDlg::kMenu));
    CSUIMenu *popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    QStringList items;
    for (QAction *a : popup->Menu()->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Mark")}));
    const QString dir = QStringLiteral(PLEXA_RUNTIME_DIR "/../artifacts/signal");
    QDir().mkpath(dir);
    EXPECT_TRUE(dialog->grab().save(dir + QStringLiteral("/outer_mouse.png")));
    // popup() returns at once, where exec() would wait for a choice, so the open menu can be
    // grabbed.
    popup->Menu()->popup(dialog->mapToGlobal(QPoint(40, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->Menu()));
    EXPECT_TRUE(popup->Menu()->grab().save(dir + QStringLiteral("/outer_mouse_menu.png")));
    popup->Menu()->hide();
    COuterMouseDlg::UnregisterMenu();
}
