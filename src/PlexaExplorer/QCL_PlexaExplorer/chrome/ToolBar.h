// CTVKToolBar: the main frame's one tool bar, whose buttons all belong to
// plug-ins. Each plug-in button is a CTVKToolBarButton tile 86 x 82 (tile
// picture, the plug-in's 32 x 32 icon, its caption below) with a separator
// after it; a click is answered by the plug-in's own callback. The bar keeps
// a record (TOOLBAR_BUTTON_INFO) per button for its whole life, also while
// the operator has hidden the button from the bar's button menu (right
// click on the bar): a hidden button keeps its record and its unticked menu
// item, and the unticked captions are kept in the profile ("ToolBar",
// "UncheckMenus<bar id in hex>") from one run to the next.
//
// Buttons announced before RebuildButtons wait; afterwards they go on the
// bar at once, ordered by the position their plug-in asked for. When the
// bar is too narrow for one row, UpdateWrapping breaks it into rows.
//
// A click on a tile runs the plug-in's click callback and refreshes the
// checked look from its state callback. Showing or hiding a button from the
// menu sends WM_TOOLBAR_BUTTON_STATE (0x2412) to the main window and raises
// EVENT_TOOLBAR_BUTTON_DOWN (shown) or EVENT_TOOLBAR_BUTTON_UP (hidden) with
// a copy of the button's record. UI thread only;
// ClearPluginButtons must run before the plug-ins are unloaded (the tiles
// hold the plug-ins' callbacks).
#pragma once

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <QPixmap>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

class QFontMetrics;
class QMenu;

class CTVKToolBarButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 86, kHeight = 82;

    // Copies what it keeps of the description (caption, icon, callbacks).
    CTVKToolBarButton(const TOOLBAR_BUTTON_DESC &desc, const GUID &plugin, QWidget *parent = nullptr);
    // Callbacks, icon, caption and state from a description, or from the
    // tile of a button announced again.
    void UpdateFrom(const TOOLBAR_BUTTON_DESC &desc);
    void CopyFrom(const CTVKToolBarButton &other);
    // Asks the plug-in's state callback; bit value 2 draws the tile checked.
    void UpdateState();
    bool IsPluginChecked() const { return (m_pluginState & kToolbarStateChecked) != 0; }
    std::int32_t PluginState() const { return m_pluginState; }
    const GUID &PluginGuid() const { return m_plugin; }
    // A vertical bar draws no captions.
    void SetHorizontal(bool horizontal);
    // The bar's record of the button.
    void SetRecord(const TOOLBAR_BUTTON_INFO *record) { m_record = record; }
    // Drops the plug-in's callbacks: nothing of the plug-in runs any more.
    void Detach();

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }
    // The caption as drawn under the icon: one line, or two broken between
    // words when one is too narrow; a line that still does not fit is cut.
    static QStringList CaptionLines(const QString &text, const QFontMetrics &fm, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void OnClick();

    TOOLBAR_CLICK_CALLBACK m_click = nullptr;
    TOOLBAR_STATE_CALLBACK m_getState = nullptr;
    QPixmap m_normal, m_hot, m_icon;
    std::int32_t m_iconAlpha = 1;
    std::int32_t m_clickParam = 0;
    std::int32_t m_pluginState = 0;
    std::int32_t m_userData = 0; // the plug-in's command id
    GUID m_plugin{};
    bool m_horizontal = true;
    bool m_pressed = false;
    const TOOLBAR_BUTTON_INFO *m_record = nullptr;
};

class CTVKToolBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr unsigned kBarId = 0xE800; // the frame's standard tool bar
    static constexpr int kBarHeight = 94, kSeparatorWidth = 4, kMargin = 5;

    explicit CTVKToolBar(QWidget *parent);
    ~CTVKToolBar() override;

    // Takes the button (hidden buttons keep only their record and menu
    // item). A record of the same command id already held is updated from
    // the button instead, its visibility unchanged. placeAfter: the
    // operator has shown a button himself in this run (the frame's flag).
    bool AddPluginButton(CTVKToolBarButton *button, int position, bool visible, const std::wstring &pluginId,
                         int commandId, bool placeAfter);
    // Puts the buttons announced so far on the bar and fills the button menu.
    void RebuildButtons();
    bool IsBuilt() const { return m_built; }
    // Recomputes the line breaks for the current width; true when their
    // number changed.
    bool UpdateWrapping();
    // Deletes every record and button (before the plug-ins go).
    void ClearPluginButtons();
    // The unticked captions: read back (their buttons are hidden) and kept.
    void LoadState();
    void SaveState() const;
    // The operator's show or hide of one button, as from the button menu.
    void SetButtonShown(int commandId, bool shown);

    QMenu *ButtonMenu() const { return m_menu; }
    const TOOLBAR_BUTTON_INFO *RecordOf(int commandId) const;
    CTVKToolBarButton *ButtonOf(int commandId) const;
    // Every tile asks its state callback again (a pane was shown or hidden).
    void UpdateStates();
    // What the bar shows, in order: tiles and separators.
    std::vector<QWidget *> Items() const;
    int RowCount() const { return m_rows; }
    static QString UncheckedEntry();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Entry;
    Entry *EntryOf(int commandId) const;
    void Relayout();
    void FillMenuItem(Entry &entry);

    QWidget *m_area = nullptr;
    QMenu *m_menu = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries; // in menu order
    std::vector<QWidget *> m_items;                // laid out
    std::vector<bool> m_wrap;                      // a line break after m_items[i]
    QStringList m_unchecked;                       // read back at LoadState
    bool m_built = false;
    int m_rows = 1;
    int m_sequence = 0;
};
