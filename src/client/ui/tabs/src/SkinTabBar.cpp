// The skin's look for a plain QTabBar (see SkinTabBar.h).
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SkinTabBar.h>

#include <QTabBar>

namespace ui {

void ApplySkinTabBarLook(QTabBar *bar)
{
    if (!bar)
        return;
    const auto c = [](const wchar_t *key) { return SkinColor(key).name(); };
    // The tab control's colours: unselected tabs a dark gradient framed on
    // three sides with white text, the hot one lighter, the selected one
    // filled in the selection colour.
    bar->setDrawBase(false);
    bar->setStyleSheet(
        QStringLiteral("QTabBar { background: %1; }"
                       "QTabBar::tab { color: %2; border: 1px solid %3; border-bottom: none; padding: 4px 14px;"
                       " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %4, stop: 1 %5); }"
                       "QTabBar::tab:hover { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                       " stop: 0 %6, stop: 1 %7); }"
                       "QTabBar::tab:selected { color: %8; background: %9; }"
                       "QTabBar::tab:disabled { color: %10; }")
            .arg(c(L"clr_tabBar_bk"), c(L"clr_txt_selected"), c(L"clr_tabBar_border"), c(L"clr_barBtn_bk_noraml1"),
                 c(L"clr_barBtn_bk_noraml2"), c(L"clr_barBtn_bk_hot1"), c(L"clr_barBtn_bk_hot2"),
                 c(L"clr_txt_noraml"), c(L"clr_barBtn_bk_selected"), c(L"clr_txt_disable")));
}

} // namespace ui
