// The multi-device layout panels docked on the four sides of a wall canvas,
// and the channel arithmetic of the multi-device view. The canvas owns one
// LayoutPanels; every side always holds a panel once Ensure ran: a bound one
// is shown, an unbound one stays hidden and is shown only as a drop target
// while something is dragged over the canvas.
//
// Sides: 1 left, 2 right, 3 top, 4 bottom. GUI thread only. The class asks
// nothing of the master: the canvas saves the docked list (DockedList) with
// the wall when Dock or Clear answer that it changed.
#pragma once

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>

#include <QRect>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace wallview {

class LayoutPanels {
public:
    using Panel = std::shared_ptr<CMDeviceLayoutWnd>;
    // A yes/no question to the operator; true for Yes.
    using Ask = std::function<bool(const std::wstring &key, const std::wstring &name, const std::wstring &other)>;

    // The panels are children of canvas, which hears their requests to be
    // emptied.
    explicit LayoutPanels(QWidget *canvas) : m_canvas(canvas) {}
    // The form of the panels made from now on.
    void SetForm(mdevice::Form form) { m_form = std::move(form); }

    // Creates an unbound hidden panel on every side without one.
    void Ensure(const QRect &firstRect = QRect());
    // Every panel hidden and forgotten (a rebuild follows).
    void Reset();
    // The drop targets of a drag hidden again: every unbound panel.
    void HideUnbound();
    // Every panel shown, bound or not (a layout is dragged over the canvas).
    void ShowAll();
    // A panel bound to layout at side, visible on rect.
    Panel Put(int side, const std::shared_ptr<TVK_RESOURCE> &layout, const QRect &rect);
    Panel At(int side) const;
    const std::map<int, Panel> &Panels() const { return m_panels; }

    // Lays the panels out in client (only the bound ones when boundOnly);
    // true when a panel now overlaps wallRect, so the grid must be refitted.
    bool Arrange(const QRect &client, bool boundOnly, const QRect &wallRect);
    // r less the room the bound panels take.
    QRect ShrinkByPanels(QRect r) const;
    // The side of the first panel (bound or not) holding p, with its
    // rectangle; 0 when none.
    int PanelAtPoint(const QPoint &p, QRect *rect) const;
    // The first bound panel whose layout id is id exactly.
    Panel FindByLayout(const std::wstring &id) const;

    // A layout dropped on the panel under p. True when the docking changed
    // (the caller saves DockedList with the wall).
    bool DropLayout(const std::shared_ptr<TVK_RESOURCE> &layout, const QPoint &p, const Ask &ask,
                    const std::list<MDEVICE_POSITION> *unsaved = nullptr);
    // Empties the panel bound to layoutId (exact); true when one was.
    bool Clear(const std::wstring &layoutId);

    // The bound panels as the wall stores them.
    std::list<WALL_MDEVICE_LAYOUT> DockedList() const;
    // Whether the docked list differs from what the wall holds.
    static bool DockingChanged(const std::list<WALL_MDEVICE_LAYOUT> &held, const std::list<WALL_MDEVICE_LAYOUT> &now);

private:
    Panel MakeUnbound(const QRect &rect);

    QWidget *m_canvas = nullptr;
    mdevice::Form m_form;
    std::map<int, Panel> m_panels;
};

// The channel under p of a rows x columns channel grid of cellWidth x
// cellHeight drawn as wallRect centred in client; -1 outside.
int MDeviceChannelAt(const QPoint &p, const QRect &client, const QRect &wallRect, int cellWidth, int cellHeight,
                     int rows, int columns);

} // namespace wallview
