// The central-control windows under Xvfb: the pane with two hosts in its
// 60-pixel rows, the channel list of a host with an item of each kind, and
// the item editor in its air-conditioner layout. The PNGs are kept in
// build/artifacts/central/ and checked by regions: the pane's margin in the
// skin's "clr_bk_body", a host picture in front of each row, text in each
// row; the list's rows; the editor's heating rows shown.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "config/AddCentralChannelDlg.h"
#include "config/CentralConfigDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"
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

} // namespace central_shots
