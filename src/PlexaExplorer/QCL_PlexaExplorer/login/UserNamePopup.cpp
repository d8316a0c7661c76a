// The recent-user drop-down of the login dialog.
#include "login/UserNamePopup.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>

#include <QMouseEvent>
#include <QPainter>

namespace {
// Keeps the recent-user list in one section of the configuration and shows it as a popup of
// clickable rows. LoadList turns the stored entries into m_names and sets the popup's height;
// painting and hit testing both take their geometry from ItemRect and DeleteRect, so a row is hit
// where it is drawn. Mouse moves set m_hot, which paintEvent highlights, and a press and release
// together either delete a row or emit nameChosen. PushRecentUser is static and touches only the
// stored section, so a popup shows its result after the next LoadList.
const wchar_t kSection[] = L"RecentUser";
}

CPlexaLoginUserNamePopupDlg::CPlexaLoginUserNamePopupDlg(QWidget *anchorButton)
    : QWidget(anchorButton ? anchorButton->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_anchor(anchorButton)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, move events arrive only while a button is held, and rows would not light
    // up under a resting pointer.
    setMouseTracking(true);
    m_background.load(QStringLiteral(":/PlexaExplorer/PNG/392"));
    m_highlight.load(QStringLiteral(":/PlexaExplorer/PNG/393"));
    m_delete.load(QStringLiteral(":/PlexaExplorer/PNG/399"));
    // The row takes the highlight picture's size because paintEvent draws that picture unscaled.
    // This must precede LoadList, which multiplies the row height by the number of names.
    if (!m_highlight.isNull())
        m_itemSize = m_highlight.size();
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);
    LoadList();
}

void CPlexaLoginUserNamePopupDlg::LoadList()
{
    OidValueMap items;
    GetOidFromXML(items, kSection);
    m_names.clear();
    // Empty or absent entries leave no gap: with only user0 and user2 stored, the rows are 0 and
    // 1. A row index is therefore not the number in the stored key.
    for (int i = 0; i < 5; ++i) {
        const auto it = items.find(L"user" + std::to_wstring(i));
        if (it != items.end() && !it->second.empty())
            m_names << QString::fromStdWString(it->second);
    }
    resize(kWidth, m_itemSize.height() * static_cast<int>(m_names.size()));
    if (m_hot >= m_names.size())
        m_hot = -1;
    update();
}

void CPlexaLoginUserNamePopupDlg::ShowUnder(const QString &current)
{
    LoadList();
    // The list is reloaded first so that the index fits the fresh names. A name that is not listed
    // gives -1, which highlights nothing.
    m_hot = static_cast<int>(m_names.indexOf(current));
    if (m_anchor) {
        const QPoint bottomRight = m_anchor->mapToGlobal(QPoint(m_anchor->width(), m_anchor->height()));
        move(bottomRight.x() - kWidth, bottomRight.y());
    }
    show();
    raise();
}

QRect CPlexaLoginUserNamePopupDlg::ItemRect(int i) const
{
    return QRect(QPoint(2, 2 + i * m_itemSize.height()), m_itemSize);
}

QRect CPlexaLoginUserNamePopupDlg::DeleteRect(int i) const
{
    const QRect item = ItemRect(i);
    const int w = m_delete.isNull() ? 20 : m_delete.width();
    // QRect::right() is the last pixel inside, hence the + 1. With a 256 pixel row starting at x 2
    // and a 20 pixel mark, right() is 257 and the mark starts at 238, ending flush with the row.
    return QRect(item.right() + 1 - w, item.top(), w, item.height());
}

int CPlexaLoginUserNamePopupDlg::ItemAt(QPoint p) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (ItemRect(i).contains(p))
            return i;
    return -1;
}

void CPlexaLoginUserNamePopupDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    else
        p.fillRect(rect(), QColor(30, 32, 35));
    // The delete picture holds two marks stacked vertically: the upper half for ordinary rows, the
    // lower for the hot one. A 40 pixel high picture gives 20 pixel marks, each drawn 4 pixels
    // below the top of a 28 pixel row.
    const int half = m_delete.height() / 2;
    for (int i = 0; i < m_names.size(); ++i) {
        const QRect item = ItemRect(i);
        const bool hot = i == m_hot;
        if (hot && !m_highlight.isNull())
            p.drawPixmap(item.topLeft(), m_highlight);
        if (!m_delete.isNull()) {
            const QRect del = DeleteRect(i);
            const QRect source(0, hot ? half : 0, m_delete.width(), half);
            p.drawPixmap(QRect(del.left(), del.top() + (del.height() - half) / 2, del.width(), half), m_delete, source);
        }
        p.setPen(Qt::white);
        p.drawText(item.adjusted(6, 0, -DeleteRect(i).width(), 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_names[i]);
    }
}

void CPlexaLoginUserNamePopupDlg::mouseMoveEvent(QMouseEvent *event)
{
    const int hot = ItemAt(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void CPlexaLoginUserNamePopupDlg::leaveEvent(QEvent *)
{
    m_hot = -1;
    update();
}

void CPlexaLoginUserNamePopupDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_pressTime.start();
}

void CPlexaLoginUserNamePopupDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const QPoint pos = event->position().toPoint();
    // Both limits are inclusive, and the distance is checked separately on each axis. The row is
    // then looked up at the release position, not at the press.
    const bool click = m_pressTime.elapsed() <= kClickMs && std::abs(pos.x() - m_pressPos.x()) <= kClickDistance &&
                       std::abs(pos.y() - m_pressPos.y()) <= kClickDistance;
    if (!click)
        return;
    const int i = ItemAt(pos);
    if (i < 0)
        return;
    if (DeleteRect(i).contains(pos)) {
        // Removal goes by value, since the row index may differ from the stored number. The popup
        // stays open, and LoadList drops the highlight if its index is now past the end.
        DeleteNodeByValue(kSection, m_names[i].toStdWString().c_str());
        LoadList();
        return;
    }
    // A copy, so the emitted name does not depend on m_names, which a receiver may cause to be
    // reloaded.
    const QString name = m_names[i];
    hide();
    emit nameChosen(name);
}

void CPlexaLoginUserNamePopupDlg::PushRecentUser(const QString &name)
{
    OidValueMap items;
    GetOidFromXML(items, kSection);
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        const auto it = items.find(L"user" + std::to_wstring(i));
        if (it != items.end() && !it->second.empty())
            names << QString::fromStdWString(it->second);
    }
    // A name already in front leaves the order unchanged, so nothing is written.
    if (!names.isEmpty() && names.first() == name)
        return;
    // With a, b, c stored, pushing c gives c, a, b, and pushing d gives d, a, b. Leaving out the
    // equal name while copying prevents a duplicate.
    QStringList list{name};
    for (const QString &n : names)
        if (n != name)
            list << n;
    OidValueMap out;
    for (int i = 0; i < std::min<int>(3, list.size()); ++i)
        out[L"user" + std::to_wstring(i)] = list[i].toStdWString();
    PushOid2XML(out, kSection);
}
