// CPlexaLoginUserNamePopupDlg: the drop-down of recently used user names
// under the login dialog's recent-users button. The names are the items
// "user0" to "user4" of section "RecentUser" of PlexaExplorer.xml (empty
// values dropped), 28 pixels each; a click (press and release within 250 ms
// and 8 pixels) on a name chooses it, on its delete mark removes it.
// UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class CPlexaLoginUserNamePopupDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kClickMs = 250;
    static constexpr int kClickDistance = 8;

    explicit CPlexaLoginUserNamePopupDlg(QWidget *anchorButton);

    // Reloads the names and sizes the popup (28 pixels per name).
    void LoadList();
    // Places the popup under the anchor (right edges aligned), marks `current`
    // as the item under the mouse and shows it.
    void ShowUnder(const QString &current);
    const QStringList &Names() const { return m_names; }
    int HotItem() const { return m_hot; }
    int ItemHeight() const { return m_itemSize.height(); }
    // Item i's rectangle and its delete area, in the popup's coordinates.
    QRect ItemRect(int i) const;
    QRect DeleteRect(int i) const;

    // After a successful login by hand: the name first, the others after it
    // in their order, at most three.
    static void PushRecentUser(const QString &name);

signals:
    void nameChosen(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int ItemAt(QPoint p) const;

    QPointer<QWidget> m_anchor;
    QPixmap m_background, m_highlight, m_delete;
    QSize m_itemSize{256, 28};
    QStringList m_names;
    int m_hot = -1;
    QPoint m_pressPos;
    QElapsedTimer m_pressTime;
    bool m_pressed = false;
};
