// The flat owner-drawn pop-up menu of the client program.
#include "chrome/SWMenu.h"

#include <QCL_SoftwareUI/SUIMenu.h>

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

struct SWMenuColours {
    QColor gutter{240, 240, 240};
    QColor background{240, 240, 240};
    QColor selection{240, 240, 240};
    QColor frame{0, 0, 0};
    QColor text{0, 0, 0};
    QColor selectedText{0, 120, 215};
    int separatorSize = -1;
};

SWMenuColours &Colours()
{
    static SWMenuColours colours;
    return colours;
}

constexpr int kImageWidth = 16, kImageHeight = 16, kInset = 1;
// The wide gutter of the flat drawing: image width + 7.
constexpr int kGutterMargin = 7;
constexpr int kGutterWidth = kImageWidth + kGutterMargin;
// The system menu-bar height the entries never go below.
constexpr int kMenuBarHeight = 20;
constexpr char kRecordProperty[] = "plexaSWMenuRecord";

} // namespace

// Measures entries through the menu's own MeasureItem and keeps the panel 1
// pixel wide (the frame colour shows there).
class CSWMenuStyle : public QProxyStyle {
public:
    CSWMenuStyle() : QProxyStyle(nullptr) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_MenuItem) {
            if (const auto *menu = qobject_cast<const CSWMenu *>(widget))
                return menu->MeasureItem(menu->m_lastStyled);
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (qobject_cast<const CSWMenu *>(widget)) {
            if (metric == PM_MenuPanelWidth)
                return 1;
            if (metric == PM_MenuHMargin || metric == PM_MenuVMargin || metric == PM_MenuDesktopFrameWidth)
                return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

CSWMenu::CSWMenu(QWidget *parent) : QMenu(parent)
{
    auto *style = new CSWMenuStyle;
    style->setParent(this);
    setStyle(style);
}

CSWMenu::~CSWMenu() = default;

bool CSWMenu::CreatePopupMenu()
{
    DestroyMenu();
    return true;
}

void CSWMenu::SetMenuColors(QColor gutter, QColor background, QColor selection, QColor frame)
{
    SWMenuColours &c = Colours();
    c.gutter = gutter;
    c.background = background;
    c.selection = selection;
    c.frame = frame;
}

void CSWMenu::SetTextColors(QColor text, QColor selectedText)
{
    Colours().text = text;
    Colours().selectedText = selectedText;
}

void CSWMenu::SetSeparatorSize(int size) { Colours().separatorSize = size; }

QColor CSWMenu::GrayTextColor() { return QColor(109, 109, 109); }

CSWMenuData *CSWMenu::RecordOf(const QAction *action) const
{
    if (!action)
        return nullptr;
    auto *record = reinterpret_cast<CSWMenuData *>(action->property(kRecordProperty).value<quintptr>());
    for (const auto &r : m_records) {
        if (r.get() == record)
            return record;
    }
    return nullptr;
}

// ---- Entries ------------------------------------------------------------------------------

QAction *CSWMenu::MakeEntry(unsigned flags, std::uintptr_t id, const QString &text, int iconId, QAction *before)
{
    auto record = std::make_unique<CSWMenuData>();
    record->text = text;
    record->id = id;
    record->flags = flags;
    record->iconId = iconId;
    QAction *action = nullptr;
    if (flags & ui::MF_SEPARATOR) {
        action = new QAction(this);
        action->setSeparator(true);
    } else if (flags & ui::MF_POPUP) {
        auto *sub = reinterpret_cast<QMenu *>(id);
        action = sub ? sub->menuAction() : new QAction(this);
        action->setText(text);
        action->setData(-1);
    } else {
        action = new QAction(text, this);
        action->setData(static_cast<int>(id));
        action->setCheckable(true);
        action->setChecked(flags & ui::MF_CHECKED);
    }
    action->setEnabled(!(flags & (ui::MF_GRAYED | ui::MF_DISABLED)));
    action->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
    insertAction(before, action);
    m_records.push_back(std::move(record));
    return action;
}

bool CSWMenu::FindMenuOption(std::uintptr_t id, CSWMenu **menu, int *index)
{
    const QList<QAction *> list = actions();
    for (int i = 0; i < list.size(); ++i) {
        if (auto *sub = qobject_cast<CSWMenu *>(list[i]->menu())) {
            if (sub->FindMenuOption(id, menu, index))
                return true;
        } else if (!list[i]->isSeparator() && list[i]->data().toULongLong() == id) {
            *menu = this;
            *index = i;
            return true;
        }
    }
    return false;
}

bool CSWMenu::InsertMenu(unsigned pos, unsigned flags, std::uintptr_t id, const QString &text, int iconId)
{
    CSWMenu *into = this;
    int index = static_cast<int>(pos);
    if (!(flags & ui::MF_BYPOSITION)) {
        if (!FindMenuOption(pos, &into, &index))
            return false;
        flags |= ui::MF_BYPOSITION;
    }
    if (id == 0)
        flags = ui::MF_SEPARATOR | ui::MF_BYPOSITION | ui::MF_OWNERDRAW;
    else
        flags |= ui::MF_OWNERDRAW;
    const QList<QAction *> list = into->actions();
    // Position -1 (all bits set) and any position at or past the end append;
    // otherwise the entry takes that place, so 0, 1, 2 ... build in order.
    QAction *before = (pos == static_cast<unsigned>(-1) || index < 0 || index >= list.size()) ? nullptr : list[index];
    into->MakeEntry(flags, id, text, iconId, before);
    return true;
}

bool CSWMenu::AppendMenu(const QString &text, unsigned flags, std::uintptr_t id, int iconId)
{
    if (id == 0)
        flags = ui::MF_SEPARATOR | ui::MF_OWNERDRAW | (flags & ui::MF_BYPOSITION);
    else
        flags |= ui::MF_OWNERDRAW;
    MakeEntry(flags, id, text, iconId, nullptr);
    return true;
}

void CSWMenu::DestroyMenu()
{
    const QList<QAction *> list = actions();
    for (QAction *a : list) {
        removeAction(a);
        // Sub-menus this menu made (a loaded template's) go with it; those of
        // a caller stay the caller's.
        if (QMenu *sub = a->menu(); sub && sub->parent() == this)
            sub->deleteLater();
        else if (a->parent() == this)
            delete a;
    }
    m_records.clear();
    m_loaded = false;
}

namespace {
std::function<int(CSWMenu &)> &SWMenuTrackHook()
{
    static std::function<int(CSWMenu &)> hook;
    return hook;
}
} // namespace

void CSWMenu::ReplaceMenuTracking(std::function<int(CSWMenu &)> hook) { SWMenuTrackHook() = std::move(hook); }

int CSWMenu::Track(const QPoint &at)
{
    if (const auto hook = SWMenuTrackHook())
        return hook(*this);
    QAction *chosen = exec(at);
    return chosen && !chosen->isSeparator() && !chosen->menu() ? chosen->data().toInt() : 0;
}

// ---- Menu templates -----------------------------------------------------------------------

int CSWMenu::LoadMenu(unsigned id) { return LoadTemplate(QString::number(id)); }
int CSWMenu::LoadMenu(const QString &name) { return LoadTemplate(name); }

namespace {
bool ReadWord(const QByteArray &bytes, int &at, quint16 &out)
{
    if (at + 2 > bytes.size())
        return false;
    out = static_cast<quint16>(static_cast<quint8>(bytes[at]) | (static_cast<quint8>(bytes[at + 1]) << 8));
    at += 2;
    return true;
}
bool ReadText(const QByteArray &bytes, int &at, QString &out)
{
    std::u16string text;
    quint16 unit = 0;
    for (;;) {
        if (!ReadWord(bytes, at, unit))
            return false;
        if (unit == 0)
            break;
        text.push_back(static_cast<char16_t>(unit));
    }
    out = QString::fromStdU16String(text);
    return true;
}
} // namespace

bool CSWMenu::ParseLevel(const QByteArray &bytes, int &at, CSWMenu *into)
{
    for (;;) {
        quint16 flags = 0, id = 0;
        QString text;
        if (!ReadWord(bytes, at, flags))
            return false;
        const bool popup = flags & ui::MF_POPUP;
        if (!popup && !ReadWord(bytes, at, id))
            return false;
        if (!ReadText(bytes, at, text))
            return false;
        const unsigned entryFlags = flags & ~kMfEnd;
        if (popup) {
            auto *sub = new CSWMenu(into);
            if (!ParseLevel(bytes, at, sub))
                return false;
            sub->AlignAccelerators();
            into->AppendMenu(text, entryFlags, reinterpret_cast<std::uintptr_t>(sub));
        } else if (id == 0 && text.isEmpty()) {
            into->AppendMenu(QString(), entryFlags, 0);
        } else {
            into->AppendMenu(text, entryFlags, id);
        }
        if (flags & kMfEnd)
            return true;
    }
}

int CSWMenu::LoadTemplate(const QString &name)
{
    QFile file(QStringLiteral(":/PlexaExplorer/MENU/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    DestroyMenu();
    int at = 4; // version and header size words
    if (bytes.size() < 4 || !ParseLevel(bytes, at, this))
        qWarning("menu template %s is cut short", qPrintable(name));
    AlignAccelerators();
    // The top level shows plain text (a menu bar's entries are not owner-drawn).
    for (const auto &record : m_records)
        record->flags = (record->flags & ~ui::MF_OWNERDRAW) | ui::MF_BYPOSITION;
    m_loaded = true;
    return 1;
}

void CSWMenu::AlignAccelerators()
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const auto &record : m_records)
        widest = std::max(widest, metrics.horizontalAdvance(record->text.section(QLatin1Char('\t'), 0, 0) + QLatin1Char(' ')));
    for (const auto &record : m_records) {
        const int tab = static_cast<int>(record->text.indexOf(QLatin1Char('\t')));
        if (tab < 0)
            continue;
        QString label = record->text.left(tab);
        while (metrics.horizontalAdvance(label) < widest)
            label += QLatin1Char(' ');
        record->text = label + record->text.mid(tab);
        for (QAction *a : actions()) {
            if (RecordOf(a) == record.get())
                a->setText(record->text);
        }
    }
}

// ---- Measuring and drawing ----------------------------------------------------------------

void CSWMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    m_lastStyled = action;
    QMenu::initStyleOption(option, action);
}

QSize CSWMenu::MeasureItem(const QAction *action) const
{
    if (action && action->isSeparator()) {
        // Separators are 1 pixel high, whatever separator width was set.
        const int width = Colours().separatorSize == -1 ? 0 : Colours().separatorSize;
        return QSize(width, 1);
    }
    const CSWMenuData *record = RecordOf(action);
    const QString text = record ? record->text : (action ? action->text() : QString());
    const int textWidth = QFontMetrics(font()).horizontalAdvance(QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    return QSize(kImageWidth + kGutterMargin + textWidth + 8, std::max(kMenuBarHeight, kImageHeight + kGutterMargin));
}

void CSWMenu::DrawItem(QPainter *painter, const QRect &itemRect, const QAction *action, unsigned state) const
{
    const SWMenuColours &c = Colours();
    // The drawing rectangle: left and top in by the inset, the right edge out
    // by 4 - inset, the bottom as it is (exclusive edges).
    const int left = itemRect.left() + kInset, top = itemRect.top() + kInset;
    const int right = itemRect.left() + itemRect.width() + (4 - kInset), bottom = itemRect.top() + itemRect.height();
    const QRect rc(left, top, right - left, bottom - top);
    if (state & kOdsSelected) {
        painter->fillRect(rc, c.selection);
    } else {
        painter->fillRect(rc, c.background);
        painter->fillRect(QRect(rc.left(), rc.top(), kGutterWidth, rc.height()), c.gutter);
    }
    const CSWMenuData *record = RecordOf(action);
    const QString text = record ? record->text : (action ? action->text() : QString());
    if (text.isEmpty())
        return;
    QRect textRect(rc.left() + kGutterWidth + 8, rc.top() - 1, 0, 0);
    textRect.setRight(rc.right());
    textRect.setBottom(rc.bottom() - 1);
    QString label = text, accelerator;
    if (const int tab = static_cast<int>(text.indexOf(QLatin1Char('\t'))); tab >= 0) {
        label = text.left(tab);
        accelerator = text.mid(static_cast<int>(text.lastIndexOf(QLatin1Char('\t'))) + 1);
        textRect.setRight(textRect.right() - kImageWidth);
    }
    painter->save();
    painter->setPen(state & kOdsGrayed ? GrayTextColor() : (state & kOdsSelected ? c.selectedText : c.text));
    painter->setFont(font());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, label);
    if (!accelerator.isEmpty())
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                          accelerator);
    painter->restore();
}

void CSWMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The pop-up's frame and the space between entries in the frame colour.
    painter.fillRect(rect(), Colours().frame);
    for (QAction *action : actions()) {
        const QRect r = actionGeometry(action);
        if (r.isEmpty())
            continue;
        unsigned state = 0;
        if (!action->isEnabled())
            state |= kOdsGrayed;
        if (action == activeAction() && !action->isSeparator())
            state |= kOdsSelected;
        // Entries stop 3 pixels before the frame on the right (the drawing
        // rectangle reaches out by 4 - inset): clip to the inner area.
        painter.save();
        painter.setClipRect(rect().adjusted(1, 1, -1, -1));
        DrawItem(&painter, r.adjusted(-kInset, -kInset, -(4 - kInset), 0), action, state);
        painter.restore();
    }
}
