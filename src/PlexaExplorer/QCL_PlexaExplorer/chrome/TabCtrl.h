// CTVKTabCtrl: the tab strip of the main view (and the look of the frame's
// tabbed docks): flat dark tabs 26 pixels high and at least 100 wide, the
// active one RGB(52, 52, 52) with a 1-pixel "clr_btn_bk_selected" band at
// its bottom, the others RGB(29, 29, 29) with a RGB(63, 63, 63) separator;
// white labels. For the administrator the "wall manager" button sits at the
// right end of the tab row and asks the wall-manager plug-in to open
// (EVENT_PLUGIN_COMMAND). The wall views' drag-out and drop notices (window
// messages 0x2B18, 0x2B19 with a heap record in wParam) become
// EVENT_WALL_DRAG_OUT and EVENT_WALL_DROP_FORWARD; the record is freed once.
// UI thread only.
#pragma once

#include <QTabBar>
#include <QTabWidget>

class QToolButton;

class CTVKTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit CTVKTabBar(QWidget *parent);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent *event) override;
};

class CTVKTabCtrl : public QTabWidget {
    Q_OBJECT
public:
    static constexpr unsigned kWallMgrButtonId = 10038;
    static constexpr unsigned kMsgWallDragOut = 0x2B18, kMsgWallDropForward = 0x2B19;

    // superUser: whether the logged-in user may see the wall-manager button.
    CTVKTabCtrl(QWidget *parent, bool superUser);
    // The main view shows the wall-manager button (to the super user only).
    void SetShowWallMgrButton(bool show);
    QToolButton *WallMgrButton() const { return m_wallMgr; }
    // The wall-manager button's command: asks the plug-in to open.
    void OnWallManager();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_superUser = false;
    QToolButton *m_wallMgr = nullptr;
};
