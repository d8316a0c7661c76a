// The distribution-box windows under Xvfb: the pane with three boxes, and
// the switching dialog of a box with four outputs (states on, off, on, off
// from the fake master) and its weekly timed-on section open. The PNGs are
// kept in build/artifacts/device_plugins/ and checked by regions: the pane
// background RGB(52, 52, 52) with white row texts, the switches in their on
// and off cells, the output area in "clr_border_4" with the row lines.
#include "DvsTestSupport.h"

#include "dialogs/DlgOnOff.h"
#include "pane/CodecBoxDlg.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace dvstest;
using namespace dvsplugin;

namespace {

using uitest::Near;

// Renders the plug-in's real windows, saves each grab as a PNG and then probes its pixels. The
// fake master's handler decides what the dialog shows; the dialog's requests run through its
// worker, so a test spins until that is idle and the expected widget state is there before it
// grabs. Pictures are saved before their pixels are checked, so a failed colour check still leaves
// one to look at. Positions come from the widgets' own geometry, moved into the coordinates of the
// grabbed window. Expected skin colours are looked up by key, not written out.
QColor Skin(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); }

// Supplies the artifact folder and a default handler; a test that needs other answers sets its own
// handler over it.
class DvsScreenshot : public DvsFixture {
protected:
    void SetUp() override
    {
        DvsFixture::SetUp();
        // Saving an image does not create missing folders. An existing folder is no error here.
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        // Code 0x6008 asks for the output states: one item per output in row order, 1 for on and 0
        // for off. Every other request simply succeeds, which is what lets "All on" go through.
        master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x6008)
                return fake::Reply(0, L"<record><item ProcState=\"1\"/><item ProcState=\"0\"/>"
                                      L"<item ProcState=\"1\"/><item ProcState=\"0\"/></record>");
            return fake::Reply(0);
        });
    }
};

// The pane's deletion question as the operator sees it: captioned "Confirm".
TEST_F(DvsScreenshot, TheDeletionQuestion)
{
    CCodecBoxDlg pane;
    QImage shot;
    QString caption;
    // askDelete blocks in a modal loop, so the box can only be reached from a timer that fires
    // inside that loop. It is started before the call.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = dynamic_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
        // Until the box is up, the tick does nothing and the next one, 20 ms later, looks again.
        if (!box || !box->isVisible())
            return;
        // Stopped before events are processed, or another tick could enter this handler again
        // while it is still working.
        poll.stop();
        QCoreApplication::processEvents();
        caption = box->windowTitle();
        shot = box->grab().toImage();
        // Answering No ends the modal loop; without the click askDelete would not return.
        QTest::mouseClick(box->Button(CMsgBoxDlg::kNo), Qt::LeftButton);
    });
    poll.start();
    EXPECT_FALSE(pane.askDelete(nullptr));
    // A null image means the handler never reached the box.
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/dvs_delete_question.png")));
    EXPECT_EQ(caption, QStringLiteral("Confirm"));
}

TEST_F(DvsScreenshot, ThePaneWithThreeBoxes)
{
    SetBoxes({Box(L"RT_DVS.1", L"Box 1"), Box(L"RT_DVS.2", L"Projector room"), Box(L"RT_DVS.3", L"Rack B")});
    CCodecBoxDlg pane;
    pane.resize(320, 200);
    pane.show();
    // The rows are waited for as well as the window, since a visible pane may still be without
    // them.
    ASSERT_TRUE(SpinUntil([&] { return pane.List()->GetItemCount() == 3 && pane.isVisible(); }));
    QCoreApplication::processEvents();
    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/dvs_pane.png")));
    EXPECT_TRUE(Near(shot.pixel(shot.width() - 5, shot.height() - 5), QColor(52, 52, 52))) << "the background";
    // Item rectangles are relative to the list's viewport while the picture is of the whole pane,
    // so they are shifted by the viewport's origin.
    const QPoint origin = pane.List()->viewport()->mapTo(&pane, QPoint(0, 0));
    for (int row = 0; row < 3; ++row) {
        QRect r;
        ASSERT_TRUE(pane.List()->GetItemRect(row, &r));
        r.translate(origin);
        // Counts near-white pixels in a strip 100 wide, starting 20 from the row's left edge. The
        // tolerance of 60 takes in the softened edges of the letters, and each match adds 1.
        int white = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + 20; x < r.left() + 120; ++x)
                white += Near(shot.pixel(x, y), QColor(255, 255, 255), 60);
        EXPECT_GT(white, 10) << "row " << row << ": white text";
    }
}

TEST_F(DvsScreenshot, TheSwitchDialogWithFourOutputsAndTheWeeklySection)
{
    // The shared fixture supplies boxes only, so the wall that outputs 1 and 2 are bound to is
    // registered here.
    auto *walls = new store_double::TableAgent(RT_WALL);
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.demo";
    wall->type = RT_WALL;
    wall->name = L"Demo wall";
    walls->records = {wall};
    RegisterLocalResourceAgent(walls);
    auto box = Box(L"RT_DVS.1", L"Box 1");
    box->extra = {{L"2000", L"Wall:RT_WALL.demo"}, {L"2001", L"Wall:RT_WALL.demo"}, {L"2002", L"Other:projector"},
                  {L"2003", L"Other:screen"}};
    // 14 December 2026 is a Monday, and mask 34 is Monday (2) plus Friday (32). The moment is
    // built in local time, so it means 07:30 in whatever zone the test runs.
    box->timedOn = {true, 1, QDateTime(QDate(2026, 12, 14), QTime(7, 30), Qt::LocalTime).toSecsSinceEpoch(), 34};
    CDlgOnOff dialog(box);
    dialog.show();
    // An idle worker alone could also mean that the query has not begun; the enabled switch shows
    // that the states have arrived.
    ASSERT_TRUE(SpinUntil([&] { return !dialog.Worker().Busy() && dialog.Switch(0)->isEnabled(); }));
    dialog.Relayout();
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/dvs_switch_dialog.png")));
    // The children's geometry is relative to the client area, so this offset is added to every
    // rectangle before the picture is read.
    const QPoint client = dialog.Client()->mapTo(&dialog, QPoint(0, 0));
    // The switches: green (on) in rows 1 and 3, grey (off) in rows 2 and 4.
    for (int row = 0; row < 4; ++row) {
        const QRect s = dialog.Switch(row)->geometry().translated(client);
        // Counting the pixels near the switch green avoids depending on the exact shape: an on
        // switch needs more than 100, an off one must stay under 10.
        int green = 0;
        for (int y = s.top(); y <= s.bottom(); ++y)
            for (int x = s.left(); x <= s.right(); ++x)
                green += Near(shot.pixel(x, y), QColor(68, 170, 80), 20);
        if (row % 2 == 0)
            EXPECT_GT(green, 100) << "row " << row << " on";
        else
            EXPECT_LT(green, 10) << "row " << row << " off";
    }
    // The output area in clr_border_4, the lines between rows in clr_border_3.
    const QRect area = dialog.OutputArea().translated(client);
    // 5 below the top lies in the first row's background, and 40 below it meets the line between
    // two rows.
    EXPECT_TRUE(Near(shot.pixel(area.left() + 200, area.top() + 5), Skin(L"clr_border_4")));
    EXPECT_TRUE(Near(shot.pixel(area.left() + 200, area.top() + 40), Skin(L"clr_border_3"), 20)) << "a row line";
    // The bottom button must end inside the picture, so the open section has not pushed it out of
    // the window.
    EXPECT_TRUE(dialog.AllOff()->geometry().translated(client).bottom() < shot.height()) << "the buttons show";
    const auto &on = dialog.Controls(CDlgOnOff::kTimedOn);
    EXPECT_TRUE(on.days[0]->isVisible() && on.days[0]->GetCheck()) << "Monday ticked";
    EXPECT_TRUE(Near(shot.pixel(on.area.translated(client).right() - 3, on.area.translated(client).top() + 3),
                     Skin(L"clr_border_4")))
        << "the open section";

    // "All on": every switch on at once and a line saying what the box did.
    dialog.AllOn()->click();
    // The result text is empty until the answer has been handled, so waiting for it as well keeps
    // the test from going on too early.
    ASSERT_TRUE(SpinUntil([&] { return !dialog.Worker().Busy() && !dialog.AllResult()->text().isEmpty(); }));
    // The timer would ask for the states again, and the handler would answer on, off, on, off,
    // undoing the all-on picture before it is taken.
    dialog.RequeryTimer()->stop();
    QCoreApplication::processEvents();
    const QImage allOn = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(allOn.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/dvs_switch_dialog_all_on.png")));
    EXPECT_EQ(dialog.AllResult()->text(), QStringLiteral("All outputs switched on."));
    const QRect line = dialog.AllResult()->geometry().translated(client);
    // Counts pixels with a grey value above 150, so it finds light text whatever its exact colour.
    int bright = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
            bright += qGray(allOn.pixel(x, y)) > 150;
    EXPECT_GT(bright, 40) << "the line is drawn, light on the dark dialog";
}

} // namespace

// States the box could not give: the line under the outputs says why, and
// the switches are drawn faded (disabled, they do nothing). Once with the
// box's own words, once from a master that cannot send pings.
TEST_F(DvsScreenshot, TheSwitchDialogWhoseStatesCouldNotBeRead)
{
    // Each case gives the status answered to the state query, whether the box's own reason can be
    // fetched, the words the line must contain, and the picture's name.
    const struct {
        std::uint64_t status;
        bool boxWords;
        const char *seen, *file;
    } cases[] = {
        {(std::uint64_t{0x10001} << 32) | 0x2013, true, "ping", "dvs_switch_dialog_unread.png"},
        {(std::uint64_t{0x10001} << 32) | 0x1023, false, "cannot ping", "dvs_switch_dialog_cannot_ping.png"},
    };
    for (const auto &c : cases) {
        // Both cases run the same lines, so a failure is labelled with its picture's name.
        SCOPED_TRACE(c.file);
        // Replaces the fixture's handler. It refers to the current case, whose array lives to the
        // end of the test, beyond this turn of the loop.
        master->SetHandler([&c](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x6008)
                return fake::Reply(c.status);
            // Gives the reason in the box's own words, for the same box id and action. The status
            // is written in decimal: 281479271686163 is 0x1000100002013, the failure of the first
            // case. In the second case this request gets a plain success without a record, so the
            // line has to be made from the status alone.
            if (r.header.code == 0x5006 && c.boxWords)
                return fake::Reply(0, L"<record><response><record><item type=\"RT_DVS\"><action>GetPowerState</action>"
                                      L"<status>281479271686163</status><oid>RT_DVS.1</oid>"
                                      L"<reason>the box did not answer the ping</reason></item></record></response></record>");
            return fake::Reply(0);
        });
        auto box = Box(L"RT_DVS.1", L"Box 1");
        // Free text on both outputs, so no wall has to be registered.
        box->extra = {{L"2000", L"Other:projector"}, {L"2001", L"Other:screen"}};
        CDlgOnOff dialog(box);
        dialog.show();
        // The line first shows that the query is running, so the test waits for the expected words
        // and not just for any text.
        ASSERT_TRUE(SpinUntil([&] { return !dialog.Worker().Busy() && dialog.QueryTip()->text().contains(c.seen); }))
            << dialog.QueryTip()->text().toStdString();
        dialog.Relayout();
        QCoreApplication::processEvents();
        const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/") + QString::fromUtf8(c.file)));
        EXPECT_FALSE(dialog.Switch(0)->isEnabled());
    }
}
