// The wall manager's start page: a plain page on the main window with one
// button that starts a new wall's configuration. The wall manager shows it
// while the logged-in user may add walls and has none to configure; shown,
// it sits in the middle of the main window's central area (the whole window
// when that has none) and follows the window's size. When the walls could
// not be read from the master it says so instead, to every user, and offers
// no new wall.
#pragma once

#include <QWidget>

#include <functional>

class CSUIButton;
class QLabel;

namespace wallmgr {

inline constexpr int kStartPageTemplate = 4019;
inline constexpr int kAddWallButton = 4102;

class CStartPageDlg : public QWidget {
    Q_OBJECT
public:
    CStartPageDlg(QWidget *parent, std::function<void()> addWall);
    CSUIButton *AddWallButton() const { return m_addWall; }
    // Shows the page in its place on the main window, or hides it.
    void ShowOnMainWindow(bool shown);
    // The sentence that the walls could not be read (empty: they were):
    // shown in place of the button.
    void SetUnreadText(const QString &text);
    QString UnreadText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place();

    CSUIButton *m_addWall = nullptr;
    QLabel *m_unread = nullptr;
    std::function<void()> m_onAddWall;
};

} // namespace wallmgr
