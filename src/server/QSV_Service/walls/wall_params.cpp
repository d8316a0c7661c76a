// CWall: parameter files of windows. A parameter file keeps, under its name,
// the channel parameters and the window parameters of every processor a
// window's signal passes; saving reads them from the processors and stores
// them in the main resource database, loading reads them back and sets them
// on the processors (or only hands them to the caller).
//
// One row per processor and port holds the channel parameters; the window
// parameters of that processor and port are kept in a row of their own
// whose model carries kWndRowSuffix, so both live in the one table and a
// load can tell them apart.
#include "wall.h"

#include "text_p.h"
#include "wall_roads.h"
#include "wnd_checks.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <algorithm>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kNoSuchWnd = 0x3001;
constexpr uint32_t kNoRight = 0x3002;
constexpr uint32_t kNotAdjustable = 0x3004;
constexpr uint32_t kTypeNotSupported = 0x4004;
constexpr uint32_t kSomeFailed = 1;
// No style value: the call changes parameters only.
constexpr uint32_t kNoStyleValue = 0x80000000u;
const std::wstring kWndRowSuffix = L"#window";
// ParamFileWnd's "go on".
constexpr TVKRESULT kNotRefused = ~TVKRESULT{0};

// Both texts are lowered first, so case does not matter for ASCII letters. An empty part is found
// in every text.
bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return ToLowerAscii(text).find(ToLowerAscii(part)) != std::wstring::npos;
}

// True for an empty list as well, so a window whose road yields no processor input passes this
// test.
bool AllProcessorsOf(const std::list<WndProcInput> &parts, const std::wstring &model)
{
    return std::all_of(parts.begin(), parts.end(),
                       [&](const WndProcInput &p) { return ContainsNoCase(p.model, model); });
}

// Whether the window's parameters may be saved (the load has its own rule).
bool SaveAdjustable(int32_t type, const std::list<WndProcInput> &parts)
{
    return (type == WT_DVP && AllProcessorsOf(parts, MORAVIK_PYRN_MODEL)) || AllowAdjustParam(type);
}

// For WT_DVP and WT_DAP the processor models alone decide and AllowAdjustParam is not asked; a
// single input on another model refuses the load.
bool LoadAdjustable(int32_t type, const std::list<WndProcInput> &parts)
{
    if (type == WT_DVP)
        return AllProcessorsOf(parts, MORAVIK_PYRN_MODEL);
    if (type == WT_DAP)
        return AllProcessorsOf(parts, MORAVIK_TIRVO_MODEL);
    return AllowAdjustParam(type);
}

// The first input number stands for the whole part, so inputs 3 and 4 are filed under 3. Without
// inputs the port is -1.
int32_t PortOf(const WndProcInput &part)
{
    return part.inputNumbers.empty() ? -1 : static_cast<int32_t>(*part.inputNumbers.begin());
}

// Builds the key under which a row is saved and found again, so both directions must use it. For
// model "M" the channel row has handle 1 and model "M", the window row handle 2 and model
// "M#window"; changing either part leaves stored rows out of reach.
DEVICE_CHANNEL_KEY RowKey(const WndProcInput &part, bool windowRow)
{
    DEVICE_CHANNEL_KEY key;
    key.deviceid = part.processorId;
    key.type = RT_PROCESSOR;
    key.channel = PortOf(part);
    key.output = part.signalOutput;
    key.handle = windowRow ? 2 : 1;
    key.model = windowRow ? part.model + kWndRowSuffix : part.model;
    return key;
}

// One failed step makes the whole result kSomeFailed; no steps at all count as OK.
uint64_t ChildrenStatus(const std::list<::OpStatTree> &results)
{
    for (const auto &r : results)
        if (ResultFailed(r.status))
            return MakeMasterResult(kSomeFailed);
    return MakeMasterResult(kStatusOk);
}

} // namespace

// Builds the parameters that go with each processor call for the window: the system id, the screen
// split and the number of signals.
ParamMap CWall::ParamFileKeys(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId,
                                    size_t entries) const
{
    ParamMap map;
    WallRect place = ToWallRect(wnd.rect);
    TVKRESULT placed;
    const auto keys = WndProcessorKeys(wnd.type, place, placed);
    // A processor that is on the road but not among the window's own gets a map without a system
    // id.
    if (auto key = keys.find(processorId); key != keys.end())
        map = SystemIdMap(key->second);
    const int64_t cells = static_cast<int64_t>(wnd.rowScreen) * wnd.columnScreen;
    map[L"row-screen"] = std::to_wstring(wnd.rowScreen);
    map[L"column-screen"] = std::to_wstring(wnd.columnScreen);
    // The count is limited by the cells of the window: 2 rows by 3 columns with 4 entries gives 4,
    // with 9 entries it gives 6. The product is made in 64 bits so that it cannot overflow.
    map[L"signal-count"] = std::to_wstring(std::min<int64_t>(cells, static_cast<int64_t>(entries)));
    return map;
}

// Shared start of saving and loading; the caller must hold the window lock. It can stop the caller
// with an OK status, for a window marked unknown, so "go on" needs a value of its own and callers
// compare with kNotRefused instead of testing for failure.
TVKRESULT CWall::ParamFileWnd(const INNER_ONLINE_USER_RESOURCE &user, const svc::WND_PARAM_FILE_INFO &info,
                              bool checkArea, WndPtr &w) const
{
    if (info.name.empty())
        return MakeMasterResult(kStatusRefusedValue);
    w = m_wndMgr.FindWnd(info.handle);
    if (!w)
        return MakeMasterResult(kNoSuchWnd);
    if (checkArea && !CanOperateRect(user, Id(), w->rect))
        return MakeMasterResult(kNoRight);
    // A window being built or torn down is left alone.
    if (w->unknown)
        return MakeMasterResult(kStatusOk);
    return kNotRefused;
}

// Works in three steps: read from all processors inside one batch, store the rows inside one
// database batch, then note the file name on the window and broadcast it. The first two run under
// the shared window lock, the last needs it exclusively.
TVKRESULT CWall::SaveWndParamFile(const INNER_ONLINE_USER_RESOURCE &user, svc::WND_PARAM_FILE_INFO &info,
                                  std::list<::OpStatTree> &results)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    if (TVKRESULT refused = ParamFileWnd(user, info, true, w); refused != kNotRefused)
        return refused;
    TVKRESULT status;
    // The cube skips reading and storing, but still goes on to the end, where the file name is set
    // and announced.
    if (IsCubeWndType(w->type)) {
        // A cube keeps no parameters of its own: nothing to read.
        status = ChildrenStatus(results);
    } else if (IsProWndType(w->type)) {
        std::list<WndProcInput> parts;
        ResolveWndRoad(w->spathroad, parts);
        if (!SaveAdjustable(w->type, parts))
            return MakeMasterResult(kNotAdjustable);
        // Holds what one part delivered. The entries are made in the order of `parts`, which the
        // storing loop relies on.
        struct Read {
            PROC_OPTION_LIST channel;
            PROC_OPTION_LIST window;
        };
        std::list<Read> read;
        CProcessorMgr &processors = CProcessorMgr::GetInstance();
        processors.BeginBatch();
        const size_t entries = static_cast<size_t>(w->rowScreen) * static_cast<size_t>(w->columnScreen);
        // The request's keys are the parameters asked for; none asks the
        // processor for all it has.
        PROC_OPTION_LIST asked;
        for (const auto &p : info.params)
            asked.push_back(DEVICE_OPTION_VALUE{p.oid});
        std::list<std::wstring> names;
        for (const auto &p : info.params)
            names.push_back(p.oid);
        // References into `read` and `results` stay valid while more entries are added because
        // both are lists; with a vector, adding the second entry could leave `channel` dangling.
        for (const auto &part : parts) {
            Read &r = read.emplace_back(Read{asked, {}});
            PROC_PARAM_MAP map = ParamFileKeys(*w, part.processorId, entries);
            ::OpStatTree &channel = results.emplace_back();
            channel.action = L"GetDeviceChannelOption";
            channel.oid = part.processorId;
            channel.type = RT_PROCESSOR;
            channel.status = processors.GetSignalProperty(part.processorId, map, r.channel, channel);
            ::OpStatTree &window = results.emplace_back();
            window.action = L"GetWndParam";
            window.oid = part.processorId;
            window.type = RT_PROCESSOR;
            window.status = processors.GetWndProperty(part.processorId, static_cast<uint32_t>(w->deviceWndId),
                                                      w->type, map, names, r.window, window);
        }
        processors.EndBatch(0, 1);

        CTVKResourceMgr &resources = Resources();
        CResDBPtr db = resources.MainResDB();
        // Without a main database the batch is null, and the update calls are still made with it.
        ResDBHandle batch = db ? db->BeginBatch() : nullptr;
        // Moves in step with `parts`: one Read was added per part above, so the increment at the
        // end of the loop must not be skipped.
        auto r = read.begin();
        for (const auto &part : parts) {
            ::OpStatTree &store = results.emplace_back();
            store.action = L"UpdateSignalParam";
            store.oid = part.processorId;
            store.type = RT_PROCESSOR;
            store.status = resources.UpdateSignalParam(batch, info.name, part.sourceKey, RowKey(part, false), r->channel);
            // The window row is stored only after the channel row went well, so the status keeps
            // the first failure.
            if (!ResultFailed(store.status))
                store.status =
                    resources.UpdateSignalParam(batch, info.name, part.sourceKey, RowKey(part, true), r->window);
            ++r;
        }
        if (db) {
            // Ending the batch can fail although the updates went well. It gets an entry of its
            // own, without a processor id, so that ChildrenStatus counts it.
            TVKRESULT ended = db->EndBatch(batch);
            if (ResultFailed(ended)) {
                ::OpStatTree &store = results.emplace_back();
                store.action = L"UpdateSignalParam";
                store.status = ended;
            }
        }
        status = ChildrenStatus(results);
    } else {
        return MakeMasterResult(kTypeNotSupported);
    }
    // The shared lock must go before the exclusive one is taken: the same thread asking for both
    // would block itself.
    wndLock.unlock();
    {
        std::unique_lock writeLock(m_wndMgr.Lock());
        // The window may have been closed between the two locks, so it is looked up again by its
        // handle instead of using `w`.
        if (WndPtr again = m_wndMgr.FindWnd(info.handle))
            again->paramfile = info.name;
    }
    auto msg = std::make_shared<MSG_UPDATE_WND_PARAM_FILE>();
    msg->oid = Id();
    msg->handle = info.handle;
    msg->paramfile = info.name;
    BroadcastMessage(std::move(msg));
    return status;
}

// With autoset the stored parameters are set on the processors and each step is listed in the
// results. Without it they are only returned in info.params, no area right is asked for, and the
// results stay empty.
TVKRESULT CWall::LoadWndParamFile(const INNER_ONLINE_USER_RESOURCE &user, svc::WND_PARAM_FILE_INFO &info,
                                  std::list<::OpStatTree> &results)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    // Applying the file changes what the window shows; only reading it
    // changes nothing.
    if (TVKRESULT refused = ParamFileWnd(user, info, info.autoset, w); refused != kNotRefused)
        return refused;
    if (IsCubeWndType(w->type))
        return MakeMasterResult(kStatusOk);
    if (!IsProWndType(w->type))
        return MakeMasterResult(kTypeNotSupported);
    std::list<WndProcInput> parts;
    ResolveWndRoad(w->spathroad, parts);
    if (!LoadAdjustable(w->type, parts))
        return MakeMasterResult(kNotAdjustable);
    CTVKResourceMgr &resources = Resources();

    // Only the first part of the road is read here. The answer holds its channel parameters
    // followed by its window parameters. The list is cleared first, so a failed read or a road
    // without parts leaves no old entries from the request in it.
    if (!info.autoset) {
        info.params.clear();
        if (!parts.empty()) {
            std::wstring file = info.name;
            PARAM_CONTENT_LIST channel;
            PARAM_CONTENT_LIST window;
            TVKRESULT r = resources.LoadSignalParam(parts.front().sourceKey, RowKey(parts.front(), false), file, channel);
            if (!ResultFailed(r))
                r = resources.LoadSignalParam(parts.front().sourceKey, RowKey(parts.front(), true), file, window);
            if (ResultFailed(r))
                return r;
            info.params = std::move(channel);
            info.params.splice(info.params.end(), window);
        }
        return MakeMasterResult(kStatusOk);
    }

    // The processors named in the wall's record. Without a record the set stays empty and no
    // window parameters are set below.
    std::set<std::wstring> wallProcessors;
    if (m_record)
        for (const auto &entry : m_record->pro)
            wallProcessors.insert(entry.oid);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    processors.BeginBatch();
    for (const auto &part : parts) {
        std::wstring file = info.name;
        PARAM_CONTENT_LIST channel;
        PARAM_CONTENT_LIST window;
        ::OpStatTree &read = results.emplace_back();
        read.action = L"LoadSignalParam";
        read.oid = part.processorId;
        read.type = RT_PROCESSOR;
        read.status = resources.LoadSignalParam(part.sourceKey, RowKey(part, false), file, channel);
        if (!ResultFailed(read.status))
            read.status = resources.LoadSignalParam(part.sourceKey, RowKey(part, true), file, window);
        // A processor whose rows could not be read is left as it is and the next one is tried; the
        // failed entry still shows in the final status.
        if (ResultFailed(read.status))
            continue;
        // The longer of the two lists sets the entry count: with 3 channel and 5 window entries on
        // a 2 by 2 window, ParamFileKeys gets 5 and limits it to 4.
        PROC_PARAM_MAP map = ParamFileKeys(*w, part.processorId, std::max(channel.size(), window.size()));
        if (!channel.empty()) {
            ::OpStatTree &set = results.emplace_back();
            set.action = L"SetDeviceChannelParam";
            set.oid = part.processorId;
            set.type = RT_PROCESSOR;
            set.status = processors.SetSignalProperty(part.processorId, map, channel, set);
        }
        // Channel parameters go to any processor on the road, window parameters only to those that
        // belong to the wall. An empty list causes no call in either case.
        if (!window.empty() && wallProcessors.count(part.processorId)) {
            ::OpStatTree &set = results.emplace_back();
            set.action = L"SetWndParam";
            set.oid = part.processorId;
            set.type = RT_PROCESSOR;
            uint32_t style = kNoStyleValue;
            set.status = processors.SetWndProperty(part.processorId, static_cast<uint32_t>(w->deviceWndId), &style,
                                                   w->type, map, window, set, false);
        }
    }
    processors.EndBatch(0, 1);
    return ChildrenStatus(results);
}

} // namespace qsv
