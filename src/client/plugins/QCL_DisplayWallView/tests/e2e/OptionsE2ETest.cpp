// The window property dialog end to end: the real master with the demo wall
// on the text-protocol simulator, the wall view in the test host, a window
// on the demo wall and its property dialog opened from the window menu.
#include "MenusE2EFixture.h"

#include "../../options/ChanPropGrids.h"
#include "../../options/DlgSaveParamFile.h"
#include "../../options/OptionTexts.h"
#include "../../options/WndPropertyDlg.h"
#include "../ModalProbe.h"
#include "../OptionTestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace wallview_e2e;

namespace options_e2e {

class WndPropertyE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { errors.push_back(code); });
        window = Shown({0, 0, 1920, 1080});
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(RightClick(Centre(window), kWndMenuId, 217));
        dlg = window->PropertyDlg();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(Spin([&] { return dlg->isVisible(); }));
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetError({});
        MenusE2E::TearDown();
    }
    CTVKWnd *window = nullptr;
    CWndPropertyDlg *dlg = nullptr;
    std::vector<std::uint64_t> errors;
};

TEST_F(WndPropertyE2E, TheBasicGridMovesTheWindowOrPutsItBack)
{
    const std::uint32_t id = window->Id();
    CXMLPropertyGridCtrl *basic = dlg->BasicGrid();
    EXPECT_FALSE(walltest::ShownIn(basic, L"WND.TYPE").empty());
    EXPECT_EQ(walltest::ShownIn(basic, L"WND.POS.W"), L"1920");
    // X = 1920: moved to the second unit.
    walltest::TypeInto(basic, L"WND.POS.X", L"1920");
    EXPECT_TRUE(SimGot("<move, 0, 5,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(id) && canvas->FindWnd(id)->Record().rect.left == 1920; }));
    EXPECT_TRUE(asked.empty());
    // A width of 1: half a unit written back, then moved.
    walltest::TypeInto(basic, L"WND.POS.W", L"1");
    EXPECT_EQ(walltest::ShownIn(basic, L"WND.POS.W"), L"960");
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(id)->Record().rect.width == 960; }));
    // X at the wall's width with a full-unit width: clamped, outside, put back.
    walltest::TypeInto(basic, L"WND.POS.W", L"1920");
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(id)->Record().rect.width == 1920; }));
    const std::size_t moves = SimCount("<move,");
    walltest::TypeInto(basic, L"WND.POS.X", L"3840");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), options::Text(L"IDS_ERROR_MOVEWNDFAILED", L"IDS_ERROR_MOVEWNDFAILED"));
    EXPECT_EQ(walltest::ShownIn(basic, L"WND.POS.X"), L"1920");
    EXPECT_EQ(SimCount("<move,"), moves) << "nothing reached the processor";
}

TEST_F(WndPropertyE2E, TheProcessorTabIsEmptyAndASaveReadingNothingIsShown)
{
    // The text-protocol driver describes no parameters: the tab is loaded
    // and empty, and its refused description read was shown as the dialog
    // opened (not an empty tab that looks like "no parameters").
    CWndChanTabCtrl *tabs = dlg->Tabs();
    ASSERT_GE(tabs->GetNumberTabs(), 1);
    auto *processor = dynamic_cast<CDeviceChanPropGridCtrl *>(tabs->GridAt(0));
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->DeviceType(), RT_PROCESSOR);
    EXPECT_EQ(processor->DeviceId(), e2e::kE2eProcessor);
    EXPECT_TRUE(processor->IsLoaded());
    // Only the channel's group row, with nothing under it.
    std::map<std::wstring, std::wstring> values;
    processor->GetData(values);
    EXPECT_TRUE(values.empty());
    for (int i = 0; i < processor->GetPropertyCount(); ++i)
        EXPECT_EQ(processor->GetProperty(i)->GetSubItemsCount(), 0);
    const std::size_t atOpening = errors.size() + deviceErrors.size();
    EXPECT_EQ(atOpening, 1u) << "the refused description read is shown";

    // A save under a new name: the demo processor has nothing to read, the
    // master answers 1, and the window is not named after a file that was
    // not saved.
    const std::uint32_t id = window->Id();
    ASSERT_TRUE(walltest::WithNextModal<CDlgSaveParamFile>(
        [&] { QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton); },
        [&](CDlgSaveParamFile &save) {
            save.NameBox()->setEditText(QStringLiteral("e2efile"));
            QTest::mouseClick(save.SaveButton(), Qt::LeftButton);
        }));
    EXPECT_EQ(errors.size() + deviceErrors.size(), atOpening + 1) << "the failure is shown";
    if (!deviceErrors.empty()) {
        EXPECT_EQ(deviceErrors.back() & 0xFFFFFFFFu, 1u);
    } else if (!errors.empty()) {
        EXPECT_EQ(errors.back() & 0xFFFFFFFFu, 1u);
    }
    EXPECT_NE(dlg->ParamFile(), L"e2efile") << "not taken as saved";
    // The master announces no file for a refused save (its own end-to-end
    // test reads the pushes up to a later window's open).
    ASSERT_TRUE(canvas->FindWnd(id));
    EXPECT_NE(canvas->FindWnd(id)->Record().paramfile, L"e2efile");
}

} // namespace options_e2e
