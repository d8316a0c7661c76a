// The channel property grids and their tab control (see ChanPropGrids.h).
#include "ChanPropGrids.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"
#include "OptionRequests.h"
#include "OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <algorithm>

namespace wallview {

using options::AwaitOnWorker;
using options::Format;
using options::StatusOf;
using options::Text;

// ---- Base ------------------------------------------------------------------------------------

CChanPropGridCtrlBase::CChanPropGridCtrlBase(std::wstring title, int windowId)
    : CXMLPropertyGridCtrl(nullptr, nullptr), m_title(std::move(title)), m_windowId(windowId)
{}

// The base answers success with an untouched list, so a grid without its own read leaves the
// caller with no values to apply.
int CChanPropGridCtrlBase::ReadValues(const std::list<std::wstring> &, std::list<DEVICE_OPTION_VALUE> &, unsigned)
{
    return 0;
}

void CChanPropGridCtrlBase::SetRunner(pluginkit::RequestWorker *worker, QWidget *busy)
{
    m_worker = worker;
    m_busy = busy;
}

std::list<DEVICE_OPTION_VALUE> CChanPropGridCtrlBase::ParamsOf(const PROPERTY_ITEM_ARRAY &items, unsigned &timeoutMs)
{
    return options::OptionsOf(items, timeoutMs);
}

std::uint64_t CChanPropGridCtrlBase::Run(std::function<std::uint64_t()> work, std::uint64_t fallback)
{
    // The fallback sets how a request that never ran is judged: reads pass 1 and so count as
    // failed, writes pass 0 and so return without an error window or a rollback.
    if (!m_worker)
        return fallback;
    const auto got = AwaitOnWorker<std::uint64_t>(*m_worker, this, m_busy, std::move(work));
    return got ? *got : fallback;
}

void CChanPropGridCtrlBase::ShowDeviceError(std::uint64_t result, const std::wstring &end)
{
    // Without a worker the reply's end cannot be used to ask for the detail rows, so the prompt
    // gets the result with an empty row list.
    if (m_worker)
        options::ShowDeviceFailure(*m_worker, this, result, end);
    else
        CanvasPrompts::Instance().ShowDeviceErrors(result, {});
}

void CChanPropGridCtrlBase::PutBack(const std::wstring &group, const PROPERTY_ITEM_ARRAY &items)
{
    // Keyed by oid, so when two items carry the same oid the later one's old value is what goes
    // back.
    std::map<std::wstring, std::wstring> before;
    for (const PROPERTY_ITEM_DATA &i : items)
        before[i.oid] = i.oldValue;
    // The group must be the one the rows were loaded under; an empty name selects the overload for
    // rows that sit directly at the top of the grid.
    if (group.empty())
        SetValue(before);
    else
        SetValue(group, before);
}

// ---- Device channel grid ---------------------------------------------------------------------

CDeviceChanPropGridCtrl::CDeviceChanPropGridCtrl(int type, const std::wstring &id, int channel, int windowId,
                                                 std::wstring title)
    : CChanPropGridCtrlBase(std::move(title), windowId), m_channel(channel), m_deviceId(id), m_deviceType(type)
{
    // A cube's interface or decollator is set through the cube itself,
    // named after the first "|" of the hop's id.
    if (type == RT_CUBEINTERFACE || type == RT_CUBENDECOLLATOR) {
        // From here on the grid behaves as a cube grid. An id "7|A|B" becomes "A|B", since only
        // the first bar splits; an id without a bar is kept whole from the initializer.
        m_deviceType = RT_CUBE;
        if (const std::size_t bar = id.find(L'|'); bar != std::wstring::npos)
            m_deviceId = id.substr(bar + 1);
    }
}

// Works in two requests: the first fetches the XML description that creates the rows, the second
// reads the current values for the oids those rows turned out to have. The group title and
// effective channel are settled before either, because both requests and the later writes use
// them.
void CDeviceChanPropGridCtrl::LoadParams()
{
    if (m_loaded)
        return;
    RemoveAllProperties();
    // For a type that is neither processor nor cube the channel stays -1 and the title empty, so
    // the rows are placed without a group.
    m_effectiveChannel = -1;
    m_groupTitle.clear();
    if (m_deviceType == RT_PROCESSOR) {
        int high = 0, low = 0;
        DecodeDSPChannel(m_channel, &high, &low);
        // High 1 and low 5 give the caption "01-CH:05".
        m_groupTitle = Format(L"%02d-CH:%02d", high, low);
        m_effectiveChannel = m_channel;
    } else if (m_deviceType == RT_CUBE) {
        // Only the returned number goes into the caption; the pair and the flag are there because
        // the call needs somewhere to put them. Requests carry the undecoded m_channel.
        int pair[2] = {0, 0};
        bool flag = false;
        const unsigned low = static_cast<unsigned>(DecodeLSPChannel(static_cast<unsigned>(m_channel), pair, &flag));
        m_groupTitle = Text(L"COLLECTCHANNEL") + Format(L":%u", low);
        m_effectiveChannel = m_channel;
    }
    struct Answer {
        std::wstring xml, end;
    };
    auto answer = std::make_shared<Answer>();
    // Copied into locals so the lambda captures values and does not reach into the grid from the
    // worker thread.
    const std::wstring id = m_deviceId;
    const TVK_RES_TYPE type = m_deviceType;
    const int channel = m_effectiveChannel, window = m_windowId;
    const std::uint64_t result = Run(
        [answer, id, type, channel, window] {
            return GetDevChannelParamXmlUI(id, type, channel, window, answer->xml, answer->end, 3000);
        },
        1);
    // The grid asks one device: the master's "some failed" (1) is its
    // failure, told to the operator rather than shown as a grid without rows.
    const bool fine = StatusOf(result) == 0;
    if (!fine)
        ShowDeviceError(result, answer->end);
    // Rows under a group captioned with the channel; no caption, no group.
    if (m_groupTitle.empty())
        UpdateXML(answer->xml);
    else
        UpdateXML(m_groupTitle, answer->xml);
    // Set even after a failure, so showing the tab again does not repeat the request and its error
    // window until Invalidate is called. It is also set before the value read below, whose local
    // event loop could deliver another LoadParams.
    m_loaded = true;
    if (!fine)
        return;
    // The description's rows then show what the channel holds now.
    std::map<std::wstring, std::wstring> shown;
    if (m_groupTitle.empty())
        GetData(shown);
    else
        GetData(m_groupTitle, shown);
    // Only the oids matter here; the values that came with the description are replaced by what
    // the device answers.
    std::list<std::wstring> keys;
    for (const auto &[oid, value] : shown)
        keys.push_back(oid);
    std::list<DEVICE_OPTION_VALUE> values;
    // A failed read has already shown its error inside ReadValues. In that case, or with an empty
    // answer, the rows keep the values of the description.
    if (ReadValues(keys, values, 3000) == 0 && !values.empty()) {
        std::map<std::wstring, std::wstring> now;
        for (const DEVICE_OPTION_VALUE &v : values)
            now[v.oid] = v.value;
        if (m_groupTitle.empty())
            SetValue(now);
        else
            SetValue(m_groupTitle, now);
    }
}

int CDeviceChanPropGridCtrl::ApplyChanges(const PROPERTY_ITEM_ARRAY &items)
{
    unsigned timeoutMs = 0;
    const std::list<DEVICE_OPTION_VALUE> params = ParamsOf(items, timeoutMs);
    int channel = m_effectiveChannel;
    // -1 means no override. The override is cleared before the request starts, so it applies to
    // this write alone even when the write is refused.
    if (m_channelOverride != -1) {
        channel = m_channelOverride;
        m_channelOverride = -1;
    }
    struct Write {
        std::wstring id;
        TVK_RES_TYPE type = 0;
        int channel = 0, window = 0;
        std::list<DEVICE_OPTION_VALUE> params;
        std::wstring end;
        unsigned timeoutMs = 0;
    };
    auto w = std::make_shared<Write>();
    w->id = m_deviceId;
    w->type = m_deviceType;
    w->channel = channel;
    w->window = m_windowId;
    w->params = params;
    w->timeoutMs = timeoutMs;
    // No worker to run it: nothing is sent, and the grid keeps the edit.
    const std::uint64_t result =
        Run([w] { return SetDevChannelParam(w->id, w->type, w->channel, w->window, w->params, w->end, w->timeoutMs); },
            0);
    // One device's channel: its "some failed" (1) is the write refused.
    if (StatusOf(result) == 0)
        return 0;
    ShowDeviceError(result, w->end);
    // The rows were built under m_groupTitle in LoadParams, so the old values are put back under
    // the same title.
    PutBack(m_groupTitle, items);
    return -1;
}

int CDeviceChanPropGridCtrl::ReadValues(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                                        unsigned timeoutMs)
{
    struct Read {
        std::list<DEVICE_OPTION_VALUE> values;
        std::wstring end;
    };
    auto r = std::make_shared<Read>();
    const std::wstring id = m_deviceId;
    const TVK_RES_TYPE type = m_deviceType;
    const int channel = m_effectiveChannel, window = m_windowId;
    const std::uint64_t result = Run(
        [r, id, type, channel, window, keys, timeoutMs] {
            return GetDevChannelParam(id, type, channel, window, keys, r->values, r->end, timeoutMs);
        },
        1);
    // The fallback 1 cannot enter this branch, so the values are moved out only after the worker
    // has finished filling them. On failure the caller's list is left as it was.
    if (StatusOf(result) == 0) {
        values = std::move(r->values);
        return 0;
    }
    ShowDeviceError(result, r->end);
    return -1;
}

// ---- Window parameter grid -------------------------------------------------------------------

CWndPropGridCtrl::CWndPropGridCtrl(std::wstring title, int windowId, const std::wstring *wallId)
    : CChanPropGridCtrlBase(std::move(title), windowId), m_wallId(wallId)
{}

void CWndPropGridCtrl::LoadParams()
{
    if (m_loaded)
        return;
    RemoveAllProperties();
    auto xml = std::make_shared<std::wstring>();
    // The wall id is read through the pointer at the time of each request, so a change in the
    // dialog is picked up, and it is copied before the worker sees it. A null pointer gives an
    // empty id.
    const std::wstring wall = m_wallId ? *m_wallId : std::wstring();
    const int window = m_windowId;
    auto end = std::make_shared<std::wstring>();
    const std::uint64_t result = Run(
        [xml, end, wall, window] { return GetWndParamXmlUI(wall, L"", window, *xml, 3000, *end); }, 1);
    // The read asks the one processor the road names: its "some failed" (1)
    // is the read failed, told in the result window, and no rows are shown.
    m_loaded = true;
    if (StatusOf(result) != 0) {
        ShowDeviceError(result, *end);
        return;
    }
    // Loaded without a group, which is why ApplyChanges puts old values back with an empty group
    // name.
    UpdateXML(*xml);
}

int CWndPropGridCtrl::ApplyChanges(const PROPERTY_ITEM_ARRAY &items)
{
    unsigned timeoutMs = 0;
    auto params = std::make_shared<std::list<DEVICE_OPTION_VALUE>>(ParamsOf(items, timeoutMs));
    const std::wstring wall = m_wallId ? *m_wallId : std::wstring();
    const int window = m_windowId;
    auto end = std::make_shared<std::wstring>();
    const std::uint64_t result = Run(
        [params, end, wall, window, timeoutMs] { return SetWndParamEx(wall, L"", window, *params, *end, timeoutMs); },
        0);
    // Whether one processor refused it or one of several the road reaches,
    // the result window's rows say which; the rows show what was before.
    if (StatusOf(result) == 0)
        return 0;
    ShowDeviceError(result, *end);
    PutBack({}, items);
    return -1;
}

int CWndPropGridCtrl::ReadValues(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                                 unsigned timeoutMs)
{
    auto got = std::make_shared<std::list<DEVICE_OPTION_VALUE>>();
    const std::wstring wall = m_wallId ? *m_wallId : std::wstring();
    const int window = m_windowId;
    const std::uint64_t result = Run(
        [got, wall, window, keys, timeoutMs] { return GetWndParam(wall, L"", window, keys, *got, timeoutMs); }, 1);
    // One processor read: its "some failed" (1) is the read failed.
    if (StatusOf(result) == 0) {
        values = std::move(*got);
        return 0;
    }
    // This read returns no end string, so the error is shown with an empty one.
    ShowDeviceError(result, {});
    return -1;
}

// ---- Tab control -----------------------------------------------------------------------------

CWndChanTabCtrl::CWndChanTabCtrl(pluginkit::RequestWorker *worker, QWidget *busy, QWidget *parent)
    : CSUITabCtrlComplex(parent), m_worker(worker), m_busy(busy)
{}

bool CWndChanTabCtrl::AddChannelGridTab(CChanPropGridCtrlBase *grid)
{
    if (!grid)
        return false;
    grid->setParent(this);
    // The control id is taken from the grid's address; the mask clears the top bit so that the id
    // is not negative as an int.
    ui::SetCtrlId(grid, static_cast<int>(reinterpret_cast<std::uintptr_t>(grid) & 0x7FFFFFFF));
    grid->EnableHeaderCtrl(false, L"Property", L"Value");
    grid->EnableDescriptionArea(true);
    grid->MarkModifiedProperties(true);
    // The grid travels as a void pointer and ReadForGrid casts it back to CChanPropGridCtrlBase.
    // It must be registered as exactly that pointer type for the cast to be valid.
    grid->SetEnumer(&CWndChanTabCtrl::ReadForGrid, grid);
    // The runner has to be set before the tab can load anything: without a worker, Run returns its
    // fallback and sends nothing.
    grid->SetRunner(m_worker, m_busy);
    if (!AddTab(grid, grid->Title().c_str(), -1, true, true)) {
        delete grid;
        return false;
    }
    Update(true);
    return true;
}

CChanPropGridCtrlBase *CWndChanTabCtrl::GridAt(int index) const
{
    const HTAB tab = GetTabHandleByIndex(index);
    // A tab whose window is not a channel grid gives null, so callers check the result.
    return tab ? qobject_cast<CChanPropGridCtrlBase *>(GetTabWindow(tab)) : nullptr;
}

CChanPropGridCtrlBase *CWndChanTabCtrl::SelectedGrid() const
{
    const HTAB tab = GetSelectedTab();
    return tab ? qobject_cast<CChanPropGridCtrlBase *>(GetTabWindow(tab)) : nullptr;
}

void CWndChanTabCtrl::ReloadChannelGrids()
{
    for (int i = 0; i < GetNumberTabs(); ++i) {
        if (!GetTabHandleByIndex(i))
            break;
        // Invalidate only clears the loaded flag and sends nothing. The selected grid alone is
        // fetched again below; the others wait until their LoadParams is next called.
        if (CChanPropGridCtrlBase *g = GridAt(i))
            g->Invalidate();
    }
    if (CChanPropGridCtrlBase *g = SelectedGrid())
        g->LoadParams();
}

int CWndChanTabCtrl::ReadForGrid(const std::list<std::wstring> &keys, std::map<std::wstring, std::wstring> &values,
                                 void *grid)
{
    auto *g = static_cast<CChanPropGridCtrlBase *>(grid);
    if (!g)
        return -1;
    std::list<DEVICE_OPTION_VALUE> list;
    // The status is not looked at: a grid whose read failed has shown the error itself and leaves
    // the list empty, so `values` keeps what it held and the enumeration still returns 0.
    g->ReadValues(keys, list, 0);
    for (const DEVICE_OPTION_VALUE &v : list)
        values[v.oid] = v.value;
    return 0;
}

// Takes the selected tab's grid as the source of the change, since the notification is handed on
// with the items only. The result goes back to the notifying grid through the message.
std::intptr_t CWndChanTabCtrl::OnChannelPropertyChanged(const PROPERTY_ITEM_ARRAY *items)
{
    CChanPropGridCtrlBase *grid = SelectedGrid();
    if (!grid || !items)
        return -1;
    // Cycle adjustment concerns device grids only. An edit of the window's own parameters is
    // written once, to its own grid, even while the cycle is on.
    if (m_loopAllChannels == 0 || !grid->SupportsLoopApply())
        return grid->ApplyChanges(*items);
    ApplyToAllChannels(*items);
    // Reports success whatever the individual writes returned, because each refusing grid has
    // shown its failure and put its own rows back.
    return 0;
}

std::pair<int, int> CWndChanTabCtrl::TitlePair(const std::wstring &title)
{
    std::wstring inside = title;
    // "Out(1-12)" leaves "1-12" and gives {1, 12}. Without an opening bracket the whole title is
    // parsed; with an unclosed one nothing is, giving {0, 0}.
    if (const std::size_t open = title.find(L'('); open != std::wstring::npos) {
        const std::size_t close = title.find(L')', open + 1);
        inside = close == std::wstring::npos ? std::wstring() : title.substr(open + 1, close - open - 1);
    }
    const auto number = [](const std::wstring &t) {
        // std::stoi throws on text that does not start with a number and on overflow; both become
        // 0 so that an odd title cannot break the loop over the tabs.
        try {
            return t.empty() ? 0 : std::stoi(t);
        } catch (const std::exception &) {
            return 0;
        }
    };
    // Split at the last dash, so "1-2-3" gives {1, 3}: stoi reads "1-2" only up to its dash.
    const std::size_t dash = inside.rfind(L'-');
    if (dash == std::wstring::npos)
        return {0, number(inside)};
    return {number(inside.substr(0, dash)), number(inside.substr(dash + 1))};
}

void CWndChanTabCtrl::ApplyToAllChannels(const PROPERTY_ITEM_ARRAY &items)
{
    CChanPropGridCtrlBase *selected = SelectedGrid();
    if (!selected)
        return;
    // The edited grid writes first, to its own channel. Its low 16 bits are then reused for the
    // others, so the same low part of the channel is addressed on each of them.
    selected->ApplyChanges(items);
    const int low = selected->GetChannel() & 0xFFFF;
    for (int i = 0; i < GetNumberTabs(); ++i) {
        CChanPropGridCtrlBase *g = GridAt(i);
        if (!g || g == selected || !g->SupportsLoopApply() || g->Title().empty())
            continue;
        const auto [a, b] = TitlePair(g->Title());
        // Row in bits 24 to 31, column in bits 16 to 23, the selected grid's low word below. A
        // title "(2-3)" with low word 5 gives 0x02030005. The mask keeps a column above 255 from
        // spilling into the row. Building the channel from the title also serves tabs not yet
        // loaded, whose effective channel is still -1.
        g->SetChannelOnce(static_cast<int>((static_cast<unsigned>(a) << 24) |
                                           ((static_cast<unsigned>(b) << 16) & 0xFFFFFFu) |
                                           static_cast<unsigned>(low)));
        // A failure in one grid is shown by it and does not stop the others.
        g->ApplyChanges(items);
        // The rows of this grid were not edited on screen, so they are marked stale and read again
        // at the next LoadParams.
        g->Invalidate();
    }
}

bool CWndChanTabCtrl::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == AFX_WM_PROPERTY_CHANGED) {
            // lParam carries a pointer to the sender's item array, which is used only during this
            // call. The result must be stored before returning true, as that is how the sender
            // learns whether the edit was refused.
            m->result = OnChannelPropertyChanged(reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m->lParam));
            return true;
        }
    }
    return CSUITabCtrlComplex::event(e);
}

} // namespace wallview
