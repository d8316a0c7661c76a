// CSWMenu: the client program's flat owner-drawn pop-up menu (the cursor
// pop-up of the main menu). A CSUIMenu of another look: every entry is drawn
// by DrawItem in flat colours (an icon gutter on the left, a filled selection
// bar, light text on a dark background), and the pop-up's 1-pixel frame and
// background are drawn in the frame colour, with square corners. The colours
// are one set for the whole process (the frame sets them before each menu it
// builds).
//
// Entries are made through the CSUIMenu calls (InsertMenuW, AppendMenuW with
// the ui::MF_* flags); an id of 0 makes a separator, and every entry's record
// keeps MF_OWNERDRAW. MF_POPUP takes a sub-menu's pop-up (another CSWMenu's
// Menu()) as the id; such a sub-menu stays its maker's. LoadMenu builds a
// menu from a binary menu template (two header words, then per entry a flags
// word, an id word unless MF_POPUP, a zero-terminated UTF-16 text; MF_END
// ends a level) stored as the Qt resource ":/PlexaExplorer/MENU/<id or name>";
// the sub-menus it makes are CSWMenu objects the menu owns. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIMenu.h>

#include <QColor>
#include <QString>

class CSWMenu : public CSUIMenu {
public:
    static constexpr unsigned kMfEnd = 0x80;

    // The pop-up is made with parent (and still goes with the menu).
    explicit CSWMenu(QWidget *parent = nullptr);
    ~CSWMenu() override;

    static void SetMenuColors(QColor gutter, QColor background, QColor selection, QColor frame);
    static void SetTextColors(QColor text, QColor selectedText);
    static void SetSeparatorSize(int size);
    static QColor GrayTextColor();

    // 1 loaded, 0 no such template (the menu is unchanged then).
    int LoadMenu(unsigned id);
    int LoadMenu(const QString &name);
    bool LoadedFromResource() const { return m_loaded; }

    using CSUIMenu::RecordOf;

    // One entry's size and drawing; itemRect in the painter's coordinates,
    // state with ui::ODS_* bits (ODS_GRAYED or ODS_DISABLED: grey text).
    QSize MeasureItem(const QAction *action) const override;
    void DrawItem(QPainter *painter, const QRect &itemRect, const QAction *action, unsigned state) override;

    unsigned EntryFlags(unsigned flags, std::uintptr_t id) const override;
    SUIMenuFrameLook FrameLook() const override;
    QRect ItemRect(const QRect &geometry) const override;

protected:
    std::unique_ptr<CSUIMenu> MakeSubMenu(CSUIMenuPopup *popup) override;

private:
    // A wrapper of a pop-up this menu made (MakeSubMenu); the tag keeps a
    // CSUIMenuPopup* parent from choosing this constructor.
    struct Attach {};
    CSWMenu(Attach, CSUIMenuPopup *popup);
    void KeepSystemFrame();
    bool ParseLevel(const QByteArray &bytes, int &at);
    void AlignAccelerators();
    int LoadTemplate(const QString &resource);

    bool m_loaded = false;
};
