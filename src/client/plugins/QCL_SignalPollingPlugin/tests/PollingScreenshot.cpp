// The screenshots under Xvfb: the wall-view test host with the polling pane
// docked at the bottom holding two lists, and the properties dialog of a
// list of three signals. Kept in build/artifacts/signal/ and checked by
// regions: the pane's background ("clr_bk_body"), text in its rows, the
// dialog's title bar ("clr_bk_main") and the grid's row pitch.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include "PollingPlugin.h"
#include "dialogs/SignalPollingProperty.h"
#include "pane/PollingModule.h"
#include "pane/SignalPollingDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDockWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

using uitest::SpinUntil;

std::shared_ptr<TVK_RESOURCE> Signal(const std::wstring &id, const std::wstring &name)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = 3;
    return s;
}

std::shared_ptr<TVK_RESOURCE> List(const std::wstring &id, const std::wstring &name, std::vector<std::wstring> items)
{
    auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
    p->oid = id;
    p->type = RT_SIGNALPOLL;
    p->name = name;
    p->interval = 10;
    std::uint32_t seconds = 5;
    for (const auto &i : items)
        p->items.push_back(SIGNALPOLL_ITEM{i, L"", seconds++});
    return p;
}

QColor Skin(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); }

bool HasLightText(const QImage &shot, QRect r)
{
    for (int x = r.left(); x < r.right(); ++x)
        for (int y = r.top(); y < r.bottom(); ++y) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) > 180)
                return true;
        }
    return false;
}

TEST(PollingScreenshot, PaneWithTwoListsAndTheDialogWithThreeRows)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    pollplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    InitTVKExplorerHelper();
    auto *signals_ = new store_double::TableAgent(RT_SIGNAL);
    signals_->byGroup[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"S1", L"Lobby camera"), Signal(L"S2", L"Desk PC"),
                                               Signal(L"S3", L"Dashboard")};
    RegisterLocalResourceAgent(signals_);
    auto *lists = new store_double::TableAgent(RT_SIGNALPOLL);
    lists->records = {List(L"RT_SIGNALPOLL.1", L"Entrance tour", {L"S1", L"S2", L"S3"}),
                      List(L"RT_SIGNALPOLL.2", L"Desks", {L"S2"})};
    RegisterLocalResourceAgent(lists);

    WallViewTestHost host;
    host.resize(900, 600);
    host.show();
    EXPLORER_HOST_INFO info;
    info.mainWnd = &host;
    auto &module = pollplugin::CSignalPollingModule::Instance();
    module.SetImageFolderForTest(PLEXA_RUNTIME_DIR L"/");
    ASSERT_EQ(module.Start(&info), 1);
    module.OnMainWndCreated();
    pollplugin::CSignalPollingDlg *pane = module.Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return host.DockOf(pane) != nullptr; }));
    host.DockOf(pane)->show();
    host.resizeDocks({host.DockOf(pane)}, {240}, Qt::Vertical);
    ASSERT_TRUE(SpinUntil([&] { return pane->List()->GetItemCount() == 2 && pane->isVisible(); }));
    QTest::qWait(300);

    const QImage shot = host.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/polling_pane.png")));
    auto at = [&](QWidget *w, QPoint p) { return w->mapTo(&host, p); };
    const QPoint empty = at(pane, QPoint(pane->width() - 20, pane->height() - 12));
    EXPECT_TRUE(uitest::Near(shot.pixel(empty), Skin(L"clr_bk_body").rgb(), 6)) << std::hex << shot.pixel(empty);
    EXPECT_EQ(Skin(L"clr_bk_body").rgb() & 0xFFFFFF, 0x343434u);
    for (int row = 0; row < 2; ++row) {
        QRect r;
        pane->List()->GetItemRect(row, &r);
        const QRect inHost(at(pane->List()->viewport(), r.topLeft()), r.size());
        EXPECT_TRUE(HasLightText(shot, inHost)) << "text in row " << row;
    }

    pane->ShowPropertyDialog(2, L"RT_SIGNALPOLL.1", false);
    pollplugin::CSignalPollingProperty *dialog = pane->Property();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Rows().size(), 3u);
    QTest::qWait(300);
    const QImage d = dialog->grab().toImage();
    ASSERT_TRUE(d.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/polling_dialog.png")));
    // The title bar above the client area in the skin's main colour.
    const int captionY = dialog->Client()->geometry().top() / 2;
    ASSERT_GT(captionY, 0);
    int main = 0, samples = 0;
    for (int x = dialog->width() / 2; x < dialog->width() - 120; x += 7, ++samples)
        main += uitest::Near(d.pixel(x, captionY), Skin(L"clr_bk_main").rgb(), 8) ? 1 : 0;
    EXPECT_GT(main * 2, samples) << "most of the title bar is clr_bk_main";
    // The rows as drawn, at the grid's pitch: scanning the grid's lines of
    // pixels from the first row's top to the grid's bottom finds one text
    // band per row (a name and its seconds), each inside its row, their
    // tops one pitch apart, empty lines between them and none below the
    // last row.
    const auto rows = dialog->Rows();
    QWidget *view = dialog->Grid()->viewport();
    const QPoint origin = view->mapTo(dialog, QPoint(0, 0));
    auto lineHasText = [&](int y) {
        for (int x = origin.x() + 2; x < origin.x() + view->width() - 2; ++x) {
            const QRgb c = d.pixel(x, y);
            if (qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) > 180)
                return true;
        }
        return false;
    };
    struct Band {
        int top, bottom; // the band's lines [top, bottom)
    };
    std::vector<Band> bands;
    const int scanTop = origin.y() + rows.front()->GetRect().top();
    const int scanBottom = std::min(origin.y() + view->height(), d.height());
    for (int y = scanTop; y < scanBottom; ++y) {
        if (!lineHasText(y))
            continue;
        // A descender's lone line one blank line below belongs to its band.
        if (!bands.empty() && y - bands.back().bottom <= 1)
            bands.back().bottom = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    const int pitch = CMFCPropertyGridCtrlEx::kRowHeight;
    std::string found;
    for (const Band &b : bands)
        found += " [" + std::to_string(b.top) + ", " + std::to_string(b.bottom) + ")";
    ASSERT_EQ(bands.size(), rows.size()) << "one text band per row, none below the last; bands:" << found
                                         << " from " << scanTop;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const QRect r = rows[i]->GetRect().translated(origin);
        EXPECT_GE(bands[i].top, r.top());
        EXPECT_LE(bands[i].bottom, r.top() + pitch) << "inside its row";
        EXPECT_LE(bands[i].bottom - bands[i].top, pitch - 8) << "a line of text, not a smear";
        if (i == 0)
            continue;
        // Every name starts with a capital: the bands' tops are the rows'
        // cap lines (a descender moves only a band's bottom).
        EXPECT_NEAR(bands[i].top - bands[i - 1].top, pitch, 1) << "one pitch below the row above";
        EXPECT_GE(bands[i].top - bands[i - 1].bottom, 8) << "an empty gap between two rows";
    }

    module.Stop();
    UninitTVKExplorerHelper();
}

} // namespace
