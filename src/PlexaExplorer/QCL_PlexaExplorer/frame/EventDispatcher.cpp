// Event dispatch to the UI thread.
#include "frame/EventDispatcher.h"

#include "app/Timings.h"
#include "frame/MainFrame.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <chrono>

namespace explorer {

CVEventDispatcher &CVEventDispatcher::Instance()
{
    static CVEventDispatcher dispatcher;
    return dispatcher;
}

void CVEventDispatcher::Register(const GUID &event, FirstStage stage) { Enter(event, stage, nullptr); }

void CVEventDispatcher::RegisterDirect(const GUID &event, DirectRoute route)
{
    Enter(event, FirstStage::Direct, std::move(route));
}

void CVEventDispatcher::Enter(const GUID &event, FirstStage stage, DirectRoute route)
{
    // Every time: the bus may have been started again since (one
    // registration per callback and event, so a second one is harmless).
    RegisterMonitorEvent(&event, nullptr, &CVEventDispatcher::SharedListener, nullptr);
    std::lock_guard<std::mutex> g(m_lock);
    for (Entry &entry : m_table) {
        if (IsEqualGUID(entry.event, event)) {
            entry.stage = stage;
            entry.route = std::move(route);
            return;
        }
    }
    m_table.push_back({event, stage, std::move(route)});
}

void CVEventDispatcher::SetFrame(CMainFrame *frame)
{
    m_sendTimeoutMs = GetTimings().eventSendTimeoutMs;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_uiContext) {
        // Never deleted: queued calls of any thread find it for the process.
        m_uiContext = new QObject;
        m_uiContext->moveToThread(QCoreApplication::instance()->thread());
    }
    m_frame = frame;
}

bool CVEventDispatcher::StageOf(const GUID &event, FirstStage &stage, DirectRoute *route)
{
    std::lock_guard<std::mutex> g(m_lock);
    for (const Entry &entry : m_table) {
        if (IsEqualGUID(entry.event, event)) {
            stage = entry.stage;
            if (route)
                *route = entry.route;
            return true;
        }
    }
    return false;
}

void CVEventDispatcher::SharedListener(MONITOR_EVENT *record, void *)
{
    if (!record || !record->event)
        return;
    CVEventDispatcher &self = Instance();
    FirstStage stage;
    DirectRoute route;
    if (!self.StageOf(*record->event, stage, &route))
        return;
    if (stage == FirstStage::Direct) {
        if (route && record->in)
            route(record->sender ? *record->sender : GUID{}, record->in, record->inSize);
        return;
    }
    if (stage == FirstStage::Send)
        self.Send(*record);
    else
        self.Post(*record, stage);
}

namespace {
EventBlockPtr NewBlock(const MONITOR_EVENT &record)
{
    auto block = std::make_shared<CEventBlock>();
    block->event = *record.event;
    if (record.sender)
        block->sender = *record.sender;
    block->in = record.in;
    block->inSize = record.inSize;
    block->out = record.out;
    block->outSize = record.outSize;
    return block;
}

// The payload's copy when it is one of the records this stage knows; a
// payload of another size travels as none.
template <class Record> void CopyInto(CEventBlock &block, std::int32_t size = sizeof(Record))
{
    if (!block.in || block.inSize != size) {
        block.in = nullptr;
        block.inSize = 0;
        return;
    }
    auto copy = std::make_shared<Record>(*static_cast<const Record *>(block.in));
    block.in = copy.get();
    block.ownedIn = std::move(copy);
}
} // namespace

void CVEventDispatcher::Send(const MONITOR_EVENT &record)
{
    EventBlockPtr block = NewBlock(record);
    CMainFrame *frame = nullptr;
    bool onUiThread = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_frame || !m_uiContext)
            return;
        frame = m_frame;
        onUiThread = QThread::currentThread() == m_uiContext->thread();
    }
    if (onUiThread) {
        // On the UI thread the handler runs inside the send (only this
        // thread changes the frame pointer).
        frame->HandleExplorerEvent(*block);
        return;
    }
    Queue(block, true);
    std::unique_lock<std::mutex> g(block->lock);
    if (!block->finished.wait_for(g, std::chrono::milliseconds(m_sendTimeoutMs.load()),
                                  [&block] { return block->done; })) {
        block->abandoned = true;
        LogHelper::GetInstance()->Warn(L"CVEventDispatcher::Send", __LINE__,
                                       L"The UI thread did not answer an event in time; it is dropped");
    }
}

void CVEventDispatcher::Post(const MONITOR_EVENT &record, FirstStage stage)
{
    EventBlockPtr block = NewBlock(record);
    block->out = nullptr; // nothing is answered to a posted event
    block->outSize = 0;
    if (stage == FirstStage::PostText) {
        CopyInto<STATUS_TEXT_INFO>(*block);
    } else if (block->inSize == kPanePayloadSize) {
        CopyInto<PANE_PAYLOAD>(*block, kPanePayloadSize);
    } else {
        CopyInto<PANE_INFO>(*block);
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_frame)
            return;
        if (m_frame->OfferPending(block))
            return;
    }
    Queue(std::move(block), false);
}

void CVEventDispatcher::Queue(EventBlockPtr block, bool send)
{
    QObject *context = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lock);
        context = m_uiContext;
    }
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [block, send] {
            CVEventDispatcher &self = Instance();
            std::unique_lock<std::mutex> g(block->lock);
            if (block->abandoned)
                return; // the raiser gave up: its input and output are gone
            CMainFrame *frame = nullptr;
            {
                std::lock_guard<std::mutex> t(self.m_lock);
                frame = self.m_frame;
            }
            if (frame)
                frame->HandleExplorerEvent(*block);
            if (send) {
                block->done = true;
                block->finished.notify_all();
            }
        },
        Qt::QueuedConnection);
}

} // namespace explorer
