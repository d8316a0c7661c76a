// The visual style of the client program.
#include "chrome/VisualManager.h"

#include <QCL_SoftwareUI/Types.h>

#include <QPainter>
#include <QStyleFactory>
#include <QWidget>

CTVKVisualManager::CTVKVisualManager() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    OnUpdateSystemColors();
}

CTVKVisualManager::~CTVKVisualManager() = default;

CTVKVisualManager *CTVKVisualManager::Current(const QWidget *widget)
{
    // A widget's style is not inherited by its children: the frame holds it.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *vm = qobject_cast<CTVKVisualManager *>(w->style()))
            return vm;
    return nullptr;
}

void CTVKVisualManager::OnUpdateSystemColors()
{
    m_nCaptionHeight = 37;
    m_sizeSysButton = QSize(26, 26);
    m_sizeMainButton = QSize(135, 34);
    const auto load = [](QPixmap (&list)[3], const char *prefix) {
        for (int i = 0; i < 3; ++i)
            list[i] = QPixmap(QStringLiteral(":/PlexaExplorer/PNG/%1%2").arg(QLatin1String(prefix)).arg(i + 1));
    };
    load(m_imgClose, "IDB_SYS_BTNS_CLOSE");
    load(m_imgRestore, "IDB_SYS_BTNS_RESTORE");
    load(m_imgMaximize, "IDB_SYS_BTNS_MAXIMIZE");
    load(m_imgMinimize, "IDB_SYS_BTNS_MINIMIZE");
    load(m_imgMainButton, "IDB_MAIN_BTNS");
    // Cell heights of the fonts: Arial 20 and 15 (a metric twin through fontconfig).
    m_fontCaption = QFont(QStringLiteral("Arial"));
    m_fontCaption.setPixelSize(20);
    m_fontRegular = QFont(QStringLiteral("Arial"));
    m_fontRegular.setPixelSize(15);
    m_toolBarBackground = QPixmap(QStringLiteral(":/PlexaExplorer/PNG/365"));
}

void CTVKVisualManager::polish(QPalette &palette)
{
    QProxyStyle::polish(palette);
    palette.setColor(QPalette::Window, QColor(52, 52, 52));
    palette.setColor(QPalette::WindowText, m_clrText);
    palette.setColor(QPalette::ButtonText, m_clrText);
    palette.setColor(QPalette::Text, m_clrText);
    palette.setColor(QPalette::Base, QColor(38, 38, 38));
    palette.setColor(QPalette::Button, QColor(52, 52, 52));
}

void CTVKVisualManager::FillGradient(QPainter *p, const QRect &rect, const QColor &first, const QColor &second,
                                     bool horizontal)
{
    if (rect.isEmpty())
        return;
    const int n = horizontal ? rect.width() : rect.height();
    const double dr = double(second.red() - first.red()) / n;
    const double dg = double(second.green() - first.green()) / n;
    const double db = double(second.blue() - first.blue()) / n;
    for (int i = 0; i < n; ++i) {
        const QColor c(first.red() + int(i * dr), first.green() + int(i * dg), first.blue() + int(i * db));
        if (horizontal)
            p->fillRect(QRect(rect.left() + i, rect.top(), 1, rect.height()), c);
        else
            p->fillRect(QRect(rect.left(), rect.top() + i, rect.width(), 1), c);
    }
}

void CTVKVisualManager::FillCaptionBarBackground(QPainter *p, const QRect &client) const
{
    FillGradient(p, client, m_clrCaptionBarGradientStart, m_clrCaptionBarGradientEnd, false);
    p->fillRect(QRect(client.left(), client.bottom(), client.width(), 1), m_clrCaptionBarLine);
}

void CTVKVisualManager::FillStatusBarBackground(QPainter *p, const QRect &client) const
{
    FillGradient(p, client.adjusted(0, 0, 0, 10), m_clrStatusGradientStart, m_clrStatusGradientEnd, false);
    p->fillRect(QRect(client.left(), client.top(), client.width(), 1), m_clrCaptionLight);
}

void CTVKVisualManager::FillToolBarBackground(QPainter *p, const QRect &client) const
{
    if (m_toolBarBackground.isNull() || client.isEmpty())
        return;
    // Nine parts with 2-pixel fixed borders.
    const QPixmap &img = m_toolBarBackground;
    const int b = 2, w = img.width(), h = img.height();
    const QRect r = client;
    const int xs[] = {r.left(), r.left() + b, r.right() + 1 - b, r.right() + 1};
    const int ys[] = {r.top(), r.top() + b, r.bottom() + 1 - b, r.bottom() + 1};
    const int sx[] = {0, b, w - b, w};
    const int sy[] = {0, b, h - b, h};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p->drawPixmap(QRect(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1)), img,
                          QRect(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1)));
}

void CTVKVisualManager::DrawCaptionButtonImage(QPainter *p, const QRect &rect, int state, unsigned id) const
{
    const int index = state == 1 ? 2 : state == 2 ? 1 : 0;
    const QPixmap *list = nullptr;
    switch (id) {
    case ui::SC_MINIMIZE: list = m_imgMinimize; break;
    case ui::SC_MAXIMIZE: list = m_imgMaximize; break;
    case ui::SC_CLOSE: list = m_imgClose; break;
    case ui::SC_RESTORE: list = m_imgRestore; break;
    case kMainButtonId: list = m_imgMainButton; break;
    default: return;
    }
    const QPixmap &img = list[index];
    if (img.isNull())
        return;
    const QPoint at(rect.left() + (rect.width() - img.width()) / 2, rect.top() + (rect.height() - img.height()) / 2);
    p->drawPixmap(at, img);
}
