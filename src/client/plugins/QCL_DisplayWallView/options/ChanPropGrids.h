// The channel property grids of the window property dialog: one XML property
// grid per adjustable thing on a window's signal path, shown as the tabs of
// CWndChanTabCtrl.
//
// - CDeviceChanPropGridCtrl: one channel of a processor (RT_PROCESSOR) or a
//   display unit (RT_CUBE; a cube-interface or decollator hop is addressed as
//   the cube named after the first "|" of its id);
// - CWndPropGridCtrl: the window's own parameters.
//
// A grid loads its description when its tab is shown and writes every edit
// back at once. Requests run on the worker the tab control is given (the
// dialog's), one at a time, while the dialog's event loop keeps running and
// its inputs are disabled (AwaitWorker.h). The tab control routes the grids'
// change notifications and, when cycle adjustment is on, repeats a change
// made in one device grid on every other device grid.
//
// Only status 0 is success: each request asks one device (a window-parameter
// write the processors of the window's road, each row its own), and the
// master's "some failed" (1) is then that device's failure. A failure shows
// the result window with the rows, and a refused write puts the rows back
// to their values before the edit. Failures reach the operator through
// CanvasPrompts (tests replace it).
// GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class QWidget;

namespace wallview {

class CChanPropGridCtrlBase : public CXMLPropertyGridCtrl {
    Q_OBJECT
public:
    CChanPropGridCtrlBase(std::wstring title, int windowId);

    // Fetches and shows the description (once until Invalidate).
    virtual void LoadParams() = 0;
    // Writes the changed items: 0 accepted, -1 refused.
    virtual int ApplyChanges(const PROPERTY_ITEM_ARRAY &items) = 0;
    // Forgets that the grid was loaded.
    virtual void Invalidate() = 0;
    virtual bool SupportsLoopApply() const { return false; }
    // Reads the values of keys: 0 or -1.
    virtual int ReadValues(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                           unsigned timeoutMs);
    virtual int GetChannel() const { return -1; }
    // The channel of the next write only.
    virtual void SetChannelOnce(int) {}

    const std::wstring &Title() const { return m_title; }
    int WindowId() const { return m_windowId; }
    virtual bool IsLoaded() const = 0;

    // Where the grid's requests run and what is disabled meanwhile (the
    // tab control sets both when the grid becomes a tab).
    void SetRunner(pluginkit::RequestWorker *worker, QWidget *busy);

    // The items' parameter list and time-out: the largest delay time (0
    // when none: the library's default).
    static std::list<DEVICE_OPTION_VALUE> ParamsOf(const PROPERTY_ITEM_ARRAY &items, unsigned &timeoutMs);

protected:
    // Runs a request on the worker and waits; `fallback` when it could not run.
    std::uint64_t Run(std::function<std::uint64_t()> work, std::uint64_t fallback);
    // The result window of a failed request, its rows asked for the reply's
    // end on the worker (the dialog's, which owns the window).
    void ShowDeviceError(std::uint64_t result, const std::wstring &end);
    // The items' values before the edit, shown again in the rows under
    // `group` (none: the grid's top) after a write that was refused.
    void PutBack(const std::wstring &group, const PROPERTY_ITEM_ARRAY &items);

    std::wstring m_title;
    int m_windowId = 0;
    pluginkit::RequestWorker *m_worker = nullptr;
    QWidget *m_busy = nullptr;
};

class CDeviceChanPropGridCtrl : public CChanPropGridCtrlBase {
    Q_OBJECT
public:
    CDeviceChanPropGridCtrl(int type, const std::wstring &id, int channel, int windowId, std::wstring title);

    void LoadParams() override;
    int ApplyChanges(const PROPERTY_ITEM_ARRAY &items) override;
    void Invalidate() override { m_loaded = false; }
    bool SupportsLoopApply() const override { return true; }
    int ReadValues(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                   unsigned timeoutMs) override;
    int GetChannel() const override { return m_effectiveChannel; }
    void SetChannelOnce(int channel) override { m_channelOverride = channel; }
    bool IsLoaded() const override { return m_loaded; }

    int DeviceType() const { return m_deviceType; }
    const std::wstring &DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    // The group title of the loaded description.
    const std::wstring &GroupTitle() const { return m_groupTitle; }

private:
    bool m_loaded = false;
    int m_channelOverride = -1;
    int m_effectiveChannel = -1;
    int m_channel = 0;
    std::wstring m_deviceId;
    int m_deviceType = 0;
    std::wstring m_groupTitle;
};

class CWndPropGridCtrl : public CChanPropGridCtrlBase {
    Q_OBJECT
public:
    // wallId belongs to the dialog, which outlives its grids.
    CWndPropGridCtrl(std::wstring title, int windowId, const std::wstring *wallId);

    void LoadParams() override;
    int ApplyChanges(const PROPERTY_ITEM_ARRAY &items) override;
    void Invalidate() override { m_loaded = false; }
    int ReadValues(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                   unsigned timeoutMs) override;
    bool IsLoaded() const override { return m_loaded; }

private:
    bool m_loaded = false;
    const std::wstring *m_wallId = nullptr;
};

class CWndChanTabCtrl : public CSUITabCtrlComplex {
    Q_OBJECT
public:
    CWndChanTabCtrl(pluginkit::RequestWorker *worker, QWidget *busy, QWidget *parent = nullptr);

    // Makes the grid a tab (the tab control owns it); false when it could
    // not be made (the grid is then deleted).
    bool AddChannelGridTab(CChanPropGridCtrlBase *grid);
    // Invalidates every grid, then loads the selected one.
    void ReloadChannelGrids();
    CChanPropGridCtrlBase *GridAt(int index) const;
    CChanPropGridCtrlBase *SelectedGrid() const;

    void SetLoopAllChannels(int loop) { m_loopAllChannels = loop; }

    // The change notification of the selected tab's grid.
    std::intptr_t OnChannelPropertyChanged(const PROPERTY_ITEM_ARRAY *items);
    // Repeats a change of the selected grid on every other device grid.
    void ApplyToAllChannels(const PROPERTY_ITEM_ARRAY &items);

    // The row-column pair of a tab title "...(A-B)": A, B (no "-": A = 0).
    static std::pair<int, int> TitlePair(const std::wstring &title);

    // The grids' enumeration callback.
    static int ReadForGrid(const std::list<std::wstring> &keys, std::map<std::wstring, std::wstring> &values,
                           void *grid);

protected:
    bool event(QEvent *e) override;

private:
    int m_loopAllChannels = 0;
    pluginkit::RequestWorker *m_worker = nullptr;
    QWidget *m_busy = nullptr;
};

} // namespace wallview
