// The test signal source (see TestSignalSource.h).
#include "TestSignalSource.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_XmlMenu/XmlMenu.h>

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PluginKit/RequestWorker.h>

namespace walltest {

namespace {
// The identity this source uses everywhere: the drag format is derived from it, and the events
// raised here carry it as sender. TestSignalSourcePlugin.cpp spells out the same value in its
// plug-in data, so the two have to change together.
constexpr GUID kSourceGuid = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
} // namespace

// The client core's default agent with the two choices a plug-in supplies.
class SourceAgent : public CITVKWndDefaultAgent {
public:
    SourceAgent() : CITVKWndDefaultAgent(RT_SIGNAL) {}
    // Writes to neither output, so the caller keeps the values it passed in.
    void GetWndTypeOfResource(const TVK_RESOURCE *, WINDOW_TYPE *, SIGNAL_OUTPUT *) override {}
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &out) override
    {
        // Selected() hands back a shared pointer copied under the lock, so the record stays alive
        // in the list even when the selection changes meanwhile. With no selection the list is
        // left as it came.
        if (auto s = TestSignalSource::Instance().Selected())
            out.push_back(s);
    }
};

TestSignalSource &TestSignalSource::Instance()
{
    // Built on the first call. OnDrop and OnMenuItem get no context pointer and reach the object
    // through here.
    static TestSignalSource source;
    return source;
}

std::uint32_t TestSignalSource::Format() { return GetDragDropFormatFromHelper(kSourceGuid); }

void TestSignalSource::Start()
{
    // A second Start would register the events again and destroy an agent that is still
    // registered.
    if (m_started)
        return;
    m_context = std::make_unique<QObject>();
    // Worker and agent are built before anything is registered, because a drop posts to the worker
    // and the posted job looks up the agent.
    m_worker = std::make_unique<pluginkit::RequestWorker>(m_context.get(), L"test signal source");
    m_agent = std::make_unique<SourceAgent>();
    RegisterITVKWndAgent(m_agent.get());
    RegisterMonitorEvent(&EVENT_WALL_DROP_FORWARD, nullptr, &TestSignalSource::OnEvent, this);
    RegisterMonitorEvent(&EVENT_RELEASE_DEVICE, nullptr, &TestSignalSource::OnEvent, this);
    Register();
    m_started = true;
    {
        // The menu calls of this start only: the source is one per process,
        // and a test run again in the same process counts its own.
        std::lock_guard<std::mutex> g(m_lock);
        m_menuCalls.clear();
    }
    // Runs after the clear and with the lock released: OnMenuItem takes the same non-recursive
    // mutex and would deadlock if it were called during the raise.
    AddMenuItems();
}

void TestSignalSource::Stop()
{
    if (!m_started)
        return;
    // The items hold a callback into this code: they go before it may be unloaded.
    RemoveMenuItems();
    // Null handlers go out while worker and agent still exist, so a drop that arrives before this
    // point can still be opened.
    Withdraw();
    RemoveMonitorEvent(&EVENT_WALL_DROP_FORWARD, &TestSignalSource::OnEvent);
    RemoveMonitorEvent(&EVENT_RELEASE_DEVICE, &TestSignalSource::OnEvent);
    // Registration was given the bare pointer, so it has to end before the agent is destroyed.
    UnRegisterITVKWndAgent(m_agent.get());
    m_agent.reset();
    // The worker was built on m_context, so it is stopped and destroyed first. Once m_worker is
    // null, OnDrop records a drop without trying to open it.
    m_worker->Stop();
    m_worker.reset();
    m_context.reset();
    // Also sets the wall-window signal type back to 0. Recorded drops, releases and forwards stay
    // readable after Stop until Clear is called.
    SelectSignal(nullptr);
    m_started = false;
}

namespace {
// A null handler withdraws the format. The record and the event are locals, so receivers may use
// them only until InvokeTVKEvent returns.
void RaiseKeyInfo(WALL_DROP_HANDLER handler, std::uint32_t format = TestSignalSource::Format())
{
    DEVICE_KEYINFO info;
    info.format = format;
    info.handler = handler;
    MONITOR_EVENT e;
    e.event = &EVENT_DEVICE_KEYINFO;
    e.sender = &kSourceGuid;
    e.in = &info;
    e.inSize = static_cast<std::int32_t>(sizeof info);
    InvokeTVKEvent(&e);
}

// The layout kinds' handler: the wall view never calls it (it takes those
// drops itself), but a format needs one to be accepted.
void IgnoreDrop(std::uint32_t, const QMimeData *, DISPALYWALLDROPINFO *) {}

std::unique_ptr<QMimeData> StoreDrag(const GUID &kind, int type, const std::wstring &id)
{
    // Both the answer and the pointer are tested, so a drag is not built around a null record.
    std::shared_ptr<TVK_RESOURCE> record;
    if (!FindLocalResourceDetailByID(type, id, record) || !record)
        return nullptr;
    return std::make_unique<CResourceDragData>(GetDragDropFormatFromHelper(kind), type,
                                               std::make_shared<const CResourceDragData::List>(
                                                   CResourceDragData::List{record}));
}
} // namespace

void TestSignalSource::Register()
{
    RaiseKeyInfo(&TestSignalSource::OnDrop);
    RaiseKeyInfo(&IgnoreDrop, GetDragDropFormatFromHelper(DRAG_KIND_MDEVICE_LAYOUT));
    RaiseKeyInfo(&IgnoreDrop, GetDragDropFormatFromHelper(DRAG_KIND_SPLIT_SCREEN));
}

void TestSignalSource::Withdraw()
{
    // Has to name the same three formats as Register; a format added there needs its null handler
    // here.
    RaiseKeyInfo(nullptr);
    RaiseKeyInfo(nullptr, GetDragDropFormatFromHelper(DRAG_KIND_MDEVICE_LAYOUT));
    RaiseKeyInfo(nullptr, GetDragDropFormatFromHelper(DRAG_KIND_SPLIT_SCREEN));
}

std::unique_ptr<QMimeData> TestSignalSource::MakeLayoutDragData(const std::wstring &layoutId)
{
    return StoreDrag(DRAG_KIND_MDEVICE_LAYOUT, RT_MDEVICE_LAYOUT, layoutId);
}

std::unique_ptr<QMimeData> TestSignalSource::MakeSplitScreenDragData(const std::wstring &splitId)
{
    return StoreDrag(DRAG_KIND_SPLIT_SCREEN, RT_SPLIT_SCREEN, splitId);
}

std::vector<MDEVICE_LAYOUT_RESOURCE> TestSignalSource::ReleasedDevices() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_released;
}

void TestSignalSource::SelectSignal(std::shared_ptr<TVK_RESOURCE> signal)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_selected = signal;
    }
    // Called with the lock released, since Selected() takes the same mutex. The value is RT_SIGNAL
    // for whatever record is given, without looking at the record's own type, and 0 for null.
    SetWallWndSignalType(signal ? RT_SIGNAL : 0);
}

void TestSignalSource::RaiseSelection(bool polling, const std::list<std::shared_ptr<TVK_RESOURCE>> &resources) const
{
    // Kind and event are chosen by the same flag and must agree. m_selected is not touched, so the
    // agent's current selection stays as SelectSignal left it.
    RESOURCE_SELECTION selection;
    selection.kind = polling ? RT_SIGNALPOLL : RT_SIGNAL;
    selection.resources = resources;
    MONITOR_EVENT e;
    e.event = polling ? &EVENT_SIGNALPOLL_SELECTION : &EVENT_SIGNAL_SELECTION;
    e.sender = &kSourceGuid;
    e.in = &selection;
    e.inSize = static_cast<std::int32_t>(sizeof selection);
    InvokeTVKEvent(&e);
}

std::shared_ptr<TVK_RESOURCE> TestSignalSource::Selected() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_selected;
}

std::unique_ptr<QMimeData> TestSignalSource::MakeDragData(const std::vector<std::shared_ptr<TVK_RESOURCE>> &list) const
{
    // The list is copied into the payload, so later changes to the caller's vector do not reach
    // the drag; the records themselves are shared.
    return std::make_unique<CResourceDragData>(Format(), RT_SIGNAL,
                                               std::make_shared<const CResourceDragData::List>(list));
}

void TestSignalSource::OnDrop(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info)
{
    TestSignalSource &self = Instance();
    Drop d;
    d.format = format;
    // Without a record the defaults of Drop stay: row and column -1, no wall, and 0xFFFFFFFF for
    // the window under the drop.
    if (info) {
        d.wallId = info->wall ? info->wall->oid : std::wstring();
        d.row = info->row;
        d.column = info->column;
        d.rect = info->rect;
        d.windowType = info->windowType;
        d.windowUnder = info->window ? info->window->handle : 0xFFFFFFFFu;
        d.subWindowId = info->subWindowId;
    }
    const auto *payload = CResourceDragData::FromMime(data, format);
    std::list<std::shared_ptr<TVK_RESOURCE>> resources;
    if (payload)
        for (const auto &r : *payload->Resources())
            if (r) {
                // Both lists grow together, so signalIds names exactly the signals handed to the
                // agent, in the same order; null entries are in neither.
                d.signalIds.push_back(r->oid);
                resources.push_back(r);
            }
    // Captures nothing and finds the source through Instance(), so it serves both for the direct
    // call below and as the worker's completion.
    auto record = [](Drop drop) {
        TestSignalSource &me = Instance();
        std::lock_guard<std::mutex> g(me.m_lock);
        me.m_drops.push_back(std::move(drop));
    };
    // A drop without a wall, without signals or without a worker cannot be opened. It is recorded
    // at once, with result 0.
    if (!info || d.wallId.empty() || resources.empty() || !self.m_worker) {
        record(d);
        return;
    }
    // One window per signal at the dropped rectangle, as the signal plug-in
    // opens them; on the worker, so the GUI thread never waits.
    self.m_worker->Post<Drop>(
        [d, resources]() mutable {
            std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
            std::wstring end;
            // The shared lock is held for the whole CreateMultiWnd call, so anyone who takes it
            // exclusively waits until the call has ended. With no agent registered the result
            // stays 0 and the drop is still recorded.
            auto storage = GetWndAgentStorage(RT_SIGNAL);
            std::shared_lock<std::shared_mutex> g(storage->agentLock);
            if (storage->agent)
                d.result = storage->agent->CreateMultiWnd(d.wallId, d.rect, d.windowType, 0x80000000u, 0, true,
                                                          resources, results, end);
            return d;
        },
        record);
}

void TestSignalSource::OnEvent(MONITOR_EVENT *e, void *context)
{
    // The context is the pointer Start passed at registration.
    auto *self = static_cast<TestSignalSource *>(context);
    if (!self || !e || !e->event)
        return;
    if (IsEqualGUID(*e->event, EVENT_RELEASE_DEVICE)) {
        if (const auto *layout = static_cast<const MDEVICE_LAYOUT_RESOURCE *>(e->in)) {
            std::lock_guard<std::mutex> g(self->m_lock);
            // Stores a copy, because the layout belongs to whoever raised the event.
            self->m_released.push_back(*layout);
        }
        return;
    }
    if (!IsEqualGUID(*e->event, EVENT_WALL_DROP_FORWARD))
        return;
    std::lock_guard<std::mutex> g(self->m_lock);
    ++self->m_forwards;
}

std::vector<TestSignalSource::Drop> TestSignalSource::Drops() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_drops;
}

int TestSignalSource::Forwards() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_forwards;
}

void TestSignalSource::Clear()
{
    // Menu calls are not cleared here; they last until the next Start.
    std::lock_guard<std::mutex> g(m_lock);
    m_drops.clear();
    m_released.clear();
    m_forwards = 0;
}

// ---- Items in the wall view's window menu -------------------------------------------------------

namespace {
constexpr std::uint32_t kWndMenu = 200, kBeforeSeparator = 216;

void RaiseMenu(const GUID &event, MENU_ITEMS_PARAM *param)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &kSourceGuid;
    e.in = param;
    e.inSize = static_cast<std::int32_t>(sizeof(*param));
    InvokeTVKEvent(&e);
}

// The request of the add, used again by the removal.
template <class F> void WithMenuRequest(F &&f, MENU_ITEM_CALLBACK callback)
{
    // The arrays and the parameter block live in this frame and point at one another, so f has to
    // finish its raise before it returns.
    MENU_ITEM_INFO subs[2];
    subs[0].id = TestSignalSource::kSubOne;
    subs[0].text = L"Source item one";
    subs[0].callback = callback;
    // The user value differs from the id for the sub-items: 911 carries 11 and 912 carries 12,
    // while the command carries 900 for both.
    subs[0].userParam = 11;
    subs[1].id = TestSignalSource::kSubTwo;
    subs[1].text = L"Source item two";
    subs[1].callback = callback;
    subs[1].userParam = 12;
    MENU_ITEM_INFO items[2];
    items[0].id = TestSignalSource::kMenuCommand;
    items[0].text = L"Source command";
    items[0].callback = callback;
    items[0].userParam = 900;
    // This entry gets no callback; its two sub-items have their own. subCount must match the size
    // of subs.
    items[1].type = 3;
    items[1].id = TestSignalSource::kSubMenu;
    items[1].text = L"Source menu";
    items[1].subCount = 2;
    items[1].subItems = subs;
    MENU_ITEMS_PARAM param;
    param.menuId = kWndMenu;
    param.parentId = kWndMenu;
    param.targetId = kBeforeSeparator;
    param.count = 2;
    param.items = items;
    f(param);
}
} // namespace

void TestSignalSource::OnMenuItem(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam)
{
    TestSignalSource &self = Instance();
    {
        std::lock_guard<std::mutex> g(self.m_lock);
        // Recorded before the state is changed below, so a call that comes in with state 1 is
        // stored as 1 although the first sub-item hands back 3. A null state is stored as 0.
        self.m_menuCalls.push_back({id, state ? *state : 0, userParam});
    }
    if (state && id == kSubOne)
        *state |= 2u;
}

void TestSignalSource::AddMenuItems()
{
    WithMenuRequest([](MENU_ITEMS_PARAM &p) { RaiseMenu(EVENT_WALL_MENU_ADD_ITEMS, &p); }, &OnMenuItem);
}

void TestSignalSource::RemoveMenuItems()
{
    WithMenuRequest([](MENU_ITEMS_PARAM &p) { RaiseMenu(EVENT_WALL_MENU_SET_SUBITEMS, &p); }, &OnMenuItem);
}

void TestSignalSource::RenameMenuCommand(const std::wstring &text)
{
    MENU_ITEM_INFO item;
    item.id = kMenuCommand;
    // Points into the caller's string, which outlives the raise below.
    item.text = text.c_str();
    item.modifyMask = 2;
    MENU_ITEMS_PARAM param;
    param.menuId = kWndMenu;
    param.count = 1;
    param.items = &item;
    RaiseMenu(EVENT_WALL_MENU_MODIFY_ITEMS, &param);
}

std::vector<TestSignalSource::MenuCall> TestSignalSource::MenuCalls() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_menuCalls;
}

} // namespace walltest
