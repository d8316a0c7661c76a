// CSWMenu: the client program's flat owner-drawn pop-up menu (the cursor
// pop-up of the main menu). Every entry is drawn by DrawItem in flat colours:
// an icon gutter on the left, a filled selection bar, light text on a dark
// background; the pop-up's window frame and background are drawn in the
// frame colour. The colours are one set for the whole process (the frame
// sets them before each menu it builds).
//
// Entries: InsertMenu/AppendMenu with the menu flags of the UI library
// (ui::MF_*); an id of 0 makes a separator; MF_POPUP takes a sub-menu (a
// CSWMenu*) as the id. LoadMenu builds a menu from a binary menu template
// (two header words, then per entry a flags word, an id word unless
// MF_POPUP, a zero-terminated UTF-16 text; MF_END ends a level) stored as
// the Qt resource ":/PlexaExplorer/MENU/<id or name>". UI thread only.
#pragma once

#include <QColor>
#include <QMenu>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QStyleOptionMenuItem;

// One entry's record, owned by the menu that made the entry.
struct CSWMenuData {
    QString text;             // may hold a tab: the part after it is the accelerator
    std::uintptr_t id = 0;    // command id, or the sub-menu
    unsigned flags = 0;       // ui::MF_* as created (MF_OWNERDRAW unless plain)
    int iconId = -1;
};

class CSWMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr unsigned kMfEnd = 0x80;
    // Drawing state bits of DrawItem.
    static constexpr unsigned kOdsSelected = 0x1, kOdsGrayed = 0x2;

    explicit CSWMenu(QWidget *parent = nullptr);
    ~CSWMenu() override;

    // An empty pop-up (the entries and records go).
    bool CreatePopupMenu();
    static void SetMenuColors(QColor gutter, QColor background, QColor selection, QColor frame);
    static void SetTextColors(QColor text, QColor selectedText);
    static void SetSeparatorSize(int size);
    static QColor GrayTextColor();

    // pos: a position with ui::MF_BYPOSITION (-1: the end), else a command id
    // searched in this menu and its sub-menus. False when nothing was inserted.
    bool InsertMenu(unsigned pos, unsigned flags, std::uintptr_t id, const QString &text, int iconId = -1);
    bool AppendMenu(const QString &text, unsigned flags, std::uintptr_t id, int iconId = -1);
    // 1 loaded, 0 no such template (the menu is unchanged then).
    int LoadMenu(unsigned id);
    int LoadMenu(const QString &name);
    void DestroyMenu();
    bool LoadedFromResource() const { return m_loaded; }

    // The chosen command id (0: none), shown at a screen point.
    int Track(const QPoint &at);
    // Test hook: when set, Track calls it instead of showing the menu.
    static void ReplaceMenuTracking(std::function<int(CSWMenu &menu)> hook);

    const std::vector<std::unique_ptr<CSWMenuData>> &Records() const { return m_records; }
    CSWMenuData *RecordOf(const QAction *action) const;

    // One entry's size and drawing; itemRect in the painter's coordinates.
    virtual QSize MeasureItem(const QAction *action) const;
    virtual void DrawItem(QPainter *painter, const QRect &itemRect, const QAction *action, unsigned state) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    friend class CSWMenuStyle;
    QAction *MakeEntry(unsigned flags, std::uintptr_t id, const QString &text, int iconId, QAction *before);
    bool FindMenuOption(std::uintptr_t id, CSWMenu **menu, int *index);
    bool ParseLevel(const QByteArray &bytes, int &at, CSWMenu *into);
    void AlignAccelerators();
    int LoadTemplate(const QString &resource);

    std::vector<std::unique_ptr<CSWMenuData>> m_records;
    bool m_loaded = false;
    mutable const QAction *m_lastStyled = nullptr; // read by the measuring style
};
