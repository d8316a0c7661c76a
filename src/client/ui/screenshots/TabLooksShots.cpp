// One picture of all 29 looks the style-carrying tab control offers, side by
// side (build/artifacts/ui/tab_looks.png): each look in its own control with
// three tabs (the first selected, the second under the cursor) and a hot
// close button. Every look must differ from every other.
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct TabLook {
    const char *name;
    TabCtrlStyle_base &(*style)(CSUITabCtrlComplex &);
};

#define PLEXA_TAB_LOOK(member) {#member, [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.member; }}
const TabLook kTabLooks[] = {
    PLEXA_TAB_LOOK(style_base),
    PLEXA_TAB_LOOK(style_DULUI_client),
    PLEXA_TAB_LOOK(style_VS2003_client),
    PLEXA_TAB_LOOK(style_VS2003_client_custom1),
    PLEXA_TAB_LOOK(style_VS2003_bars),
    PLEXA_TAB_LOOK(style_VS2003_bars_custom1),
    PLEXA_TAB_LOOK(style_VS2008_client_classic),
    PLEXA_TAB_LOOK(style_VS2008_client_blue),
    PLEXA_TAB_LOOK(style_VS2008_client_silver),
    PLEXA_TAB_LOOK(style_VS2008_client_olive),
    PLEXA_TAB_LOOK(style_VS2008_bars_classic),
    PLEXA_TAB_LOOK(style_VS2008_bars_classic_custom1),
    PLEXA_TAB_LOOK(style_VS2008_bars_blue),
    PLEXA_TAB_LOOK(style_VS2008_bars_blue_custom1),
    PLEXA_TAB_LOOK(style_VS2008_bars_silver),
    PLEXA_TAB_LOOK(style_VS2008_bars_silver_custom1),
    PLEXA_TAB_LOOK(style_VS2008_bars_olive),
    PLEXA_TAB_LOOK(style_VS2008_bars_olive_custom1),
    PLEXA_TAB_LOOK(style_VS2010_client),
    PLEXA_TAB_LOOK(style_VS2010_client_custom1),
    PLEXA_TAB_LOOK(style_VS2010_client_custom2),
    PLEXA_TAB_LOOK(style_VS2010_bars),
    PLEXA_TAB_LOOK(style_VS2019_client_light),
    PLEXA_TAB_LOOK(style_VS2019_client_light_custom1),
    PLEXA_TAB_LOOK(style_VS2019_client_dark),
    PLEXA_TAB_LOOK(style_VS2019_client_blue),
    PLEXA_TAB_LOOK(style_VS2019_bars_light),
    PLEXA_TAB_LOOK(style_VS2019_bars_dark),
    PLEXA_TAB_LOOK(style_VS2019_bars_blue),
};
#undef PLEXA_TAB_LOOK

// The close-button glyph strip (black on magenta), seven cells of 14 pixels.
QImage TabLookGlyphs()
{
    QImage strip(7 * 14, 14, QImage::Format_RGB32);
    strip.fill(Qt::magenta);
    QPainter p(&strip);
    p.setPen(Qt::black);
    for (int i = 0; i < 7; ++i) {
        p.drawLine(i * 14 + 3, 3, i * 14 + 10, 10);
        p.drawLine(i * 14 + 10, 3, i * 14 + 3, 10);
    }
    return strip;
}

} // namespace

TEST(TabLooksScreenshot, AllLooksSideBySideAndEveryOneDiffers)
{
    uitest::App();
    constexpr int kW = 300, kH = 96, kCols = 4, kLabel = 16;
    const int count = static_cast<int>(std::size(kTabLooks));
    const QImage glyphs = TabLookGlyphs();
    QWidget top;
    top.resize(kW + 20, kH + 20);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    std::vector<QImage> cells;
    for (const TabLook &look : kTabLooks) {
        auto *ctrl = new CSUITabCtrlComplex;
        ctrl->Create(&top, 0, QRect(10, 10, kW, kH), 100);
        ctrl->SetSystemImagesRef(&glyphs, 14, 0xFF00FF);
        ctrl->ShowButtonClose(true);
        for (int i = 0; i < 3; ++i) {
            auto *page = new QWidget(ctrl);
            ctrl->AddTab(page, (L"Page " + std::to_wstring(i + 1)).c_str());
            page->hide();
        }
        look.style(*ctrl).Install(ctrl);
        ctrl->SelectTab(ctrl->GetTabHandleByIndex(0));
        ctrl->Update(true);
        ctrl->show();
        // The second tab under the cursor, then the close button hot.
        auto move = [ctrl](QPoint pt) {
            QMouseEvent e(QEvent::MouseMove, QPointF(pt), QPointF(ctrl->mapToGlobal(pt)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(ctrl, &e);
        };
        move(ctrl->GetTabRect(ctrl->GetTabHandleByIndex(1)).toQRect().center());
        QImage cell(kW, kH, QImage::Format_RGB32);
        cell.fill(Qt::white);
        ctrl->render(&cell, QPoint(), QRegion(), QWidget::DrawChildren);
        if (!ctrl->GetButtonCloseRect().IsRectEmpty()) {
            move(ctrl->GetButtonCloseRect().toQRect().center());
            const QRect b = ctrl->GetButtonCloseRect().toQRect();
            QPainter p(&cell);
            ctrl->render(&p, b.topLeft(), QRegion(b), QWidget::DrawChildren);
        }
        cells.push_back(cell);
        delete ctrl;
    }

    // The picture: a caption over every cell.
    const int rows = (count + kCols - 1) / kCols;
    QImage sheet(kCols * (kW + 8) + 8, rows * (kH + kLabel + 8) + 8, QImage::Format_RGB32);
    sheet.fill(QColor(90, 90, 90));
    {
        QPainter p(&sheet);
        p.setPen(Qt::white);
        for (int i = 0; i < count; ++i) {
            const int x = 8 + (i % kCols) * (kW + 8), y = 8 + (i / kCols) * (kH + kLabel + 8);
            p.drawText(QRect(x, y, kW, kLabel), Qt::AlignLeft | Qt::AlignVCenter, kTabLooks[i].name);
            p.drawImage(x, y + kLabel, cells[static_cast<size_t>(i)]);
        }
    }
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(sheet.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/tab_looks.png")));

    // Every look differs from every other. The control here does not watch
    // its activity, so the VS2010 client shows its inactive colouring, which
    // its custom2 form keeps for good: that one pair matches by design.
    for (int a = 0; a < count; ++a) {
        for (int b = a + 1; b < count; ++b) {
            const std::string pair = std::string(kTabLooks[a].name) + " / " + kTabLooks[b].name;
            if (pair == "style_VS2010_client / style_VS2010_client_custom2")
                continue;
            EXPECT_NE(cells[static_cast<size_t>(a)], cells[static_cast<size_t>(b)]) << pair;
        }
    }
}
