// Window message event, control ids, window-class names and system colours.
#include <QCL_SoftwareUI/Types.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaClassInfo>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace ui {

WindowMessageEvent::WindowMessageEvent(unsigned msg, std::uintptr_t w, std::intptr_t l)
    : QEvent(EventType()), message(msg), wParam(w), lParam(l)
{
}

QEvent::Type WindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::intptr_t SendMessage(QWidget *to, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!to)
        return 0;
    WindowMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(to, &event);
    return event.result;
}

void PostMessage(QWidget *to, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (to)
        QCoreApplication::postEvent(to, new WindowMessageEvent(message, wParam, lParam));
}

void SetCtrlId(QWidget *w, int id)
{
    if (w)
        w->setProperty("plexaCtrlId", id);
}

int GetCtrlId(const QWidget *w)
{
    if (!w)
        return 0;
    const QVariant v = w->property("plexaCtrlId");
    return v.isValid() ? v.toInt() : 0;
}

QWidget *GetDlgItem(const QWidget *parent, int id)
{
    if (!parent)
        return nullptr;
    // Level by level: a dialog's own controls are its direct children, so
    // they are found without reading the id of every widget below them (a
    // view of a few hundred tiles holds thousands). Where two widgets share
    // an id, the one nearest the parent wins.
    std::vector<const QObject *> level{parent}, next;
    while (!level.empty()) {
        next.clear();
        for (const QObject *o : level)
            for (QObject *child : o->children())
                if (auto *w = qobject_cast<QWidget *>(child)) {
                    if (GetCtrlId(w) == id)
                        return w;
                    next.push_back(w);
                }
        level.swap(next);
    }
    return nullptr;
}

void PlaceControl(QWidget *w, QWidget *parent, const QRect &rect, int id)
{
    if (!w)
        return;
    if (parent != w->parentWidget() || w->isVisible())
        w->setParent(parent);
    w->setGeometry(rect);
    SetCtrlId(w, id);
}

void SetWndClassName(QWidget *w, const char *className)
{
    if (w)
        w->setProperty("plexaWndClass", QString::fromLatin1(className));
}

std::wstring GetWndClassName(const QWidget *w)
{
    if (!w)
        return {};
    const QVariant v = w->property("plexaWndClass");
    if (v.isValid())
        return v.toString().toStdWString();
    // The skinned controls name theirs in their class (Q_CLASSINFO), which
    // costs nothing per control made.
    const QMetaObject *meta = w->metaObject();
    if (const int i = meta->indexOfClassInfo("plexaWndClass"); i >= 0)
        return QString::fromLatin1(meta->classInfo(i).value()).toStdWString();
    return QString::fromLatin1(w->metaObject()->className()).toStdWString();
}

std::uint32_t SysColor(int index)
{
    const QPalette pal = QApplication::palette();
    QColor c;
    switch (index) {
    case 5: c = pal.color(QPalette::Base); break;           // COLOR_WINDOW
    case 8: c = pal.color(QPalette::Text); break;           // COLOR_WINDOWTEXT
    case 13: c = pal.color(QPalette::Highlight); break;     // COLOR_HIGHLIGHT
    case 14: c = pal.color(QPalette::HighlightedText); break;
    case 17: c = pal.color(QPalette::Disabled, QPalette::Text); break; // COLOR_GRAYTEXT
    case 18: c = pal.color(QPalette::ButtonText); break;    // COLOR_BTNTEXT
    case 15:                                                 // COLOR_BTNFACE
    default: c = pal.color(QPalette::Button); break;
    }
    return c.rgba();
}

} // namespace ui
