// The wall view manager (CViewWallMgr): the process-wide object of the wall
// view. It opens one canvas per wall the operator may see and asks the host
// to put it into a tab, closes and rebuilds walls as the local store reports
// them, keeps the current wall, hands pushed window, mode-preview and device
// messages to the canvases, and holds the options, the option page and the
// shared texts.
//
// Threads: the GUI thread (exports, opening and closing walls, the option
// page, every canvas and its windows), one request worker per open wall
// (CWallThread), and the client library's message thread, on which pushed
// events and the store's notifiers arrive: those only post to canvases or
// hop to the GUI thread. The wall map lock and the current-wall lock are
// never held together.
#pragma once

#include "WallViewOptions.h"
#include "canvas/TVKWall.h"
#include "echo/EchoWorker.h"
#include "echo/PreviewWindows.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

struct DEVICE_WALL_QUERY;
struct SIGNAL_PREVIEW_INFO;

namespace wallview {

// One open wall: its canvas, which holds the wall's request worker.
class CWallThread {
public:
    CWallThread(bool led, std::shared_ptr<TVK_RESOURCE> wall, bool newWall);
    ~CWallThread();
    bool Led() const { return m_led; }
    bool NewWall() const { return m_newWall; }
    CTVKWall *Canvas() const { return m_canvas.data(); }
    pluginkit::RequestWorker *Worker() const { return m_canvas ? m_canvas->Worker() : nullptr; }
    std::shared_ptr<TVK_RESOURCE> Record() const { return m_wall; }
    // Makes the canvas (a hidden child of parent) and its worker.
    void Create(ICanvasHost *host, QWidget *parent);
    // Stops the worker within the bound and deletes the canvas, now or once
    // the events queued before have run (GUI thread).
    void Destroy(bool later);

private:
    bool m_led = false;
    bool m_newWall = false;
    std::shared_ptr<TVK_RESOURCE> m_wall;
    QPointer<CTVKWall> m_canvas;
};

// The wall view's page of the host's system options.
// The option page's XML with each entry's name (an element with "oid" and
// "name") replaced by text("IDS_OPT_" + oid) where that is not empty.
std::wstring LocaliseOptionNames(const std::wstring &xml, const std::function<std::wstring(const std::wstring &)> &text);

class CWallViewOptPage : public ISysOptTabBasePage {
public:
    void Reset() override;
    std::int32_t Apply() override;
    std::int32_t SetValue(const wchar_t *key, const wchar_t *value) override;
    std::wstring &GetValue(std::wstring &out, const wchar_t *key) override;
    std::wstring &GetTitle(std::wstring &out) override;
    std::wstring &GetXmlUI(std::wstring &out) override;
    virtual ~CWallViewOptPage() = default;

    // Where a refused value's message goes (a message box; tests replace it).
    static std::function<void(const std::wstring &)> &MessageSink();

private:
    std::map<std::wstring, std::wstring> m_pending;
};


class CViewWallMgr : public ICanvasHost {
public:
    static CViewWallMgr &GetInstance();

    // ---- Life ------------------------------------------------------------------------------
    // dllStartPlugin: the host record, the texts, the subscriptions and the
    // two notifiers.
    void Start(const EXPLORER_HOST_INFO *host);
    // dllOnMainWndCreate: options, the walls, the option page.
    void OnMainWndCreate();
    // dllStopPlugin: every subscription and notifier removed, every wall
    // closed, the workers stopped. GUI thread; never from inside a delivery.
    void Stop();
    bool Started() const { return m_started; }

    // ---- Walls (GUI thread) -------------------------------------------------------------------
    CWallThread *OpenWall(const std::shared_ptr<TVK_RESOURCE> &wall, bool newWall);
    void CloseWall(const std::wstring &wallId);
    void UpdateWall(const std::shared_ptr<TVK_RESOURCE> &wall);
    void CloseAllWalls();
    // The wall kind by the store's record: its first unit's id begins "led".
    static bool IsLedWallRecord(const std::wstring &wallId);
    std::list<std::wstring> OpenWallIds() const;
    // Whether the logged-in user may see the wall (the start-up rule).
    bool MayShow(const std::wstring &wallId) const;
    // The walls a user's wall right names, in its order, each once.
    // `unread` (when given) takes the status of a right the master could not
    // read (no wall then), else 0.
    static std::list<std::wstring> WallsOfRight(const std::wstring &userId, std::uint64_t *unread);
    CTVKWall *Canvas(const std::wstring &wallId) const;
    // The centralised wall of the 620T walls (ICanvasHost): walks the store's
    // walls in its order under the wall map's read lock.
    CTVKWall *GetFirstWallCanvas(std::uint64_t *unread = nullptr) const override;

    // ---- Current wall (any thread) --------------------------------------------------------------
    void SetCurrentWall(const std::wstring &wallId) override;
    std::wstring CurrentWall() const;
    void FindWallsOfDevice(const DEVICE_WALL_QUERY &query, std::list<std::wstring> &out) const;

    // ---- Posting to canvases (any thread) -----------------------------------------------------
    void PostWindowsByWall(unsigned message, const TVKMSG_LIST &list);
    void PostModePreview(const MSG_WALL_MODE_PREVIEW &msg);
    void PostDeviceEvent(const std::shared_ptr<STU_EVENT_INFO> &info);
    void PostSignalsModified(const std::vector<TVK_RESOURCE_PTR> &records);
    void PostSignalDeleted(const TVK_RESOURCE_PTR &record);
    void NotifyOptionsChanged();

    // ---- For the canvases and the page ----------------------------------------------------------
    const CWallViewOptManager &Options() const override { return m_options; }
    CWallViewOptManager &MutableOptions() { return m_options; }
    const std::wstring &NoSignalText() const override { return m_noSignal; }
    const std::wstring &Text(const std::wstring &key) const override;
    CWallViewOptPage &OptionPage() { return m_page; }
    QWidget *MainWnd() const { return m_host.mainWnd; }
    // The plug-in's pane, the desktop selection pane (CDlgDesktopPorM): it
    // hears the current wall (0x7E8) and the desktop changes (0x7E9).
    void SetPane(QWidget *pane) { m_pane = pane; }
    QWidget *Pane() const { return m_pane.data(); }
    // Runs `f` on the GUI thread (queued); dropped after Stop.
    void OnGui(std::function<void()> f);

    // The plug-in's folder ".displaywallview/" (created on start).
    std::filesystem::path DataFolder() const override { return m_dataFolder; }
    void SetDataFolderForTest(const std::filesystem::path &folder);
    // The descriptor and its texts.
    static PLUGIN_DATA *Descriptor();
    // How many subscriptions are in place (tests).
    int Subscriptions() const { return static_cast<int>(m_subscribed.size()); }

    // ---- Echo pictures (ViewWallMgrEcho.cpp) ----------------------------------------------
    // The echo switch (EVENT_ECHO_MODE_SWITCH): the flag and the canvases at
    // once, the preview service's side on the echo worker. Any thread.
    void SetEchoMode(int flag);
    bool EchoFlag() const { return m_echoFlag.load(); }
    bool PreviewOn() const override { return m_echoFlag.load(); }
    bool PlayerFlag() const { return m_playerFlag.load(); }
    // EVENT_USE_PLAYER and EVENT_SIGNAL_PREVIEW_WINDOW.
    void OnUsePlayer(const SIGNAL_PREVIEW_INFO &info);
    void OnPreviewWindow(const SIGNAL_PREVIEW_INFO &info, void *out);
    CEchoWorker &Echo() { return *m_echo; }
    // The plug-in's resource manager with its wall factory.
    pluginkit::CVPluginResourceMgrBase &Resources() { return m_resources; }
    CPreviewWindows *PreviewWindows() const { return m_previewWindows.get(); }
    bool GetLatestEchoImage(const std::wstring &signalId, EchoImage &out) const;
    // Echo batches posted so far and whether one is in flight (tests, benchmarks).
    std::uint64_t EchoBatchesPosted();
    bool EchoBatchInFlight();

    // The event callback subscribed for every handled event.
    static void OnPluginEvent(MONITOR_EVENT *event, void *context);
    static void OnToolbarButtonEvent(MONITOR_EVENT *event, void *context);
    // The six Ctrl hot keys (E, e, Left, Right, T, t) of the current wall,
    // registered on every dllOnMainWndCreate (a repeated registration
    // changes nothing: the first common entry of a key runs) and removed by
    // Stop.
    static void RegisterHotKeys();
    // Their callback: the current wall's canvas is found under the wall
    // map's read lock, which is released before the key reaches the canvas
    // as a queued call (its requests run on the wall's worker).
    static void OnWallHotKey(std::uint32_t modifier, std::uint32_t key);

private:
    CViewWallMgr();
    void LoadTexts();
    void Subscribe(const GUID &event, MONITOR_CALLBACK callback);
    void PostCurrentWallToPane(const std::wstring &id);
    void Handle(MONITOR_EVENT *event);
    void ShowPluginPane(bool show);
    bool HandleEchoEvent(MONITOR_EVENT *event);
    // The multi-device view, split-screen pushes and partitions; true when
    // the event was one of them.
    bool HandleCanvasViewEvent(MONITOR_EVENT *event);
    void StartEcho();
    void StopEcho();
    void PostEchoPictures(const EchoBatch &batch);
    void ForEachCanvas(const std::function<void(CTVKWall *)> &f) const;

    EXPLORER_HOST_INFO m_host;
    bool m_started = false;
    CWallViewOptManager m_options;
    CWallViewOptPage m_page;
    bool m_pageOffered = false; // handed to the host's System options
    std::map<std::wstring, std::wstring> m_texts;
    std::wstring m_noSignal = L"NoSignal";
    std::filesystem::path m_dataFolder;
    QPointer<QWidget> m_pane;
    std::unique_ptr<QObject> m_gui;

    mutable std::shared_mutex m_currentLock;
    std::wstring m_currentWall;

    mutable std::shared_mutex m_wallLock;
    std::map<std::wstring, std::unique_ptr<CWallThread>> m_walls;

    std::list<std::pair<const GUID *, MONITOR_CALLBACK>> m_subscribed;
    std::unique_ptr<CIResourceNotifier> m_wallNotifier;
    std::unique_ptr<CIResourceNotifier> m_signalNotifier;

    std::mutex m_echoPostLock; // the echo flag's changes, the posting of pictures, the backlog
    EchoPictures m_echoBacklog;                 // pictures waiting for the batch in flight
    std::weak_ptr<const EchoPictures> m_echoInFlight;
    std::uint64_t m_echoBatchesPosted = 0;
    std::atomic<bool> m_echoFlag{true};
    std::atomic<bool> m_playerFlag{true};
    std::unique_ptr<CEchoWorker> m_echo;
    std::unique_ptr<CPreviewWindows> m_previewWindows;
    pluginkit::CVPluginResourceMgrBase m_resources;
};

} // namespace wallview
