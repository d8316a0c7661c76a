// CVEventDispatcher: brings the plug-ins' requests and the client core's
// notices from the event bus to the main frame on the UI thread. One shared
// listener is subscribed to every such event; its first stage runs on the
// raising thread:
//   send      the raiser waits (at most the send time-out, 6000 ms) for the
//             frame's handler; on the UI thread the handler runs at once. The
//             block is shared by both sides: a handler that starts after the
//             time-out finds its send abandoned and touches neither the
//             raiser's input nor its output.
//   direct    the event's route runs on the raising thread (the main menu's
//             requests: the menu guards itself); nothing for a null payload.
//   post      a deep copy of the payload (PANE_INFO, PANE_PAYLOAD or
//             STATUS_TEXT_INFO) travels to the UI thread; until the plug-ins
//             have loaded the frame queues it and replays the queue in
//             arrival order after OnMainWndCreate.
// An event without an entry is ignored.
#pragma once

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CMainFrame;
class QObject;

namespace explorer {

// One event on its way to the frame's handler.
struct CEventBlock {
    GUID event{};
    GUID sender{};
    void *in = nullptr;
    std::int32_t inSize = 0;
    void *out = nullptr;
    std::int32_t outSize = 0;
    std::shared_ptr<void> ownedIn; // a posted event's copy of the payload
    // A send's meeting point: the handler runs under `lock` only while the
    // raiser still waits.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};
using EventBlockPtr = std::shared_ptr<CEventBlock>;

enum class FirstStage { Send, PostPane, PostText, Direct };

// A direct event's route: the sender (the nil GUID when the record names
// none) and the payload, on the raising thread.
using DirectRoute = std::function<void(const GUID &sender, void *in, std::int32_t inSize)>;

class CVEventDispatcher {
public:
    static CVEventDispatcher &Instance();

    // Subscribes the shared listener and enters the event's first stage.
    void Register(const GUID &event, FirstStage stage);
    // Subscribes the shared listener with a direct first stage.
    void RegisterDirect(const GUID &event, DirectRoute route);
    // The frame that handles the events (null: none, events are dropped).
    // UI thread; the send time-out is read from the program's timings here.
    void SetFrame(CMainFrame *frame);
    static void SharedListener(MONITOR_EVENT *record, void *context);

private:
    CVEventDispatcher() = default;
    struct Entry {
        GUID event{};
        FirstStage stage = FirstStage::Send;
        DirectRoute route;
    };
    bool StageOf(const GUID &event, FirstStage &stage, DirectRoute *route = nullptr);
    void Enter(const GUID &event, FirstStage stage, DirectRoute route);
    void Send(const MONITOR_EVENT &record);
    void Post(const MONITOR_EVENT &record, FirstStage stage);
    // Runs the block's handler on the UI thread (queued); a send's block
    // reports back.
    void Queue(EventBlockPtr block, bool send);

    std::mutex m_lock; // the table and the frame pointer
    std::vector<Entry> m_table;
    CMainFrame *m_frame = nullptr;
    QObject *m_uiContext = nullptr; // lives on the UI thread for the process
    std::atomic<int> m_sendTimeoutMs{6000};
};

} // namespace explorer
