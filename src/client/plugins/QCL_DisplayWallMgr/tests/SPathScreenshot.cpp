// Screenshot of the signal-path sheet under Xvfb, kept in
// build/artifacts/wall_mgr/: the processor page with six rows and the
// in-place type combo open on the first. Checked by regions: the rows drawn
// with their texts, the combo drawn in its cell, the empty list below the
// rows plainer than the rows.
#include "SPathSupport.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>

#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace spath_test;

using uitest::Colours;

class SPathShot : public SPathSheetTest {};

TEST_F(SPathShot, ProcessorPageWithSixRowsAndAnOpenCombo)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    // The program's texts (the kinds a row names), as the client has them.
    LoadLangDesc(getLangPath(), ProgramModuleName());
    auto p = Demo();
    p->inport.clear();
    for (std::uint32_t i = 1; i <= 6; ++i)
        p->inport.push_back(In(i, {kOutDrgb, kOutIpVideo}, L"", {{i % 2 ? L"S5" : L"", i % 2 ? RT_SIGNAL : 0, -1}}));
    AddLocal(RT_PROCESSOR, p);
    auto s5 = Signal(L"S5", kOutDrgb);
    s5->name = L"Demo input 5";
    AddLocal(RT_SIGNAL, s5);
    auto &s = Open();
    s.resize(1000, 560);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 6);
    auto cell = [&](int row, int col) {
        QRect r;
        list->GetSubItemRect(row, col, ui::LVIR_BOUNDS, &r);
        return r;
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell(1, 2).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell(1, 2).center());
    CSUIInplaceItem *editor = list->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    auto *combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = s.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/spath_processor_page.png")));
    auto inSheet = [&](QWidget *w, QRect r) { return QRect(w->mapTo(&s, r.topLeft()), r.size()); };
    for (int r = 0; r < 6; ++r)
        EXPECT_GT(Colours(shot, inSheet(list->viewport(), cell(r, 0))), 3) << "row " << r << " drawn with its text";
    EXPECT_GT(Colours(shot, inSheet(list->viewport(), cell(0, 3))), 3) << "the connected signal's name";
    EXPECT_GT(Colours(shot, QRect(combo->mapTo(&s, QPoint()), combo->size())), 3) << "the combo in its cell";
    const QRect below = inSheet(list->viewport(), QRect(cell(5, 0).left(), cell(5, 0).bottom() + 30,
                                                        cell(5, 3).right() - cell(5, 0).left(), 30));
    EXPECT_LT(Colours(shot, below), Colours(shot, inSheet(list->viewport(), cell(0, 3))))
        << "the empty list below the rows is plainer than a row";
    EXPECT_GT(Colours(shot, QRect(page->DeviceList()->mapTo(&s, QPoint()), page->DeviceList()->size())), 3)
        << "the processor list";
}

class SPathOperatorShot : public SPathOperatorTest {};

// An operator's read-only sheet: only the processors his wall and signals
// reach, and of his wall's processor only the inputs fed from his signals
// or free.
TEST_F(SPathOperatorShot, AnOperatorsSheetListsWhatHisRightsReach)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    LoadLangDesc(getLangPath(), ProgramModuleName());
    AddOperator(1);
    AddDevices();
    auto &s = Open(true);
    s.resize(1000, 520);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    auto *page = s.ProcessorPage();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = s.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/spath_operator_sheet.png")));
    EXPECT_EQ(page->DeviceList()->count(), 3);
    EXPECT_EQ(page->ChannelList()->GetItemCount(), 2);
    EXPECT_GT(Colours(shot, QRect(page->DeviceList()->mapTo(&s, QPoint()), page->DeviceList()->size())), 3)
        << "the processor list";
}

// An operator's sheet on the matrix page: the GB28181 decoder feeding his
// wall's processor, its free inputs listed read-only.
TEST_F(SPathOperatorShot, AnOperatorsSheetListsTheDecoderFeedingHisWall)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    LoadLangDesc(getLangPath(), ProgramModuleName());
    AddOperator(1);
    AddWallFedByDecoder();
    auto &s = Open(true);
    s.resize(1000, 520);
    s.SelectPage(1);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    auto *page = s.MatrixPage();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = s.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/spath_operator_decoder.png")));
    ASSERT_EQ(page->DeviceList()->count(), 1);
    EXPECT_EQ(page->DeviceList()->item(0)->text(), QStringLiteral("D1"));
    EXPECT_EQ(page->ChannelList()->GetItemCount(), 2);
}

} // namespace
