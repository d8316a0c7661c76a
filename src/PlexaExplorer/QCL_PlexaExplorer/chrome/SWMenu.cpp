// The flat owner-drawn pop-up menu of the client program: the skinned menu's
// entries, records and tracking with flat colours, a square 1-pixel frame
// and the program's binary menu templates.
#include "chrome/SWMenu.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>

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

QString TextOf(const SUIMenuItemRecord *record, const QAction *action)
{
    return record ? QString::fromStdWString(record->text) : (action ? action->text() : QString());
}

} // namespace

CSWMenu::CSWMenu(QWidget *parent) : CSUIMenu(new CSUIMenuPopup(parent), true) { KeepSystemFrame(); }

CSWMenu::CSWMenu(Attach, CSUIMenuPopup *popup) : CSUIMenu(popup, false) { KeepSystemFrame(); }

CSWMenu::~CSWMenu() = default;

// The skinned pop-up is a frameless window without a shadow; the flat menu
// keeps the plain pop-up window and draws its own frame inside it.
void CSWMenu::KeepSystemFrame()
{
    if (CSUIMenuPopup *popup = Menu())
        popup->setWindowFlags(popup->windowFlags() & ~(Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint));
}

std::unique_ptr<CSUIMenu> CSWMenu::MakeSubMenu(CSUIMenuPopup *popup)
{
    return std::unique_ptr<CSUIMenu>(new CSWMenu(Attach{}, popup));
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

// ---- Entries ------------------------------------------------------------------------------

unsigned CSWMenu::EntryFlags(unsigned flags, std::uintptr_t id) const
{
    // An id of 0 is a separator whatever was asked; every entry is owner-drawn.
    if (id == 0)
        return ui::MF_SEPARATOR | ui::MF_OWNERDRAW | (flags & ui::MF_BYPOSITION);
    return flags | ui::MF_OWNERDRAW;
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

bool CSWMenu::ParseLevel(const QByteArray &bytes, int &at)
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
        const std::wstring label = text.toStdWString();
        if (popup) {
            // The sub-menu's wrapper comes from MakeSubMenu: a CSWMenu this menu owns.
            auto *sub = new CSUIMenuPopup(Menu());
            AppendMenuW(entryFlags, reinterpret_cast<std::uintptr_t>(sub), label.c_str());
            auto *into = dynamic_cast<CSWMenu *>(SubMenus().empty() ? nullptr : SubMenus().back().get());
            if (!into || into->Menu() != sub || !into->ParseLevel(bytes, at))
                return false;
            into->AlignAccelerators();
        } else {
            AppendMenuW(entryFlags, id, label.c_str());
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
    // The entries before, with the sub-menus this menu made; a caller's stay the caller's.
    while (GetMenuItemCount() > 0)
        DeleteMenu(0, ui::MF_BYPOSITION);
    int at = 4; // version and header size words
    if (bytes.size() < 4 || !ParseLevel(bytes, at))
        qWarning("menu template %s is cut short", qPrintable(name));
    AlignAccelerators();
    // The top level shows plain text (a menu bar's entries are not owner-drawn).
    for (const auto &record : Records())
        record->flags = (record->flags & ~ui::MF_OWNERDRAW) | ui::MF_BYPOSITION;
    m_loaded = true;
    return 1;
}

void CSWMenu::AlignAccelerators()
{
    const QFontMetrics metrics(Menu()->font());
    int widest = 0;
    for (const auto &record : Records()) {
        const QString label = QString::fromStdWString(record->text).section(QLatin1Char('\t'), 0, 0);
        widest = std::max(widest, metrics.horizontalAdvance(label + QLatin1Char(' ')));
    }
    for (const auto &record : Records()) {
        const QString text = QString::fromStdWString(record->text);
        const int tab = static_cast<int>(text.indexOf(QLatin1Char('\t')));
        if (tab < 0)
            continue;
        QString label = text.left(tab);
        while (metrics.horizontalAdvance(label) < widest)
            label += QLatin1Char(' ');
        const QString aligned = label + text.mid(tab);
        record->text = aligned.toStdWString();
        for (QAction *a : Menu()->actions()) {
            if (RecordOf(a) == record.get())
                a->setText(aligned);
        }
    }
}

// ---- Measuring and drawing ----------------------------------------------------------------

SUIMenuFrameLook CSWMenu::FrameLook() const
{
    // The pop-up's frame and the space between entries in the frame colour.
    return SUIMenuFrameLook{Colours().frame, 1, false};
}

QRect CSWMenu::ItemRect(const QRect &geometry) const
{
    // DrawItem takes the inset back on the left and top and reaches 4 - inset
    // further right, so the entry's fill meets the frame's clip.
    return geometry.adjusted(-kInset, -kInset, -(4 - kInset), 0);
}

QSize CSWMenu::MeasureItem(const QAction *action) const
{
    if (action && action->isSeparator()) {
        // Separators are 1 pixel high, whatever separator width was set.
        const int width = Colours().separatorSize == -1 ? 0 : Colours().separatorSize;
        return QSize(width, 1);
    }
    const QString text = TextOf(RecordOf(action), action);
    const int textWidth =
        QFontMetrics(Menu()->font()).horizontalAdvance(QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    return QSize(kImageWidth + kGutterMargin + textWidth + 8, std::max(kMenuBarHeight, kImageHeight + kGutterMargin));
}

void CSWMenu::DrawItem(QPainter *painter, const QRect &itemRect, const QAction *action, unsigned state)
{
    const SWMenuColours &c = Colours();
    // The drawing rectangle: left and top in by the inset, the right edge out
    // by 4 - inset, the bottom as it is (exclusive edges).
    const int left = itemRect.left() + kInset, top = itemRect.top() + kInset;
    const int right = itemRect.left() + itemRect.width() + (4 - kInset), bottom = itemRect.top() + itemRect.height();
    const QRect rc(left, top, right - left, bottom - top);
    const bool selected = state & ui::ODS_SELECTED;
    if (selected) {
        painter->fillRect(rc, c.selection);
    } else {
        painter->fillRect(rc, c.background);
        painter->fillRect(QRect(rc.left(), rc.top(), kGutterWidth, rc.height()), c.gutter);
    }
    const QString text = TextOf(RecordOf(action), action);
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
    const bool grey = state & (ui::ODS_GRAYED | ui::ODS_DISABLED);
    painter->save();
    painter->setPen(grey ? GrayTextColor() : (selected ? c.selectedText : c.text));
    painter->setFont(Menu()->font());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, label);
    if (!accelerator.isEmpty())
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                          accelerator);
    painter->restore();
}
