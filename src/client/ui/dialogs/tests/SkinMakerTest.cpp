// The skin maker's output: every picture of the table at its size in the
// runtime tree or the library's resources, and a global.xml that answers
// every colour key and font the library asks for.
#include <QCL_SoftwareUI/GlobalManager.h>

#include "SkinTable.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImageReader>

namespace {

// Each row is checked from the file's header through QImageReader, so no picture is decoded in
// full. Only an unreadable file ends the test; a wrong size or cell count is reported and the loop
// goes on to the next row.
TEST(SkinMaker, EveryPictureIsThereAtItsSize)
{
    uitest::App();
    for (const skinmaker::Picture &p : skinmaker::kPictures) {
        // The two parts are joined without a separator, so RuntimeDir() has to end with one.
        const QString path = p.resource ? QStringLiteral(":/QCL_SoftwareUI/") + QLatin1String(p.path)
                                         : QString::fromStdWString(uitest::RuntimeDir()) + QLatin1String(p.path);
        QImageReader reader(path);
        ASSERT_TRUE(reader.canRead()) << p.path;
        EXPECT_EQ(reader.size(), QSize(p.width, p.height)) << p.path;
        // An animation's cells are its frames.
        const QString name = QString::fromLatin1(p.path);
        // The suffix test is case-sensitive; the folder prefix also takes in files there whose
        // names end otherwise.
        if (name.startsWith(QLatin1String("GIF/")) || name.endsWith(QLatin1String(".gif"))) {
            EXPECT_EQ(reader.imageCount(), p.cells) << p.path;
        } else {
            // Integer division drops the remainder, so multiplying back shows uneven cells: 100
            // pixels in 3 cells gives 33, and 99 is not 100. A row's cells must not be 0.
            const int cell = p.vertical ? p.height / p.cells : p.width / p.cells;
            EXPECT_EQ(cell * p.cells, p.vertical ? p.height : p.width) << p.path << ": whole cells";
        }
    }
}

TEST(SkinMaker, SkinAnswersEveryKeyTheLibraryAsksFor)
{
    uitest::App();
    // The spelling "noraml" is part of the key; correcting it here would ask for a different one.
    const wchar_t *keys[] = {
        L"clr_barBtn_bk_hot1", L"clr_barBtn_bk_hot2", L"clr_barBtn_bk_noraml1", L"clr_barBtn_bk_noraml2",
        L"clr_barBtn_bk_selected", L"clr_bk_body", L"clr_bk_box", L"clr_bk_main", L"clr_bk_menu_noraml",
        L"clr_border_1", L"clr_border_2", L"clr_border_3", L"clr_border_4", L"clr_btn_bk_disable",
        L"clr_btn_bk_hot", L"clr_btn_bk_selected", L"clr_gridCtrl_item_normal", L"clr_gridCtrl_title_normal",
        L"clr_gridCtrl_title_selected", L"clr_gridCtrl_item_selected", L"clr_lbl_bk_noraml", L"clr_line_1",
        L"clr_line_2", L"clr_line_3", L"clr_txt_combo", L"clr_scrollbar_arrow_hot", L"clr_scrollbar_arrow_normal",
        L"clr_scrollbar_arrowbox_hot1", L"clr_scrollbar_arrowbox_hot2", L"clr_scrollbar_arrowbox_normal1",
        L"clr_scrollbar_arrowbox_normal2", L"clr_scrollbar_channel", L"clr_scrollbar_thumb_hot",
        L"clr_scrollbar_thumb_normal", L"clr_slider_channel_hot1", L"clr_slider_channel_noraml1",
        L"clr_slider_thumb_disable1", L"clr_slider_thumb_hot1", L"clr_slider_thumb_noraml1",
        L"clr_slider_channel_hot2", L"clr_slider_channel_noraml2", L"clr_tabBar_bk", L"clr_tabBar_border",
        L"clr_txt_disable", L"clr_txt_menu_disable", L"clr_txt_noraml", L"clr_txt_selected",
    };
    // EXPECT rather than ASSERT, so one run names every key that fails.
    for (const wchar_t *key : keys) {
        EXPECT_TRUE(ui::GlobalManager::HasTextColor(key)) << QString::fromWCharArray(key).toStdString();
        // The top byte is the alpha: 0xFF343434 gives 0xFF, while a colour stored without alpha,
        // 0x00343434, gives 0 and fails.
        EXPECT_EQ(ui::GlobalManager::GetTextColor(key) >> 24, 0xFFu) << QString::fromWCharArray(key).toStdString();
    }
    // The mask drops the alpha checked above. 52 is 0x34, and with three equal channels the value
    // reads the same in RGB and BGR order.
    EXPECT_EQ(ui::GlobalManager::GetTextColor(L"clr_bk_body") & 0xFFFFFF, 0x343434u); // RGB(52, 52, 52)
    for (int id : {101210, 111210, 101410})
        EXPECT_NE(ui::GlobalManager::GetFont(id), nullptr) << id;
    EXPECT_EQ(ui::GlobalManager::GetFont(101410)->pixelSize(), 14);
}

} // namespace
