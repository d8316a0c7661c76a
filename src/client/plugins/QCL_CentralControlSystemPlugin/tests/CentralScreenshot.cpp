// The central-control windows under Xvfb: the pane with two hosts in its
// 60-pixel rows, the channel list of a host with an item of each kind, and
// the item editor in its air-conditioner layout. The PNGs are kept in
// build/artifacts/central/ and checked by regions: the pane's margin in the
// skin's "clr_bk_body", a host picture in front of each row, text in each
// row; the list's rows; the editor's heating rows shown; the switching view
// on its volume page (two tiles) and on its air-conditioner page (one tile):
// the page ground in "clr_bk_body", a tile's top and bottom rows in the
// gradient's "clr_gray_5" and "clr_gray_6", its rounded frame in
// "clr_line_1", the kind-button column, open all and close all with their
// icons.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "config/AddCentralChannelDlg.h"
#include "config/CentralConfigDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"
#include "control/CentralConfigOverallDlg.h"
#include "pane/CentralControlSystemDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace central_shots {

using namespace centralctl;

using uitest::SpinUntil;

std::shared_ptr<CENTRAL_RESOURCE> Host(const std::wstring &id, const std::wstring &name)
{
    auto h = std::make_shared<CENTRAL_RESOURCE>();
    h->oid = id;
    h->type = RT_CREATOR;
    h->name = name;
    h->model = L"CR-PGM3";
    return h;
}

bool Near(QRgb a, QColor b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class CentralScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    }
    void TearDown() override { UninitTVKExplorerHelper(); }
};

TEST_F(CentralScreenshot, ThePaneWithTwoHosts)
{
    auto *hosts = new store_double::TableAgent(RT_CREATOR);
    hosts->records = {Host(L"RT_CREATOR.1", L"Room 1"), Host(L"RT_CREATOR.2", L"Conference hall north wing")};
    RegisterLocalResourceAgent(hosts);
    CCentralControlSystemDlg pane;
    pane.resize(320, 240);
    pane.show();
    pane.List()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    ASSERT_TRUE(SpinUntil([&] { return pane.List()->GetItemCount() == 2 && pane.isVisible(); }));
    QCoreApplication::processEvents();
    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/central_pane.png")));
    const QColor body = ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(L"clr_bk_body"));
    EXPECT_TRUE(Near(shot.pixel(2, 2), body)) << "the margin in clr_bk_body";
    EXPECT_TRUE(Near(shot.pixel(shot.width() - 3, shot.height() - 3), body));
    // The list's frame in the skin's dark border colour on all four sides,
    // not the application style's light one.
    const QRect frame(pane.List()->mapTo(&pane, QPoint(0, 0)), pane.List()->size());
    const QColor border = ui::SkinColor(L"clr_border_2");
    for (const QPoint p : {QPoint(frame.left(), frame.center().y()), QPoint(frame.right(), frame.center().y()),
                           QPoint(frame.center().x(), frame.top()), QPoint(frame.center().x(), frame.bottom())})
        EXPECT_TRUE(Near(shot.pixel(p), border)) << "the list's border at " << p.x() << "," << p.y() << ": "
                                                 << QColor(shot.pixel(p)).name().toStdString();
    const QPoint origin = pane.List()->viewport()->mapTo(&pane, QPoint(0, 0));
    for (int row = 0; row < 2; ++row) {
        const int top = origin.y() + row * 60;
        EXPECT_LE(top + 60, shot.height());
        const QRgb ground = shot.pixel(origin.x() + 200, top + 4);
        int picture = 0, text = 0;
        for (int y = top + 20; y < top + 40; ++y) {
            // The picture's green switch, in the 16-pixel box in front of the name.
            for (int x = origin.x() + 2; x < origin.x() + 18; ++x)
                picture += Near(shot.pixel(x, y), QColor(92, 184, 92), 40);
            for (int x = origin.x() + 22; x < origin.x() + 120; ++x)
                text += shot.pixel(x, y) != ground;
        }
        EXPECT_GT(picture, 2) << "row " << row << ": the host picture";
        EXPECT_GT(text, 20) << "row " << row << ": the name";
    }
}

TEST_F(CentralScreenshot, TheChannelListAndTheAirConditionerEditor)
{
    auto host = Host(L"RT_CREATOR.1", L"Room 1");
    for (int kind : {CENTRAL_KIND_SCREEN, CENTRAL_KIND_LIGHT, CENTRAL_KIND_LIGHT, CENTRAL_KIND_VOLUME,
                     CENTRAL_KIND_AC, CENTRAL_KIND_CURTAIN}) {
        auto item = NewCentralItem(kind);
        item->oid = MakeCentralItemID(RT_CREATOR);
        item->name = CentralItemKindText(kind) + L" " + std::to_wstring(CentralItemCount(*host, kind) + 1);
        item->desc = L"by the window";
        AppendCentralItem(*host, *item);
    }
    CCentralConfigDlg list(host);
    list.show();
    ASSERT_TRUE(SpinUntil([&] { return list.isVisible(); }));
    QCoreApplication::processEvents();
    const QImage listShot = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(listShot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/central_channels.png")));
    EXPECT_EQ(list.List()->GetItemCount(), 6);

    CAddCentralChannelDlg editor(nullptr);
    editor.KindBox()->setCurrentIndex(editor.KindBox()->findData(CENTRAL_KIND_AC));
    editor.NameEdit()->setText(QStringLiteral("Air conditioner 1"));
    editor.show();
    ASSERT_TRUE(SpinUntil([&] { return editor.isVisible(); }));
    QCoreApplication::processEvents();
    const QImage editorShot = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(editorShot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/central_channel_editor.png")));
    EXPECT_TRUE(editor.CoolingEdit()->isVisible());
}

TEST_F(CentralScreenshot, TheSwitchingViewOnItsVolumeAndAirConditionerPages)
{
    auto host = Host(L"RT_CREATOR.1", L"Room 1");
    for (int n = 1; n <= 2; ++n) {
        CENTRAL_VOLUME_INFO v;
        v.oid = L"V" + std::to_wstring(n);
        v.name = L"Volume " + std::to_wstring(n);
        v.open = n == 1;
        host->volume.push_back(v);
    }
    // The demo room's curtains: a window curtain and the projection screen,
    // which the view shows on its curtain page (it has no page of screens).
    for (const wchar_t *name : {L"Window curtain", L"Projection screen"}) {
        CENTRAL_CURTAIN_INFO c;
        c.oid = std::wstring(L"C") + name;
        c.name = name;
        host->curtain.push_back(c);
    }
    CENTRAL_AC_INFO ac;
    ac.oid = L"A1";
    ac.name = L"Air conditioner 1";
    ac.min = 16;
    ac.max = 26;
    ac.value = 22;
    host->AC.push_back(ac);
    CCentralConfigOverallDlg view(nullptr, host);
    view.show();
    ASSERT_TRUE(SpinUntil([&] { return view.isVisible() && view.CurrentPage() != nullptr; }));
    auto toColour = [](const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); };
    const QColor body = toColour(L"clr_bk_body"), top = toColour(L"clr_gray_5"), bottom = toColour(L"clr_gray_6"),
                 frame = toColour(L"clr_line_1");
    struct Shot {
        int kindButton, kind;
        const char *file;
        std::size_t tiles;
    } shots[] = {{1106, CENTRAL_KIND_VOLUME, "/central_view_volume.png", 2},
                 {1108, CENTRAL_KIND_AC, "/central_view_ac.png", 1},
                 {1109, CENTRAL_KIND_CURTAIN, "/central_view_curtain.png", 2}};
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.file);
        QTest::mouseClick(ui::GetDlgItem(view.Client(), s.kindButton), Qt::LeftButton);
        ASSERT_EQ(view.CurrentPage(), view.Page(s.kind));
        QCoreApplication::processEvents();
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR) + QString::fromUtf8(s.file)));
        CCentralDeviceBasePage *page = view.Page(s.kind);
        ASSERT_EQ(page->Controls().size(), s.tiles);
        const QPoint origin = page->viewport()->mapTo(&view, QPoint(0, 0));
        // Below the last tile row the page shows its ground.
        EXPECT_TRUE(Near(shot.pixel(origin.x() + 40, origin.y() + page->viewport()->height() - 5), body));
        for (CCentralDeviceWidget *tile : page->Controls()) {
            const QPoint t = tile->mapTo(&view, QPoint(0, 0));
            const int x = t.x() + tile->width() / 2 + 7;
            EXPECT_TRUE(Near(shot.pixel(x, t.y() + 2), top, 16)) << "the gradient's top";
            EXPECT_TRUE(Near(shot.pixel(x, t.y() + tile->height() - 3), bottom, 16)) << "the gradient's bottom";
            EXPECT_TRUE(Near(shot.pixel(x, t.y()), frame, 24)) << "the frame's top edge";
            EXPECT_TRUE(Near(shot.pixel(t.x(), t.y() + tile->height() / 2), frame, 24)) << "the frame's left edge";
            // The rounded corner is not the frame colour at the very corner.
            EXPECT_FALSE(Near(shot.pixel(t.x(), t.y()), frame, 4)) << "a rounded corner";
        }
        // The kind buttons' column and the four open/close buttons with their icons.
        for (int id : {1106, 1107, 1108, 1109, 1102, 1103, 1111, 1112}) {
            QWidget *w = ui::GetDlgItem(view.Client(), id);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible()) << id;
            const QRect r(w->mapTo(&view, QPoint(0, 0)), w->size());
            EXPECT_TRUE(shot.rect().contains(r)) << id;
            EXPECT_GT(uitest::Colours(shot, r), 3) << id;
        }
        auto iconIn = [&](int id, QColor colour) {
            QWidget *w = ui::GetDlgItem(view.Client(), id);
            const QRect r(w->mapTo(&view, QPoint(0, 0)), w->size());
            int hits = 0;
            for (int y = r.top(); y < r.bottom(); ++y)
                for (int x = r.left(); x < r.right(); ++x)
                    hits += Near(shot.pixel(x, y), colour, 40);
            return hits;
        };
        EXPECT_GT(iconIn(1102, QColor(92, 184, 92)), 5) << "the on icon";
        EXPECT_GT(iconIn(1111, QColor(92, 184, 92)), 5) << "the on icon";
        EXPECT_GT(iconIn(1103, QColor(217, 83, 79)), 5) << "the off icon";
        EXPECT_GT(iconIn(1112, QColor(217, 83, 79)), 5) << "the off icon";
    }
}

} // namespace central_shots
