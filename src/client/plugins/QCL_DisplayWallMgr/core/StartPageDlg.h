// The wall manager's start page: a plain page on the main window with one
// button that starts a new wall's configuration. Made hidden when the main
// window is made; nothing shows it yet.
#pragma once

#include <QWidget>

#include <functional>

class CSUIButton;

namespace wallmgr {

inline constexpr int kStartPageTemplate = 4019;
inline constexpr int kAddWallButton = 4102;

class CStartPageDlg : public QWidget {
    Q_OBJECT
public:
    CStartPageDlg(QWidget *parent, std::function<void()> addWall);
    CSUIButton *AddWallButton() const { return m_addWall; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CSUIButton *m_addWall = nullptr;
    std::function<void()> m_onAddWall;
};

} // namespace wallmgr
