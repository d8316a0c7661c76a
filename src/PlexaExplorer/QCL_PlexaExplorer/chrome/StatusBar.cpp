// The status bar of the main window.
#include "chrome/StatusBar.h"

#include "chrome/VisualManager.h"

#include <QMouseEvent>
#include <QPainter>

CTVKStatusBar::CTVKStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(20);
}

void CTVKStatusBar::SetIndicators(const std::vector<Pane> &panes)
{
    for (QLabel *l : m_labels) {
        removeWidget(l);
        delete l;
    }
    m_labels.clear();
    for (const Pane &pane : panes) {
        auto *label = new QLabel(this);
        label->setProperty("plexaPaneId", pane.id);
        label->setMinimumWidth(pane.width);
        if (!pane.stretch)
            label->setFixedWidth(pane.width);
        label->setContentsMargins(4, 0, 4, 0);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        label->installEventFilter(this);
        // Permanent widgets: temporary messages never hide them.
        addPermanentWidget(label, pane.stretch ? 1 : 0);
        m_labels.push_back(label);
    }
}

int CTVKStatusBar::CommandToIndex(unsigned id) const
{
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i]->property("plexaPaneId").toUInt() == id)
            return static_cast<int>(i);
    return -1;
}

unsigned CTVKStatusBar::GetItemID(int index) const
{
    const QLabel *l = PaneLabel(index);
    return l ? l->property("plexaPaneId").toUInt() : 0;
}

QLabel *CTVKStatusBar::PaneLabel(int index) const
{
    return index >= 0 && index < PaneCount() ? m_labels[std::size_t(index)] : nullptr;
}

bool CTVKStatusBar::SetPaneText(int index, const QString &text)
{
    QLabel *l = PaneLabel(index);
    if (!l)
        return false;
    l->setText(text);
    return true;
}

QString CTVKStatusBar::GetPaneText(int index) const
{
    const QLabel *l = PaneLabel(index);
    return l ? l->text() : QString();
}

QRect CTVKStatusBar::GetItemRect(int index) const
{
    const QLabel *l = PaneLabel(index);
    return l ? l->geometry() : QRect();
}

QSize CTVKStatusBar::sizeHint() const
{
    QSize s = QStatusBar::sizeHint();
    s.setHeight(std::max(s.height(), 20));
    return s;
}

QSize CTVKStatusBar::minimumSizeHint() const
{
    QSize s = QStatusBar::minimumSizeHint();
    s.setHeight(std::max(s.height(), 20));
    return s;
}

void CTVKStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (const CTVKVisualManager *vm = CTVKVisualManager::Current(this))
        vm->FillStatusBarBackground(&p, rect());
    else
        p.fillRect(rect(), QColor(52, 52, 52));
}

bool CTVKStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            emit paneDoubleClicked(label->property("plexaPaneId").toUInt(), mouse->button());
            return true;
        }
    }
    return QStatusBar::eventFilter(watched, event);
}
