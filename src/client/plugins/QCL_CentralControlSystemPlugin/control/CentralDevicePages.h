// The five device pages of the switching view: one per kind of item of a
// central-control host (screens, volume, lights, air conditioners,
// curtains), each a scroll area of tiles (CentralDeviceWidgets.h) in the
// order of the host's list, one or two columns.
//
// A page keeps its own copy of the host's items of its kind from when the
// view opened. A tile's message becomes one central-control command; the
// page queues it and asks its parent (the view) with WM_CENTRAL_SEND_PENDING
// to send; without a parent the command stays queued and the next message
// replaces it. Open all and close all queue one command per item without
// sending. A pushed state refreshes the tiles of the same item id (exact
// compare); a failed send restores the tiles to the page's own items.
// Curtain pages neither refresh nor restore.
//
// Scrolling is by widget rows: the skinned vertical bar's range is 0 to
// rowCount (one empty row may show below the last), its page visibleRows;
// WM_VSCROLL and the wheel (one line per 120) move the tiles by rowHeight.
// GUI thread only.
#pragma once

#include "config/CentralItems.h"
#include "control/CentralDeviceWidgets.h"

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>

#include <QAbstractScrollArea>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace centralctl {

class CCentralDeviceBasePage : public QAbstractScrollArea {
    Q_OBJECT
public:
    // How a kind places its tiles.
    struct Arrangement {
        int columns = 2, cellHeight = 120, pitch = 130, visibleRows = 3, wideFrom = 7;
    };

    CCentralDeviceBasePage(int kind, int idBase, int kindOffset, const std::vector<const CENTRAL_BASE_INFO *> &items);
    ~CCentralDeviceBasePage() override;

    int Kind() const { return m_kind; }
    int GetCtrlId(int offset) const { return m_idBase + m_kindOffset + offset; }
    int GetControlIdBase() const { return GetCtrlId(100); }

    // Becomes a child of the parent with the skinned bar, builds its tiles
    // and is ready; false when a tile could not be made (the others are).
    bool CreateFromTemplate(QWidget *parent);
    bool ShowPage();
    bool HidePage();
    bool SwitchAllOn(bool queue) { return SwitchAll(true, queue); }
    bool SwitchAllOff(bool queue) { return SwitchAll(false, queue); }
    void RefreshItems(const std::vector<const CENTRAL_BASE_INFO *> &items);
    void RestoreItems(const std::set<std::wstring> &oids);
    bool BuildControls();
    bool ArrangeControls(const QRect &client);

    std::vector<CENTRAL_CONTROL_CMD> pendingCommands;
    const std::vector<CCentralDeviceWidget *> &Controls() const { return m_controls; }
    const std::vector<std::shared_ptr<CENTRAL_BASE_INFO>> &Items() const { return m_items; }
    int RowHeight() const { return m_rowHeight; }
    int RowCount() const { return m_rowCount; }
    int VisibleRows() const { return m_visibleRows; }
    int ScrollPos() const { return m_scrollPos; }
    bool IsReady() const { return m_ready; }

    // WM_VSCROLL: a scroll-bar code and, for the thumb codes, the row.
    void OnVScroll(int code, int position);
    // The page's handling of a tile's message: 0 sent, 1 kept queued.
    std::intptr_t OnItemMessage(unsigned message, const std::shared_ptr<CENTRAL_BASE_INFO> &item);

protected:
    virtual CCentralDeviceWidget *MakeWidget(int index) = 0;
    // The command a tile's message asks for (0 when the kind has none).
    virtual int ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const = 0;
    virtual int SwitchAllAction(bool on) const = 0;
    virtual Arrangement Layout() const = 0;
    virtual bool HasSwitchBoxes() const { return false; }
    virtual bool FollowsState() const { return true; }
    // The screen page stops at the first tile that cannot be made.
    virtual bool StopAtFailure() const { return false; }

    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int, int) override {}

private:
    bool SwitchAll(bool on, bool queue);
    // Every tile of the item's id (exact compare) shows a copy of it.
    void ShowOnTiles(const CENTRAL_BASE_INFO &item);
    void SetScrollBar();

    int m_kind = 0, m_idBase = 10000, m_kindOffset = 0;
    bool m_ready = false;
    int m_rowHeight = 130, m_rowCount = 0, m_visibleRows = 3, m_scrollPos = 0;
    std::vector<CCentralDeviceWidget *> m_controls;
    std::vector<std::shared_ptr<CENTRAL_BASE_INFO>> m_items;
};

class CCentralDeviceScreenPage : public CCentralDeviceBasePage {
    Q_OBJECT
public:
    CCentralDeviceScreenPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items);

protected:
    // The lights page: the same commands and arrangement under its own kind.
    CCentralDeviceScreenPage(int kind, int kindOffset, int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items);
    CCentralDeviceWidget *MakeWidget(int index) override;
    int ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const override;
    int SwitchAllAction(bool on) const override;
    Arrangement Layout() const override { return {2, 120, 130, 3, 7}; }
    bool HasSwitchBoxes() const override { return true; }
    bool StopAtFailure() const override { return true; }
};

class CCentralDeviceLightsPage : public CCentralDeviceScreenPage {
    Q_OBJECT
public:
    CCentralDeviceLightsPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items);

protected:
    CCentralDeviceWidget *MakeWidget(int index) override;
    bool StopAtFailure() const override { return false; }
};

class CCentralDeviceVolumePage : public CCentralDeviceBasePage {
    Q_OBJECT
public:
    CCentralDeviceVolumePage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items);

protected:
    CCentralDeviceWidget *MakeWidget(int index) override;
    int ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const override;
    int SwitchAllAction(bool on) const override { return on ? 1 : 2; }
    Arrangement Layout() const override { return {2, 140, 150, 2, 5}; }
    bool HasSwitchBoxes() const override { return true; }
};

class CCentralDeviceAirCondPage : public CCentralDeviceBasePage {
    Q_OBJECT
public:
    CCentralDeviceAirCondPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items);

protected:
    CCentralDeviceWidget *MakeWidget(int index) override;
    int ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const override;
    int SwitchAllAction(bool on) const override { return on ? 2 : 3; }
    Arrangement Layout() const override { return {1, 140, 150, 2, 3}; }
};

class CCentralDeviceCurtainPage : public CCentralDeviceBasePage {
    Q_OBJECT
public:
    CCentralDeviceCurtainPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items);

protected:
    CCentralDeviceWidget *MakeWidget(int index) override;
    int ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const override;
    int SwitchAllAction(bool on) const override { return on ? 1 : 2; }
    Arrangement Layout() const override { return {2, 140, 150, 3, 7}; }
    bool FollowsState() const override { return false; }
};

} // namespace centralctl
