// An LED wall as a user sees it, on a real X server (xvfb-run): a screen of
// 3840 x 2160 with a custom grid of 3 rows and 5 columns and two windows.
// The PNG is kept in build/artifacts/wall_view/ and checked by regions: the
// chequered cells of the custom grid, each window's body, white labels in
// the cells no window covers.
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../led/LedIpConfigDlg.h"
#include "../led/LedUsbSetOptionDlg.h"
#include "../led/LedY6SetOptionDlg.h"
#include "../led/TVKLedWall.h"
#include "OptionTestSupport.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <gtest/gtest.h>

#include <plexa_os/Ini.h>

#include <QDir>

#include <filesystem>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

// Adds nothing to WallFixture; it only gives these tests a suite name of their own.
class LedShot : public WallFixture {};

TEST_F(LedShot, AnLedWallWithACustomGridOfThreeByFiveAndTwoWindows)
{
    // One row of two screens, each 1920 x 2160, makes the 3840 x 2160 wall.
    auto wall = MakeWall(L"RT_WALL.ledshot", L"LED screen", 1, 2, 1920, 2160, L"LED-Y6.u");
    AddWall(wall);
    const fs::path gridFile = CTVKWall::LedCustomSizeFile();
    // Five columns over 3840 give units 768 wide and three rows over 2160 give units 720 high, the
    // sizes checked on the canvas below. The entry is stored under the wall's oid before the
    // canvas opens.
    ASSERT_TRUE(SaveLedCustomGrid(gridFile, wall->oid, 3, 5));
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    AddSignal(L"RT_SIGNAL.pc", L"Desk PC 3");
    // Window 1 covers the first two cells of the top row. Window 2 starts at 2304, 1440 and covers
    // the last two cells of the bottom row.
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 2 * 768, 720, L"RT_SIGNAL.cam"),
                                 MakeWindow(2, WT_LSP, 3 * 768, 2 * 720, 2 * 768, 720, L"RT_SIGNAL.pc")};
    // mkdtemp writes the final name into this buffer, so it must be an array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/wallview-ledshot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    // Set before Start, so that the manager already has the temporary folder when it starts.
    mgr.SetDataFolderForTest(folder);
    WallViewTestHost host;
    host.resize(1000, 620);
    host.show();
    EXPLORER_HOST_INFO info;
    info.mainWnd = &host;
    mgr.Start(&info);
    mgr.OnMainWndCreate();
    // 5263440 is 80 * 65536 + 80 * 256 + 80, the same grey in all three channels.
    mgr.MutableOptions().SetValue(L"WallColor_Unit2", L"5263440"); // RGB(80, 80, 80)
    // The tab, the windows and the layout arrive through the event loop, so each is waited for in
    // turn. The cell width must be above 0 before any position is computed from it.
    ASSERT_TRUE(SpinUntil([&] { return host.TabCount() == 1; }));
    CTVKWall *canvas = mgr.Canvas(wall->oid);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(dynamic_cast<CTVKLedWall *>(canvas), nullptr) << "an LED wall opens as the LED canvas";
    ASSERT_TRUE(SpinUntil([&] { return canvas->Windows().size() == 2; }));
    ASSERT_TRUE(SpinUntil([&] { return canvas->isVisible() && canvas->CellWidth() > 0; }));
    EXPECT_EQ(canvas->UnitWidth(), 768);
    EXPECT_EQ(canvas->UnitHeight(), 720);
    QCoreApplication::processEvents();

    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/led_wall.png"));

    // The grid origin is in canvas coordinates, but the picture is of the host, so the offset of
    // the canvas within the host is added.
    const QPoint o = canvas->GetGridOrigin(0) + canvas->mapTo(&host, QPoint(0, 0));
    const int cw = canvas->CellWidth(), ch = canvas->CellHeight();
    // The wall must be an exact multiple of the cell size; otherwise the sample points below would
    // drift from cell to cell.
    EXPECT_EQ(canvas->WallRect().width(), 5 * cw);
    EXPECT_EQ(canvas->WallRect().height(), 3 * ch);
    // Mirrors the two windows placed above and must change with them. It leaves 11 of the 15 cells
    // to check.
    auto covered = [](int r, int c) { return (r == 0 && c < 2) || (r == 2 && c >= 3); };
    const QColor unit1(61, 61, 61), unit2(80, 80, 80);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            if (covered(r, c))
                continue;
            // Three quarters down the cell is clear of the label, which is looked for around the
            // middle.
            const QPoint below = o + QPoint(c * cw + cw / 2, r * ch + ch * 3 / 4);
            // The parity of r ^ c gives the chequered pattern: row 1, column 2 is odd and takes
            // unit2, row 1, column 1 is even and takes unit1. The tolerance of 12 is below the 19
            // between the two greys, so swapped colours fail.
            EXPECT_TRUE(NearColour(shot.pixelColor(below), ((r ^ c) & 1) ? unit2 : unit1, 12)) << r << "-" << c;
            bool white = false;
            const QPoint mid = o + QPoint(c * cw + cw / 2, r * ch + ch / 2);
            // Searches 41 x 17 pixels around the centre and stops at the first bright, nearly
            // colourless one. One pixel is enough, so the test does not depend on the font or the
            // text.
            for (int y = mid.y() - 8; y <= mid.y() + 8 && !white; ++y)
                for (int x = mid.x() - 20; x <= mid.x() + 20 && !white; ++x)
                    white = shot.pixelColor(x, y).lightness() > 200 && shot.pixelColor(x, y).saturation() < 40;
            EXPECT_TRUE(white) << "label " << r << "-" << c;
        }
    struct {
        std::uint32_t id;
        QColor body;
    } bodies[] = {{1, QColor(255, 128, 0)}, {2, QColor(68, 231, 50)}};
    for (const auto &b : bodies) {
        CTVKWnd *w = canvas->FindWnd(b.id);
        ASSERT_NE(w, nullptr);
        const QRect g = QRect(w->mapTo(&host, QPoint(0, 0)), w->size());
        // Two pixels of play allow for rounding when wall units are scaled to the screen.
        EXPECT_NEAR(g.width(), 2 * cw, 2) << b.id;
        // Sampled 4 pixels above the bottom edge, in the middle of the width.
        EXPECT_TRUE(NearColour(shot.pixelColor(g.center().x(), g.bottom() - 4), b.body, 12)) << b.id;
    }
    // Stop comes before the folder is removed, so the manager is not running on a folder that has
    // gone.
    mgr.Stop();
    fs::remove_all(folder);
    plexa::os::IniFile ini;
    // The grid file is not in the temporary folder, so this wall's section is taken out by hand.
    // Other sections stay, and the file is saved only if the section was deleted.
    if (ini.Load(gridFile) && ini.DeleteSection("RT_WALL.ledshot"))
        ini.Save(gridFile);
}

// The network sending-box options of a wall with three stored senders (two
// of them this wall's), the light modes and a live brightness reported
// (led_y6_options.png).
TEST_F(LedShot, TheNetworkSendingBoxOptions)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    // Answers by command code and, where one code serves several queries, by a key in the body.
    // Everything else gets an empty success reply, so the dialog is not left without an answer.
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        // The value is itself XML for some keys and sits in an attribute, so it has to be escaped.
        auto option = [](const std::wstring &key, const std::wstring &value) {
            return fake::Reply(0, L"<record><item oid=\"LED-Y6.u0_0\"><option><item oid=\"" + key + L"\" value=\"" +
                                      XmlEscaped(value) + L"\"/></option></item></record>");
        };
        if (q.header.code == 0x4010 && Holds(q.body, L"LED_GetColorTempInfo"))
            return option(L"LED_GetColorTempInfo",
                          L"<r><VData><item strModeType=\"LightMode_NORMAL\" curValue=\"6500\" min=\"\" max=\"\"/>"
                          L"<item strModeType=\"LightMode_CUSTOM\" curValue=\"5200\" min=\"3000\" max=\"9000\"/></VData></r>");
        // The part before the dash, 72, is the brightness the slider must show.
        if (q.header.code == 0x4010 && Holds(q.body, L"LED_GetRealTimeBright"))
            return option(L"LED_GetRealTimeBright", L"72-5200");
        // Two senders name this wall and the third names none, so the box of this wall's senders
        // offers 2 and the full list shows 3.
        if (q.header.code == 0x9004 && Holds(q.body, L"LED-CFG-ZAD-SENDERLIST-INFO"))
            return fake::Reply(0, L"<record><item oid=\"LED-CFG-ZAD-SENDERLIST-INFO\"><data>" +
                                      XmlEscaped(L"<VResource version=\"1\"><data>"
                                                 L"<item senderIP=\"10.0.0.12\" nMSMode=\"1\" WallID=\"RT_WALL.y6\"/>"
                                                 L"<item senderIP=\"10.0.0.2\" nMSMode=\"2\" WallID=\"RT_WALL.y6\"/>"
                                                 L"<item senderIP=\"10.0.0.3\" nMSMode=\"0\" WallID=\"\"/>"
                                                 L"</data></VResource>") +
                                      L"</data></item></record>");
        if (q.header.code == 0x9001)
            return fake::Reply(0, L"<record><item oid=\"Zad_M_S_Mode\" value=\"Zad_M_Mode\"/></record>");
        return fake::Reply(0);
    });
    auto wall = MakeWall(L"RT_WALL.y6", L"Y6", 1, 2, 1920, 1080, L"LED-Y6.u");
    CDlgLedY6SetOption dlg(L"RT_WALL.y6", L"LED-Y6.u0_0", *wall);
    dlg.resize(1100, 460);
    dlg.show();
    // The target is switched to a single sender before one is picked; OnSenderChosen is then
    // called directly for the chosen index.
    dlg.OnTarget(led::kOneSender);
    dlg.SenderBox()->setCurrentIndex(0);
    dlg.OnSenderChosen();
    // A fixed number of short rounds lets pending events and painting finish before the picture is
    // taken.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = dlg.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/led_y6_options.png"));
    EXPECT_EQ(dlg.SenderBox()->count(), 2);
    EXPECT_EQ(dlg.SenderList()->GetItemCount(), 3);
    EXPECT_EQ(dlg.BrightSlider()->value(), 72);
    // The lower bound rules out a plain black window, the upper one a light default palette.
    EXPECT_GT(qGray(dlg.palette().color(QPalette::Window).rgb()), 0);
    EXPECT_LT(qGray(dlg.palette().color(QPalette::Window).rgb()), 90) << "dark like the client";
}

// The card addresses and the USB sending box dialogs of the LED window menu,
// dark like the client (led_card_addresses.png, led_usb_options.png).
TEST_F(LedShot, TheCardAddressAndUsbDialogs)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    auto wall = MakeWall(L"RT_WALL.cards", L"LED", 1, 1, 1920, 1080, L"LED-W5.");
    {
        CDlgLedIpConfig dlg(wall->oid);
        dlg.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(dlg.grab().toImage().save(dir + "/led_card_addresses.png"));
        EXPECT_LT(qGray(dlg.palette().color(QPalette::Window).rgb()), 90);
    }
    CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
    dlg.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(dlg.grab().toImage().save(dir + "/led_usb_options.png"));
    EXPECT_LT(qGray(dlg.palette().color(QPalette::Window).rgb()), 90);
}

} // namespace
