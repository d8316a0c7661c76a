// The multi-device layout window: one multi-device layout (devices with
// several output channels placed on a grid of rows and columns) drawn beside
// a wall canvas, one block per device divided into its channels, with the
// names of the signals open on each channel.
//
// CMDeviceLayoutWndBase holds the window's own copy of the layout, the grid,
// the device positions not yet stored and the bare drawing with a two-item
// menu; CMDeviceLayoutWnd adds the windows open on the devices, the detail
// view of one device, the full menu (closing channel and device windows,
// signal path page, device views, releasing a device or the layout) and the
// audio control of a channel's window.
//
// Both classes are exported from this one shared library: every plug-in
// that shows layouts links it, so the classes have one type identity in the
// process. The window is a child widget of the canvas given as parent.
//
// Embedders differ in a few rules, chosen once at construction with a
// mdevice::Form: how many windows a channel records, where a dropped signal
// takes the channel under the point, which language table the texts come
// from and what follows the modify sheet. The default form is the wall
// view's; Form::WallManager() and Form::DialogLibrary() are the forms of the
// wall manager's and the shared dialog library's embedders.
//
// Threads: every member runs on the GUI thread. Master requests run on the
// window's own request worker; their answers come back as queued calls, so
// the window never waits on the network.
#pragma once

#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h> // WALL_CUBE_INDEX
#include <QCL_SoftwareUI/Types.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <platform/export.h>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAudioCtrl;
class CMDeviceLayoutWnd;
class CSUIButton;
class CSUIMenu;
struct CREATE_WALL_WND_PARAM;
struct WND_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

// One device placed in a layout: begin cell, end cell exclusive.
using MDEVICE_POSITION = MDEVICE_CELL;

// The message a layout window posts to its canvas (or notify window) to ask
// for the panel to be emptied. The event owns its copy of the layout id, so
// the receiver reads it whatever happened to the panel meanwhile; wParam
// shows the copy's address for logs.
inline constexpr unsigned WM_MDEVICE_LAYOUT_RELEASE = 0x472;
class PLEXA_API MDeviceLayoutReleaseEvent : public ui::WindowMessageEvent {
public:
    explicit MDeviceLayoutReleaseEvent(std::wstring layoutId);
    const std::wstring &LayoutId() const { return m_layoutId; }

private:
    std::wstring m_layoutId;
};

// A layout dragged out of a layout window: the layout record with the
// device positions that window held but had not stored, which the window
// it is dropped on takes over.
class PLEXA_API MDEVICE_LAYOUT_RESOURCE_MOVE : public MDEVICE_LAYOUT_RESOURCE {
public:
    MDEVICE_LAYOUT_RESOURCE_MOVE() = default;
    explicit MDEVICE_LAYOUT_RESOURCE_MOVE(const MDEVICE_LAYOUT_RESOURCE &layout) : MDEVICE_LAYOUT_RESOURCE(layout) {}
    ~MDEVICE_LAYOUT_RESOURCE_MOVE() override;
    std::list<MDEVICE_POSITION> unsaved;
};

namespace mdevice {

// The texts the window shows, by key (IDS_STR_RELEASEMDEVICE ...). A host
// with a language table installs its look-up; an empty answer, or no
// look-up, gives the English default.
using TextLookup = std::function<std::wstring(const std::wstring &key)>;
PLEXA_API void SetTextLookup(TextLookup lookup);
PLEXA_API std::wstring Text(const std::wstring &key);
// The text under a module's language table (getLangDesc), read now; an empty
// module asks the installed look-up as above. Missing texts give the English
// default.
PLEXA_API std::wstring Text(const std::wstring &key, const std::wstring &module);

// The rules an embedder chooses for its windows.
struct PLEXA_API Form {
    // One window recorded per device channel: the first reported stays, and
    // its close empties the channel even while another window shows there.
    // Off, a channel records every window reported on it.
    bool oneWindowPerChannel = false;
    // Where dropped signals take the channel under the drop point.
    enum class DropChannel {
        // In the device's block, whatever the number of signals, and for a
        // single signal in the channel view.
        BlockOrChannelView,
        // A single signal only: in the device's block in the layout view, in
        // the channel under it in the channel view.
        OneSignalBlockOrChannelView,
        // A single signal only, in the channel view only.
        ChannelViewOnly,
    };
    DropChannel dropChannel = DropChannel::BlockOrChannelView;
    // The language module whose table holds the window's texts, read at each
    // use; empty, the installed look-up (SetTextLookup).
    std::wstring languageModule;
    // The fill of device blocks and channel cells: a dark blue under the
    // skin's light text.
    QColor channelColour{45, 79, 108};
    // Keys of the close button's text and of the signal path page's title.
    std::wstring closeKey = L"IDM_STOP_BLT";
    std::wstring signalPathKey = L"IDS_STR_INPUTSIGNALPATH";
    // Run when the modify sheet of a device has closed, after the repaint:
    // the embedder reads its wall's windows again. Unset, only the repaint.
    std::function<void(CMDeviceLayoutWnd &)> afterModify;

    static Form WallManager();
    static Form DialogLibrary();
};

// What the window shows the operator outside itself. Tests replace them;
// each default is the UI library's skinned dialog.
struct PLEXA_API Prompts {
    std::function<int(QWidget *owner, const std::wstring &text)> messageBox;
    std::function<void(std::uint64_t code, const std::list<WND_ERROR_INFO> &items)> wndErrors;
    std::function<void(std::uint64_t code)> failure; // the generic result window
    std::function<void(const std::wstring &address, const std::wstring &title, const QRect &rect)> webPage;
    // Read-only view and modification of a device record; unset, the shared
    // dialog library's sheets run modally.
    std::function<void(int type, const std::wstring &id)> viewResource;
    std::function<void(int type, const std::wstring &id)> modifyResource;
    static Prompts &Instance();
};

// A channel count beyond this is a bad device record: drawn as one channel.
inline constexpr int kMaxChannels = 1024;
// The title band above the grid.
inline constexpr int kTitleBand = 30;

} // namespace mdevice

// The grid of the layout window (and of a device's channel sub-grid): fonts,
// the framed rectangle, the rectangle divided into cells, the cell size and
// the counts. Geometry is zero until the window sets it.
class PLEXA_API MDeviceLayoutGrid {
public:
    MDeviceLayoutGrid();

    bool PtInGrid(const QPoint &point) const;
    bool HitTestCell(const QPoint &point, int &column, int &row) const;
    bool HitTestChannel(const QPoint &point, int &channel) const;
    // Fills a cell light blue when either flag is set, frames it and writes
    // the text centred and the corner text at the lower right.
    void DrawCell(QPainter *dc, int column, int row, const std::wstring &text, const std::wstring &cornerText,
                  bool fillA, bool fillB) const;
    QRect CellRect(int column, int row) const;
    // A sub-grid of rows x columns laid over rect.
    static MDeviceLayoutGrid Over(const QRect &rect, int rows, int columns);

    std::wstring faceName;
    std::wstring title;
    QFont titleFont;
    QFont cellFont;
    QColor fillColour{45, 79, 108}; // marked cells
    QRect frameRect; // half-open: right() + 1 and bottom() + 1 are outside
    QRect gridRect;
    int cellHeight = 0;
    int cellWidth = 0;
    int columns = 0;
    int rows = 0;
};

class PLEXA_API CMDeviceLayoutWndBase : public QWidget {
    Q_OBJECT
public:
    CMDeviceLayoutWndBase(QWidget *parent, const std::shared_ptr<TVK_RESOURCE> &layout, QWidget *notify,
                          mdevice::Form form = {});
    ~CMDeviceLayoutWndBase() override;

    MDEVICE_LAYOUT_RESOURCE *GetMDeviceLayoutResource() const { return m_layout.get(); }
    virtual bool CheckMDeviceLayoutWndBindRes() const { return bool(m_layout); }
    bool CheckMDeviceExistInLayout(const std::wstring &deviceId) const;
    virtual bool InsertMDeviceToLayout(const std::wstring &deviceId, const WALL_CUBE_INDEX &cell);
    void SetUnSavedMDevicePos(const std::list<MDEVICE_POSITION> &positions) { m_unsavedPositions = positions; }
    void GetUnSavedMDevicePos(std::list<MDEVICE_POSITION> &out) const { out = m_unsavedPositions; }
    // Cell of the window's grid under a screen point; (-1, -1) for none.
    virtual WALL_CUBE_INDEX FindInnerMDeviceIndexByPoint(const QPoint &screenPoint) const;
    // Cell of the layout under a point in the parent's coordinates, with the
    // window's rectangle in the same coordinates.
    virtual WALL_CUBE_INDEX FindMDeviceIndexByPoint(const QPoint &point, const QRect &windowRect) const;
    // The window draws its texts with the skin's fonts; a font set from
    // outside has nothing to change.
    void SetFont(int, const std::wstring &) {}

    const MDeviceLayoutGrid &Grid() const { return m_grid; }
    CSUIMenu *RightMenu() const { return m_rightMenu.get(); }
    QPoint MenuPoint() const { return m_menuPoint; }
    const mdevice::Form &GetForm() const { return m_form; }
    // A text of the window under its form's language module.
    std::wstring Tr(const std::wstring &key) const { return mdevice::Text(key, m_form.languageModule); }

    static bool Check2MDeviceLayoutSame(const MDEVICE_LAYOUT_RESOURCE &a, const MDEVICE_LAYOUT_RESOURCE &b);
    // Channel grid of a device: 1 x 1 unless its model is "LCD" (by its
    // input-port count) or it has an "N-Screen" value.
    static void DivideChannelNum(const MDEVICE_RESOURCE *device, int &rows, int &columns);

    // Menu commands by id, as the menu delivers them.
    virtual void OnCommand(unsigned id);
    virtual void DoContextMenu(const QPoint &screenPoint);

protected:
    virtual void InitRightMenu();
    virtual void Draw(QPainter *dc, const QRect &rect);
    // Shows the menu; tests replace it to read the items' states.
    virtual void TrackMenu(const QPoint &screenPoint);
    void DrawTitle(QPainter *dc, const std::wstring &text) const;
    void DrawMDeviceBlock(QPainter *dc, const MDEVICE_POSITION &position, bool withSignals);
    virtual std::map<unsigned, std::set<std::wstring>> ChannelSignals(const std::wstring &) { return {}; }
    void LayoutGridRect();
    void PostRelease(QWidget *to) const;
    void OnMenuReleaseMDevice();
    void OnMenuReleaseMDeviceLayout();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

    mdevice::Form m_form;
    QWidget *m_notifyWnd = nullptr;
    QPoint m_menuPoint;
    std::unique_ptr<CSUIMenu> m_rightMenu;
    std::list<MDEVICE_POSITION> m_unsavedPositions;
    QWidget *m_parentWnd = nullptr;
    MDeviceLayoutGrid m_grid;
    std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> m_layout;
};

class PLEXA_API CMDeviceLayoutWnd : public CMDeviceLayoutWndBase {
    Q_OBJECT
public:
    using ChannelWindows = std::map<std::wstring, std::map<unsigned, std::set<unsigned>>>;
    // The one-window-per-channel form's containers: a window id per channel,
    // a signal name per channel.
    using ChannelWindow = std::map<std::wstring, std::map<unsigned, unsigned>>;
    using ChannelSignal = std::map<unsigned, std::wstring>;

    CMDeviceLayoutWnd(QWidget *parent, const std::shared_ptr<TVK_RESOURCE> &layout, QWidget *notify,
                      mdevice::Form form = {});
    ~CMDeviceLayoutWnd() override;

    // Fills the creation parameters for signals dropped at point (this
    // window's client coordinates) on a device; false when the device is
    // unknown.
    bool OpenMDeviceWnd(const std::wstring &deviceId, const std::vector<std::shared_ptr<TVK_RESOURCE>> &sources,
                        const QPoint &point, std::list<CREATE_WALL_WND_PARAM> &out);
    void OnOpenMdeviceWnd(const std::wstring &deviceId, const std::shared_ptr<TVK_WINDOW> &wnd);
    void OnCloseMDeviceWnd(unsigned wndId);
    void InitWindowList(const ChannelWindows &wndIdsByChannel, const std::list<std::shared_ptr<TVK_WINDOW>> &windows);
    void InitWindowList(const ChannelWindow &wndIdByChannel, const std::list<std::shared_ptr<TVK_WINDOW>> &windows);
    // The signal names on each channel of a device; a later source on a
    // channel replaces an earlier one. Nothing for an empty id or pointer.
    void GetMDeviceChannelSignal(const std::wstring &deviceId, ChannelSignal &out);
    void GetMDeviceChannelSignal(const std::shared_ptr<TVK_RESOURCE> &device, ChannelSignal &out);
    void GetAllSignalsInfo(const std::shared_ptr<TVK_RESOURCE> &device, std::wstring &text, ChannelSignal &channels);
    // "\n[first, second, ...]" of the names in channel order, appended to
    // text; nothing for no names.
    static void AppendSignalJoin(const ChannelSignal &names, std::wstring &text);
    void GetLayoutWindowList(std::list<std::shared_ptr<TVK_WINDOW>> &out) const;
    std::wstring GetMDeviceIDByPoint(const QPoint &point, const QRect &windowRect) const;

    // The audio control's callback: kind 1 the silence state, 0 a volume.
    // True when the change was sent; a refusal by the master puts the
    // control back to the value before.
    bool OnAudioEvent(int mute, int value);
    static bool CallBackAudio(void *self, int mute, int value);
    virtual void ProcessMDeviceWndAudioStyleChange(unsigned wndId, unsigned style, unsigned changedMask);
    virtual void ProcessMDeviceWndVolumnChange(unsigned wndId, unsigned short volume);
    virtual void OnDelMDeviceFromLayout(const MDEVICE_LAYOUT_RESOURCE *res);
    virtual void OnAddMDeviceToLayout(const MDEVICE_LAYOUT_RESOURCE *res);
    virtual void RefreshMDeviceLayoutRes(const MDEVICE_LAYOUT_RESOURCE *res);
    virtual void InitSubButton();

    void OnCommand(unsigned id) override;
    void DoContextMenu(const QPoint &screenPoint) override;

    // Members without a caller in the wall view, kept for the other users
    // of the class.
    bool findWndIDByMDevice(const std::wstring &deviceId, std::set<unsigned> &ids, bool flag) const;
    void GetAllSignalsInfo(const MDEVICE_RESOURCE *device, std::wstring &text,
                           std::map<unsigned, std::set<std::wstring>> &map);
    void GetPrintInfo(const MDEVICE_RESOURCE *device, unsigned channel, std::wstring &text) const;
    void CleanupMemory();

    // State the tests and the canvas read.
    bool DetailMode() const { return m_detailMode; }
    unsigned SelectedWndId() const { return m_selectedWndId; }
    int SelectedChannel() const { return m_selectedChannel; }
    unsigned AudioWndId() const { return m_audioWndId; }
    CAudioCtrl *AudioCtrl() const { return m_audioCtrl.get(); }
    CSUIButton *ReturnButton() const { return m_returnButton; }
    CSUIButton *CloseButton() const { return m_closeButton; }
    const ChannelWindows &WindowsByChannel() const { return m_wndIdsByChannel; }
    // The first window of each channel.
    ChannelWindow WindowByChannel() const;
    const std::shared_ptr<TVK_RESOURCE> &SelectedDevice() const { return m_selectedDevice; }
    pluginkit::RequestWorker *Worker() const { return m_worker.get(); }
    static std::wstring GetChannelSignalText(int channel, const std::map<unsigned, std::set<std::wstring>> &map);

protected:
    void InitRightMenu() override;
    void Draw(QPainter *dc, const QRect &rect) override;
    std::map<unsigned, std::set<std::wstring>> ChannelSignals(const std::wstring &id) override;

    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void AdjustCurrentMDeviceLayout();
    bool CheckMDeviceSelect(const QPoint &clientPoint);
    bool FindInnerMDeviceIndexAndChannelNoByPoint(const QPoint &screenPoint, WALL_CUBE_INDEX &cell, int &channel);
    std::map<unsigned, std::set<std::wstring>> GetMDeviceChannelSignal(const std::wstring &deviceId);
    // Each signal name of the device's recorded windows, by the channel its
    // road ends on, in window and road order.
    void VisitChannelSignals(const std::wstring &deviceId,
                             const std::function<void(unsigned, const std::wstring &)> &visit) const;
    std::wstring GetMDeviceIDByCubeIndex(int row, int column) const;
    std::wstring GetMDeviceIDByCubeIndex(const WALL_CUBE_INDEX &cell) const
    {
        return GetMDeviceIDByCubeIndex(cell.y, cell.x);
    }
    bool GetMDeviceWndId(const QPoint &clientPoint, const std::wstring &deviceId);
    void ProcessAudioCtrlIfLButtonDBClick(bool singleChannel, int channel);
    void ApplyAudioRead(unsigned wndId, bool ok, bool hadAudio, int silence, const int value[4]);
    void ReleaseMdeviceWnd(const std::set<unsigned> &ids);
    void ReturnToMDeviceLayout();
    void ShowMDeviceDetail(bool show);
    // The layout shows again through ReturnToMDeviceLayout; this entry has
    // nothing left to do.
    void ShowLayout() {}
    void OnCloseVoice();
    void OnReturnToLayout();
    void OnMenuReleaseDevice();
    void OnMenuModify();
    void OnMenuView();
    void OnMenuViewInputSignalPath();
    void OnMenuCloseDeviceSignal();
    void OnMenuCloseChannelSignal();
    void OnMenuCloseMDeviceLayoutWnd();
    std::wstring SelectedDeviceId() const { return m_selectedDevice ? m_selectedDevice->oid : std::wstring(); }
    bool AudioVisible() const;
    void SetAudioEnabled(bool enabled);

    unsigned m_selectedWndId = 0xFFFFFFFFu;
    unsigned m_audioWndId = 0xFFFFFFFFu;
    int m_audioBarHeight = mdevice::kTitleBand;
    int m_audioSilence = 3; // the text index the audio control shows
    ChannelWindows m_wndIdsByChannel;
    std::list<std::shared_ptr<TVK_WINDOW>> m_windows;
    std::shared_ptr<CAudioCtrl> m_audioCtrl;
    CSUIButton *m_returnButton = nullptr;
    CSUIButton *m_closeButton = nullptr;
    int m_menuChannel = -1;
    int m_selectedChannel = -1;
    bool m_detailMode = false;
    std::shared_ptr<TVK_RESOURCE> m_selectedSignal;
    std::shared_ptr<TVK_RESOURCE> m_selectedDevice;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};
