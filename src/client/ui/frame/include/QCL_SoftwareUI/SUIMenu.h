// CSUIMenu: the skinned pop-up menu. Every item is drawn by the menu itself
// in the dark skin, 159 pixels wide: the first and last items with rounded
// ends, an icon column, a check mark and a sub-menu arrow from skin pictures,
// selection and disabled colours from the skin. Each item keeps a small
// record (position, command id, text, icon); the command id also travels as
// the item's QAction data, so menu look-ups by id read it there.
//
// The menu is a QMenu subclass (CSUIMenuPopup) that measures its items
// through MeasureItem and paints them through DrawItem, in a borderless
// window with rounded corners. Sub-menus are CSUIMenuPopup objects too,
// wrapped in further CSUIMenu objects owned by their parent wrapper.
//
// Menu "resources": a module registers its menus by id or name at start-up
// (ui::RegisterMenuResource) and LoadMenuW builds them. UI thread only.
//
// A menu of another look (the client program's flat menu) derives from
// CSUIMenu and overrides MeasureItem and DrawItem and the hooks: EntryFlags
// (the flags an item is made with), FrameLook (the window around the items),
// ItemRect (the rectangle DrawItem gets) and MakeSubMenu (the wrapper of a
// sub-menu the menu makes itself).
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSUIMenu;
class QPixmap;

namespace ui {
// Menu flags and tracking flags (the design's numbers).
inline constexpr unsigned MF_STRING = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_BITMAP = 0x4, MF_CHECKED = 0x8,
                          MF_POPUP = 0x10, MF_OWNERDRAW = 0x100, MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400,
                          MF_SEPARATOR = 0x800;
inline constexpr unsigned TPM_LEFTALIGN = 0x0, TPM_RETURNCMD = 0x100;

// One item of a registered menu resource; a non-empty sub list makes a
// sub-menu, MF_SEPARATOR a separator.
struct MenuTemplateItem {
    unsigned flags = MF_STRING;
    unsigned id = 0;
    std::wstring text;
    std::vector<MenuTemplateItem> sub;
};
PLEXA_API void RegisterMenuResource(unsigned id, std::vector<MenuTemplateItem> items);
PLEXA_API void RegisterMenuResource(const std::wstring &name, std::vector<MenuTemplateItem> items);
PLEXA_API void UnregisterMenuResource(unsigned id);
PLEXA_API void UnregisterMenuResource(const std::wstring &name);
} // namespace ui

// The item record a menu keeps for each item.
struct SUIMenuItemRecord {
    int position = -1;
    int commandId = -1;
    std::wstring text;
    QImage icon;
    unsigned flags = 0; // the ui::MF_* flags the item was made (or last modified) with
};

// The window of a pop-up around its items.
struct SUIMenuFrameLook {
    QColor fill = Qt::black; // behind and between the items
    int panelWidth = 0;      // a frame of this width in the fill colour; items are clipped inside it
    bool roundedCorners = true;
};

// The pop-up window of a CSUIMenu.
class PLEXA_API CSUIMenuPopup : public QMenu {
    Q_OBJECT
public:
    explicit CSUIMenuPopup(QWidget *parent = nullptr);
    ~CSUIMenuPopup() override;
    CSUIMenu *Owner() const { return m_owner; }
    // The action whose style option was made last (read by the measuring style).
    const QAction *LastStyledAction() const { return m_lastStyled; }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CSUIMenu;
    CSUIMenu *m_owner = nullptr;
    mutable const QAction *m_lastStyled = nullptr;
};

class PLEXA_API CSUIMenu {
public:
    CSUIMenu();
    virtual ~CSUIMenu();
    CSUIMenu(const CSUIMenu &) = delete;
    CSUIMenu &operator=(const CSUIMenu &) = delete;

    // The pop-up (null only for a wrapper whose menu was destroyed).
    CSUIMenuPopup *Menu() const { return m_menu; }

    bool LoadMenuW(const wchar_t *name);
    bool LoadMenuW(unsigned id);
    // Rebuilds every record from the menu's items (texts cut at 99
    // characters) and wraps its sub-menus, recursively.
    void ODStyle();

    // With MF_POPUP the id is the sub-menu: a CSUIMenuPopup* as an integer.
    bool AppendMenuW(unsigned flags, std::uintptr_t id = 0, const wchar_t *text = nullptr);
    bool InsertMenuW(unsigned pos, unsigned flags, std::uintptr_t id = 0, const wchar_t *text = nullptr);
    bool ModifyMenuW(unsigned pos, unsigned flags, std::uintptr_t id = 0, const wchar_t *text = nullptr);
    bool ModifyMenuEx(unsigned pos, unsigned flags, std::uintptr_t id = 0, const wchar_t *text = nullptr);
    // Bitmap items: a record with empty text and the bitmap as its icon.
    bool AppendMenuW(unsigned flags, std::uintptr_t id, const QPixmap *bitmap);
    bool InsertMenuW(unsigned pos, unsigned flags, std::uintptr_t id, const QPixmap *bitmap);
    bool ModifyMenuW(unsigned pos, unsigned flags, std::uintptr_t id, const QPixmap *bitmap);
    bool ModifyMenuEx(unsigned pos, unsigned flags, std::uintptr_t id, const QPixmap *bitmap);
    // The text of the item at pos (a sub-menu's title among them) as the
    // menu draws it; its flags and sub-menu stay. False when there is none.
    bool SetItemTextByPosition(unsigned pos, const std::wstring &text);
    bool DeleteMenu(unsigned pos, unsigned flags);
    bool RemoveMenu(unsigned pos, unsigned flags);

    void SetBorderFix(int, int, int border, int);
    int BorderFix() const { return m_border; }
    // The record keeps its own copy of the image: the caller's stays valid.
    bool SetItemIconByIndex(int index, const QImage *image, const wchar_t *path = nullptr);
    // With a path: the load result (0 on success); with an image: 1; 0 when no record has the id.
    long SetItemIconByID(int id, const QImage *image, const wchar_t *path = nullptr);

    int GetMenuItemCount() const;
    // -1 for a sub-menu item, 0 for a separator.
    int GetMenuItemID(int pos) const;
    std::wstring GetMenuString(unsigned pos, unsigned flags) const;
    unsigned CheckMenuItem(unsigned pos, unsigned flags);
    unsigned EnableMenuItem(unsigned pos, unsigned flags);
    CSUIMenu *GetSubMenu(int pos) const;

    // Shows the menu at (x, y) (screen coordinates). With TPM_RETURNCMD the
    // chosen command id is returned (0: none); else it is posted to owner as
    // WM_COMMAND and the result is whether a command was chosen.
    int TrackPopupMenu(unsigned flags, int x, int y, QWidget *owner);
    // Test hook: when set, TrackPopupMenu takes its result as the chosen
    // command id instead of showing the menu.
    static void ReplaceMenuTracking(std::function<int(CSUIMenu &menu)> hook);

    const std::vector<std::unique_ptr<SUIMenuItemRecord>> &Records() const { return m_records; }
    const std::vector<std::unique_ptr<CSUIMenu>> &SubMenus() const { return m_subMenus; }
    const QImage &ArrowImage() const { return m_arrow; }
    const QImage &CheckImage() const { return m_check; }

    // Item height and width (0 height: not shown) and drawing; state holds ODS_* bits.
    virtual QSize MeasureItem(const QAction *action) const;
    virtual void DrawItem(QPainter *dc, const QRect &itemRect, const QAction *action, unsigned state);

    // The flags an appended or inserted item is made with (default: as asked).
    virtual unsigned EntryFlags(unsigned flags, std::uintptr_t id) const;
    // Read by the pop-up whenever it lays out, shapes or paints itself.
    virtual SUIMenuFrameLook FrameLook() const;
    // The rectangle DrawItem gets for an item laid out at geometry (default: geometry).
    virtual QRect ItemRect(const QRect &geometry) const;

protected:
    // A menu over popup; with ownsPopup the pop-up goes with the menu, else
    // it stays its maker's (a wrapped sub-menu).
    CSUIMenu(CSUIMenuPopup *popup, bool ownsPopup);
    CSUIMenu *Add2SubList(CSUIMenuPopup *menu);
    // The wrapper of a sub-menu this menu takes on (default: a plain CSUIMenu).
    virtual std::unique_ptr<CSUIMenu> MakeSubMenu(CSUIMenuPopup *popup);
    virtual void Change2ODType(QMenu *) {}
    SUIMenuItemRecord *RecordOf(const QAction *action) const;

private:
    QAction *ActionAt(unsigned pos, unsigned flags, int *index = nullptr) const;
    QAction *MakeAction(unsigned flags, std::uintptr_t id, const wchar_t *text, SUIMenuItemRecord *record,
                        QAction *before);
    void ApplyFlags(QAction *action, unsigned flags, std::uintptr_t id) const;
    void Renumber();
    std::unique_ptr<SUIMenuItemRecord> TakeRecord(unsigned pos, unsigned flags);
    void Build(const std::vector<ui::MenuTemplateItem> &items, CSUIMenuPopup *into);

    QPointer<CSUIMenuPopup> m_menu;
    bool m_ownsMenu = false;
    QFont m_font;
    QImage m_arrow, m_check;
    QColor m_background, m_selection;
    std::vector<std::unique_ptr<SUIMenuItemRecord>> m_records;
    std::vector<std::unique_ptr<CSUIMenu>> m_subMenus;
    int m_border = 1;
};
