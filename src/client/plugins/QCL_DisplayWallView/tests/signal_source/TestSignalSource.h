// The test signal source: the signal plug-in's side of drag and drop as the
// wall view meets it, and nothing more. At start it registers the client
// core's default window agent for RT_SIGNAL and announces its drag format
// ("<pid>.{E4274356-...}") with its drop handler (EVENT_DEVICE_KEYINFO);
// the handler opens the dropped signals at the record's wall, rectangle and
// window type through CreateMultiWallWndFromHelper. It answers
// EVENT_WALL_DROP_FORWARD, sets the wall-window signal type when a test
// selects a signal, builds the real drag data for a list of signals, and
// records every call it receives. A drop's open request runs on the
// source's own worker and is recorded when its answer is back. It adds
// items of its own to the wall view's window menu (200): a command and a
// sub-menu of two commands, before the separator 216; their callback records
// (id, state, user data) and checks the first sub-item. At stop it removes
// its menu items and withdraws its handler (a null handler for its format)
// and its agent. Like the signal plug-in's panes, it tells the other
// plug-ins what the operator selected: the signal selection event, or the
// polling-list selection event, with a RESOURCE_SELECTION of the records.
// Like the resource trees that drag layouts, it offers drags of a
// multi-device layout and of a split-screen layout from the local store,
// under their drag kinds with a handler that does nothing (the wall view
// takes both itself), and it records every EVENT_RELEASE_DEVICE.
//
// Linked into tests, or loaded as the plug-in QCL_TestSignalSource.so
// (exports in TestSignalSourcePlugin.cpp). GUI thread, bar the records,
// which any thread may read.
#pragma once

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QMimeData>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pluginkit {
class RequestWorker;
}

namespace walltest {

class TestSignalSource {
public:
    // One call of the drop handler, as it was handed over.
    struct Drop {
        std::uint32_t format = 0;
        std::wstring wallId;
        std::int32_t row = -1, column = -1;
        TVK_RECT rect;
        std::int32_t windowType = 0;
        std::uint32_t windowUnder = 0xFFFFFFFFu;
        std::wstring subWindowId;
        std::vector<std::wstring> signalIds;
        std::uint64_t result = 0; // the open request's answer
    };

    static TestSignalSource &Instance();
    void Start();
    void Stop();
    bool Started() const { return m_started; }
    // The format of the signal plug-in's drags in this process.
    static std::uint32_t Format();
    // What a drag of these signals carries.
    std::unique_ptr<QMimeData> MakeDragData(const std::vector<std::shared_ptr<TVK_RESOURCE>> &list) const;
    // A drag of the store's multi-device layout or split-screen layout of
    // that id; null when the store does not hold it.
    static std::unique_ptr<QMimeData> MakeLayoutDragData(const std::wstring &layoutId);
    static std::unique_ptr<QMimeData> MakeSplitScreenDragData(const std::wstring &splitId);
    // The layouts raised with EVENT_RELEASE_DEVICE, in order.
    std::vector<MDEVICE_LAYOUT_RESOURCE> ReleasedDevices() const;
    // The operator selected a signal (null: none): the wall-window signal
    // type and the agent's current selection follow.
    void SelectSignal(std::shared_ptr<TVK_RESOURCE> signal);
    std::shared_ptr<TVK_RESOURCE> Selected() const;
    // The operator selected these records in a signal pane (polling: in the
    // polling-list pane): raises the matching selection event, sent by this
    // source. Any thread the event bus allows; needs no Start.
    void RaiseSelection(bool polling, const std::list<std::shared_ptr<TVK_RESOURCE>> &resources) const;
    // Withdraws the handler as at unload, or registers it again.
    void Withdraw();
    void Register();

    // ---- Items in the wall view's window menu ---------------------------------
    static constexpr std::uint32_t kMenuCommand = 900, kSubMenu = 910, kSubOne = 911, kSubTwo = 912;
    struct MenuCall {
        std::uint32_t id = 0, state = 0, userParam = 0;
    };
    // Raised at Start (the wall view takes them when it runs) and again on demand.
    void AddMenuItems();
    void RemoveMenuItems();
    void RenameMenuCommand(const std::wstring &text);
    // The menu callbacks run since the last Start.
    std::vector<MenuCall> MenuCalls() const;

    std::vector<Drop> Drops() const;
    int Forwards() const;
    void Clear();

private:
    static void OnDrop(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info);
    static void OnEvent(MONITOR_EVENT *event, void *context);
    static void OnMenuItem(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam);
    std::vector<MenuCall> m_menuCalls;

    mutable std::mutex m_lock;
    std::vector<Drop> m_drops;
    std::vector<MDEVICE_LAYOUT_RESOURCE> m_released;
    int m_forwards = 0;
    bool m_started = false;
    std::unique_ptr<class SourceAgent> m_agent;
    std::shared_ptr<TVK_RESOURCE> m_selected;
    // The open requests of drops run here, never on the GUI thread; the
    // records are made when their answers are back.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace walltest
