// Screenshots of the seat sheet under Xvfb, kept in build/artifacts/wall_mgr/:
// the binding page with four placed screens on the grid, and the settings
// dialog whose preview shows one ticked channel hot. Checked by regions: the
// empty cells in the grid's normal colour, the screens in the hot colour,
// the seat and output rows present, the hot preview cell against a normal one.
#include "SeatSupport.h"

#include "core/WallMgrModule.h"
#include "seats/SeatBindPage.h"
#include "seats/SeatSettingDlg.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <UiTestSupport.h>

#include <QApplication>
#include <QMimeData>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace seat_test;
using namespace wallmgr::seats;
using uitest::Colours;

// The colour reference holds red in its lowest byte and blue in the third, so 0xFF8040 gives red
// 0x40, green 0x80 and blue 0xFF.
QColor Skin(const wchar_t *key)
{
    const std::uint32_t ref = ui::GlobalManager::GetTextColorRef(key);
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}
// The share of a region's pixels within a small distance of a colour.
double Share(const QImage &img, const QRect &r, const QColor &c)
{
    // Counts every pixel, both edges included, since QRect's bottom and right still belong to the
    // rectangle. The three channel differences are summed: 7 in each makes 21 and counts as near,
    // 8 in each makes 24 and does not.
    int near = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            ++all;
            near += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 24;
        }
    // An empty region gives 0, so the checks that ask for more than some share fail on it instead
    // of passing unnoticed.
    return all ? double(near) / all : 0;
}

// Gives each test a fresh fake processor with two seats, one full and one without screens. The
// tests hand the fake's requests to the real dialogs, wait with Settle, then grab the window and
// measure regions of the image.
class SeatShot : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        wallmgr::EnsureTexts();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        fake = std::make_shared<FakeProcessor>();
        // Six boxes, of which the desk below uses b1 to b4, so b5 and b6 are bound to no seat.
        for (const char *id : {"b1", "b2", "b3", "b4", "b5", "b6"})
            fake->boxes.push_back(Box(id, 2));
        TS_WORKSPACE_INFO desk;
        desk.id = 40001;
        desk.name = "Desk";
        // A 2 by 2 seat with four screens, so each place is taken. The settings preview test
        // relies on this for its four cells.
        desk.mode.hnum = 2;
        desk.mode.vnum = 2;
        desk.master_dev = 1;
        desk.screens = {Screen(1, "b1", "Left"), Screen(2, "b2", "Right"), Screen(3, "b3"), Screen(4, "b4")};
        TS_WORKSPACE_INFO side;
        side.id = 40003;
        side.name = "Side";
        side.mode.hnum = side.mode.vnum = 1;
        fake->seats = {desk, side};
        processor = std::make_shared<PROCESSOR_RESOURCE>();
        processor->oid = L"RT_PROCESSOR.kit-1";
        processor->ctrlstring = L"ORV620T://127.0.0.1:8000";
    }
    // Waits for the given condition, then runs ten more rounds of events so that repaints queued
    // by the last change are done before a grab. A timeout ends only this function, not the test
    // that called it.
    static void Settle(const std::function<bool()> &idle)
    {
        ASSERT_TRUE(uitest::SpinUntil(idle));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Shared with the dialogs' requests, so a test can read afterwards what was asked of it, such
    // as the number of deletions.
    std::shared_ptr<FakeProcessor> fake;
    std::shared_ptr<PROCESSOR_RESOURCE> processor;
};

TEST_F(SeatShot, BindingPageWithFourPlacedScreens)
{
    CSeatConfigSheetDlg sheet(processor, nullptr, fake->Requests(fake));
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    CSeatBindPage *page = sheet.Page();
    // Both conditions are needed: a page that isn't busy may still have no screens, and the loop
    // over them would then check nothing.
    Settle([&] { return !page->Busy() && page->Screens().size() == 4; });
    const QImage shot = sheet.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/seat_binding_page.png")));
    // Moves a child widget's rectangle into sheet coordinates, which are used directly as image
    // pixels. This holds while the device pixel ratio is 1.
    auto inSheet = [&](QWidget *from, QRect r) { return QRect(from->mapTo(&sheet, r.topLeft()), r.size()); };
    const QRect area = page->LayoutArea();
    for (const auto &s : page->Screens()) {
        const QRect cell = inSheet(page, CSeatBindPage::CellRect(area, s.row, s.column));
        // The hot fill away from the text lines and the close button.
        EXPECT_GT(Share(shot, QRect(cell.left() + 100, cell.bottom() - 10, 30, 6), Skin(L"clr_wallArea_hot")), 0.9)
            << s.row << "," << s.column;
        EXPECT_GT(Colours(shot, QRect(cell.left() + 8, cell.top() + 8, 80, 18)), 2) << "the screen's name";
    }
    // None of the four screens is expected at 3,3, so the plain fill should show. The 4 pixel
    // inset keeps the cell's border out of the share.
    const QRect empty = inSheet(page, CSeatBindPage::CellRect(area, 3, 3));
    EXPECT_GT(Share(shot, empty.adjusted(4, 4, -4, -4), Skin(L"clr_wallArea_normal")), 0.95);
    for (const auto &e : page->Seats())
        EXPECT_GT(Colours(shot, inSheet(e.button, e.button->rect())), 2) << "a seat row";
    for (const auto &e : page->Outputs()) {
        // Only free outputs are checked for a drawn row; the others are passed over.
        if (e.free) {
            EXPECT_GT(Colours(shot, inSheet(e.button, e.button->rect())), 2) << "an output row";
        }
    }
}

// The seat deletion's question, captioned "Confirm". Kept as
// seat_delete_question.png.
TEST_F(SeatShot, TheDeletionQuestionIsCaptionedConfirm)
{
    CSeatConfigSheetDlg sheet(processor, nullptr, fake->Requests(fake));
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    CSeatBindPage *page = sheet.Page();
    // Waits for two seats because the next line takes the second by index.
    Settle([&] { return !page->Busy() && page->Seats().size() == 2; });
    page->SelectSeat(page->Seats()[1].button);
    QCoreApplication::processEvents();
    QString caption;
    // OnDelete doesn't return until its question is answered, so the answer has to come from a
    // timer that runs inside the question's own event loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = dynamic_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
        // The question may not be up yet; the next tick, 20 ms later, looks again.
        if (!box || !box->isVisible())
            return;
        // Stopped before events are processed below, or the timer could fire again and enter this
        // handler a second time.
        poll.stop();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        caption = box->windowTitle();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        EXPECT_TRUE(box->grab().toImage().save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/seat_delete_question.png")));
        // Cancel closes the question and lets OnDelete return. It is also why no deletion may
        // reach the fake.
        QTest::mouseClick(box->Button(CMsgBoxDlg::kCancel), Qt::LeftButton);
    });
    // Has to start before OnDelete, since nothing after that call runs while the question is open.
    poll.start();
    page->OnDelete();
    // The caption stays empty if no question was ever seen, so this check fails in that case too.
    EXPECT_EQ(caption, QStringLiteral("Confirm"));
    EXPECT_EQ(fake->deletes, 0);
}

TEST_F(SeatShot, SettingsPreviewWithOneHotCell)
{
    // A copy of the seat, so changes made through the dialog don't reach the fake's own list.
    auto seat = std::make_shared<TS_WORKSPACE_INFO>(fake->seats.front());
    CSeatBindSettingDlg dlg(L"P1", seat, fake->Requests(fake), nullptr);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.Channels()[1]->SetCheck(true);
    // The handler is called directly, so the test doesn't depend on SetCheck raising a click by
    // itself.
    dlg.OnChannel();
    // Nothing to wait for here; the call only serves to run the pending repaints.
    Settle([] { return true; });
    const QImage shot = dlg.grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/seat_settings_preview.png")));
    const auto cells = dlg.Preview();
    ASSERT_EQ(cells.size(), 4u);
    // The preview's rectangles are relative to the control with this id, so it is needed to map
    // them into the dialog's image.
    QWidget *box = nullptr;
    for (QWidget *w : dlg.findChildren<QWidget *>())
        if (ui::GetCtrlId(w) == 6213)
            box = w;
    ASSERT_TRUE(box);
    // A 12 by 8 patch, 3 pixels in from the cell's corner, which samples the fill rather than the
    // border or the text.
    auto corner = [&](const QRect &r) { return QRect(box->mapTo(&dlg, r.topLeft() + QPoint(3, 3)), QSize(12, 8)); };
    // Channel 1 was ticked, so cell 1 must be hot, while cell 0 serves as the unticked comparison.
    EXPECT_TRUE(cells[1].hot);
    EXPECT_GT(Share(shot, corner(cells[1].rect), Skin(L"clr_wallArea_hot")), 0.9) << "the ticked channel's cell";
    EXPECT_GT(Share(shot, corner(cells[0].rect), Skin(L"clr_wallArea_normal")), 0.9) << "an unticked cell";
    EXPECT_GT(Colours(shot, QRect(box->mapTo(&dlg, cells[0].rect.topLeft()), cells[0].rect.size())), 2)
        << "the cell's text";
}

} // namespace
