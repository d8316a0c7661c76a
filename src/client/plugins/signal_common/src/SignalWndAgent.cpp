// The signal plug-ins' window agent (see SignalWndAgent.h).
#include <QCL_SignalCommon/SignalWndAgent.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <mutex>

namespace signalcommon {

namespace {
// Keeps the operator's selected signals for the window operations, picks window type and output
// for a resource, and raises plug-in events. Views replace or trim the selection under the
// exclusive lock, and readers copy it under the shared one. The event functions all end in Raise,
// which fills one record for the event bus.
constexpr SIGNAL_OUTPUT kIpVideo = 3, kBrelo = 17, kApp = 18, kAppWeb = 36;
constexpr WINDOW_TYPE kWtLsp = 1, kWtDap = 4, kWtDvp = 6, kWtLnp = 8;
constexpr TVK_RES_TYPE kSignalPollType = 6;
} // namespace

void CISignalWndAgent::SetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    {
        std::unique_lock<std::shared_mutex> g(m_lock);
        m_selection.clear();
        // Splicing moves the nodes without copying them, which is what empties the caller's list.
        m_selection.splice(m_selection.end(), resources);
    }
    // Outside the lock's block, because std::shared_mutex is not recursive: a call back into
    // GetSelectedResources on this thread could otherwise deadlock.
    SetWallWndSignalType(GetSignalType());
}

void CISignalWndAgent::RemoveFromSelection(const std::set<std::wstring> &ids)
{
    if (ids.empty())
        return;
    std::unique_lock<std::shared_mutex> g(m_lock);
    m_selection.remove_if([&](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || ids.count(r->oid) > 0; });
}

void CISignalWndAgent::ClearSelection()
{
    std::unique_lock<std::shared_mutex> g(m_lock);
    m_selection.clear();
}

void CISignalWndAgent::GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    std::shared_lock<std::shared_mutex> g(m_lock);
    if (&out == &m_selection)
        return;
    out = m_selection;
}

void CISignalWndAgent::GetWndTypeOfResource(const TVK_RESOURCE *resource, WINDOW_TYPE *type, SIGNAL_OUTPUT *output)
{
    // Cleared before any early return, so the caller never reads a stale output.
    if (output)
        *output = 0;
    if (!resource)
        return;
    const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource);
    std::shared_ptr<TVK_RESOURCE> cached; // keeps the store's record alive while read
    if (!signal) {
        // A resource that is not itself a signal is looked up by type and id, and its stored
        // record is used if that is a signal.
        if (!FindLocalResourceByID(resource->type, resource->oid, cached) || !cached)
            return;
        signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(cached.get());
        if (!signal)
            return;
    }
    if (output)
        *output = signal->output;
    if (!type)
        return;
    // A polled IP camera asked for as type 1 becomes 8; with any other type asked for, it keeps
    // that type.
    if (signal->output == kIpVideo && *type == kWtLsp && GetSignalType() == kSignalPollType)
        *type = kWtLnp;
    else if (signal->output == kBrelo)
        *type = kWtDvp;
    else if (signal->output == kApp || signal->output == kAppWeb)
        *type = kWtDap;
}

void RaiseSelectionEvent(const GUID &event, const GUID &sender,
                         const std::list<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    // Lives on this stack frame, so a listener must copy what it wants to keep after the call.
    SELECTED_RESOURCES_EVENT_DATA data;
    data.kind = 0;
    data.resources = resources;
    RaisePluginEvent(event, sender, &data, static_cast<std::int32_t>(sizeof data));
}

void RaiseSignalSelectionEvent(const GUID &sender, const std::list<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    RaiseSelectionEvent(EVENT_SIGNAL_SELECTION_CHANGED, sender, resources);
}

namespace {
// The record borrows the addresses it is given, and a null sender stands for none. The bus's
// result is passed back unchanged.
int Raise(const GUID &event, const GUID *sender, void *in, std::int32_t inSize, void *out)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = sender;
    e.in = in;
    e.inSize = inSize;
    e.out = out;
    return InvokeTVKEvent(&e);
}
} // namespace

int RaisePluginEvent(const GUID &event, const GUID &sender, void *in, std::int32_t inSize, void *out)
{
    return Raise(event, &sender, in, inSize, out);
}

int RaisePluginEvent(const GUID &event, void *in, std::int32_t inSize, void *out)
{
    return Raise(event, nullptr, in, inSize, out);
}

} // namespace signalcommon
