// The window, mode, scene, session, air-screen and KVM-interface exports:
// each is one call of the shared exchange with a writer of the "record"
// element and, where the export reads answers, a reader of the reply's one
// (the writers and readers are the codec's, WindowCodec.cpp).
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "ResourceExchange_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <algorithm>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

template <class T>
std::uint64_t WallOpExchange(std::uint32_t code, std::uint32_t timeoutMs, std::wstring &end,
                             const std::function<void(XNode item)> &writeOne, std::list<WALL_WND_OPRESULT<T>> &answers)
{
    return Exchange(
        Spec(code, timeoutMs, &end), [&](Node &root) { writeOne(Record(root).append_child("item")); },
        [&](Node &root) {
            ReadItems(ReplyRecord(root), answers,
                      [](XNode item, WALL_WND_OPRESULT<T> &r) { xml_read_wall_opresult(item, r); });
        });
}

// The first wall answer's status, its window results into results.
std::uint64_t FirstWallAnswer(std::uint64_t r, std::list<WALL_WND_OPRESULT<WndOpResult>> &answers,
                              std::list<WndOpResult> &results)
{
    if (!CarriesRecords(r) || answers.empty())
        return r;
    results = std::move(answers.front().open);
    return answers.front().status;
}

// Move, replace and polling: one wall entry out, the first wall answer back.
template <class P>
std::uint64_t FirstWallRequest(std::uint32_t code, const std::wstring &wallId, const std::list<P> &windows,
                               void (*write)(pugi::xml_node, const std::wstring &, const std::list<P> &),
                               std::list<WndOpResult> &results, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WND_OPRESULT<WndOpResult>> answers;
        const std::uint64_t r = WallOpExchange<WndOpResult>(
            code, timeoutMs, end, [&](XNode item) { write(item, wallId, windows); }, answers);
        return FirstWallAnswer(r, answers, results);
    });
}

std::uint64_t Close(const CLOSE_WND_PARAM &p, std::map<std::uint32_t, std::uint64_t> *out, std::wstring &end,
                    unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WND_OPRESULT<WndOpResult>> answers;
        std::uint64_t r = WallOpExchange<WndOpResult>(
            0x3003, timeoutMs, end, [&](XNode item) { xml_write_close_wnd_param(item, p); }, answers);
        if (!CarriesRecords(r) || answers.empty())
            return r;
        if (out)
            for (const auto &w : answers.front().open)
                (*out)[w.handle] = w.status;
        return answers.front().status;
    });
}

CLOSE_WND_PARAM CloseOf(const std::wstring &wallId, std::int32_t desktopMode)
{
    CLOSE_WND_PARAM p;
    p.oid = wallId;
    p.WallDesktopmode = static_cast<std::uint32_t>(desktopMode);
    return p;
}

template <class W>
std::uint64_t Enumerate(const std::list<EnumWndParam> &walls, std::list<WALL_WINDOW_LIST<W>> &answers,
                        unsigned timeoutMs, std::wstring *end = nullptr)
{
    return Exchange(
        Spec(0x3005, timeoutMs, end),
        [&](Node &root) {
            XNode rec = Record(root);
            for (const auto &w : walls)
                xml_write_enum_wnd_param(rec.append_child("item"), w);
        },
        [&](Node &root) {
            ReadItems(ReplyRecord(root), answers,
                      [](XNode item, WALL_WINDOW_LIST<W> &a) { xml_read_wall_window_list(item, a); });
        });
}

template <class W>
std::uint64_t EnumOne(const std::wstring &wallId, std::int32_t desktopMode, bool full, std::list<W> &out,
                      unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WINDOW_LIST<W>> answers;
        const std::uint64_t r = Enumerate<W>({EnumWndParam{wallId, full, desktopMode, true}}, answers, timeoutMs);
        if (!CarriesRecords(r))
            return r;
        auto it = std::find_if(answers.begin(), answers.end(), [&](const auto &a) { return a.oid == wallId; });
        if (it != answers.end())
            out.swap(it->window);
        return r;
    });
}

std::uint64_t EnumMany(const std::list<EnumWndParam> &walls, WALL_WINDOW_MAP &out, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WINDOW_LIST<TVK_WINDOW_PTR>> answers;
        const std::uint64_t r = Enumerate<TVK_WINDOW_PTR>(walls, answers, timeoutMs);
        if (!CarriesRecords(r))
            return r;
        for (auto &a : answers)
            out[a.oid] = std::move(a.window);
        return r;
    });
}

std::list<EnumWndParam> WallsOf(const std::list<std::wstring> &ids, std::int32_t desktopMode, bool full)
{
    std::list<EnumWndParam> walls;
    for (const auto &id : ids)
        walls.push_back(EnumWndParam{id, full, desktopMode, true});
    return walls;
}
std::list<EnumWndParam> WallsOf(const std::list<std::pair<std::wstring, std::int32_t>> &ids, bool full)
{
    std::list<EnumWndParam> walls;
    for (const auto &[id, mode] : ids)
        walls.push_back(EnumWndParam{id, full, mode, true});
    return walls;
}

// Mode requests: the first mode result's status when there is one.
std::uint64_t ModeExchange(std::uint32_t code, std::wstring &end, unsigned timeoutMs, int *requestId,
                           const std::function<void(XNode record)> &write)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<MODE_APPLY_RESULT> results;
        const std::uint64_t r = Exchange(
            Spec(code, timeoutMs, &end, requestId), [&](Node &root) { write(Record(root)); },
            [&](Node &root) { ReadItems(ReplyRecord(root), results, xml_read_mode_apply_result); });
        if (CarriesRecords(r) && !results.empty())
            return results.front().status;
        return r;
    });
}

std::uint64_t ModeOption(std::uint32_t code, const std::wstring &targetId, const std::wstring &value, std::wstring &end,
                         unsigned timeoutMs, int *requestId)
{
    DEVICE_OPTION_VALUE option;
    option.oid = targetId;
    option.value = value;
    return ModeExchange(code, end, timeoutMs, requestId,
                        [&](XNode rec) { WriteOptionItem(rec.append_child("item"), option); });
}

// Requests that read only status and end.
std::uint64_t StatusOnly(std::uint32_t code, std::uint32_t timeoutMs, std::wstring &end,
                         const std::function<void(XNode record)> &write)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] { return Exchange(Spec(code, timeoutMs, &end), [&](Node &root) { write(Record(root)); }, {}); });
}

// The master takes at most kMaxChangeRecords records in one scene change (as
// in any change) and a body of at most kMaxPlainBodyBytes: a longer list
// goes in parts within both (SendHeadersInParts).
std::uint64_t SceneResources(std::uint32_t code, const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                             std::wstring &end, unsigned timeoutMs)
{
    const auto write = [&](XNode rec, HeaderIt from, HeaderIt to) {
        XNode item = rec.append_child("item");
        AttrText(item, "oid", sceneId);
        XNode list = Child(item, "resource");
        for (auto it = from; it != to; ++it)
            if (*it)
                xml_write_resource_base(list.append_child("item"), *it);
    };
    const auto send = [&](HeaderIt from, HeaderIt to, std::size_t count) {
        const std::uint64_t wait = std::uint64_t(timeoutMs) * count;
        const std::uint32_t limited = wait >= 0xFFFFFFFFull ? 0xFFFFFFFEu : std::uint32_t(wait);
        return StatusOnly(code, limited, end, [&](XNode rec) { write(rec, from, to); });
    };
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        return SendHeadersInParts(
            resources, kMaxChangeRecords, kMaxPlainBodyBytes,
            [&](Node &root, HeaderIt from, HeaderIt to) { write(Record(root), from, to); }, send);
    });
}

// The device and its type as the session records carry them.
void WriteDeviceHead(XNode rec, const std::wstring &deviceId, TVK_RES_TYPE type)
{
    AttrText(rec, "devId", deviceId);
    AttrType(Child(rec, "type"), type);
}

} // namespace

namespace plexa::protocol::api {

std::uint64_t QueryWallWindows(const std::wstring &wallId, unsigned timeoutMs, std::list<TVK_WINDOW> &windows,
                               std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WINDOW_LIST<TVK_WINDOW>> answers;
        const std::uint64_t r = Enumerate<TVK_WINDOW>({EnumWndParam{wallId, true, 0, false}}, answers, timeoutMs, &end);
        if (!CarriesRecords(r))
            return r;
        auto it = std::find_if(answers.begin(), answers.end(), [&](const auto &a) { return a.oid == wallId; });
        if (it != answers.end())
            windows = std::move(it->window);
        return r;
    });
}

} // namespace plexa::protocol::api

// --- Windows -------------------------------------------------------------------------------

std::uint64_t CreateMultiWndSTL(const std::list<CREATE_WALL_WND_PARAM> &walls,
                                std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &out, std::wstring &end,
                                unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> answers;
        const std::uint64_t r = Exchange(
            Spec(0x3001, timeoutMs, &end),
            [&](Node &root) {
                XNode rec = Record(root);
                for (const auto &w : walls)
                    xml_write_create_wall_wnd_param(rec.append_child("item"), w);
            },
            [&](Node &root) {
                ReadItems(ReplyRecord(root), answers,
                          [](XNode item, WALL_WND_OPRESULT<WndOpresultIndex> &a) { xml_read_wall_opresult(item, a); });
            });
        if (CarriesRecords(r))
            out = std::move(answers);
        return r;
    });
}

std::uint64_t MoveMultiWndSTL(const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &windows,
                              std::list<WndOpResult> &results, std::wstring &end, unsigned timeoutMs)
{
    return FirstWallRequest(0x3002, wallId, windows, &xml_write_move_wnd_entry, results, end, timeoutMs);
}

namespace {
std::uint64_t MoveOne(const std::wstring &wallId, const MOVE_WND_PARAM &one, std::wstring &end, unsigned timeoutMs)
{
    std::list<WndOpResult> results;
    const std::uint64_t r = MoveMultiWndSTL(wallId, {one}, results, end, timeoutMs);
    return results.empty() ? r : results.front().status;
}
} // namespace

std::uint64_t MoveWndSTL(const std::wstring &wallId, std::int32_t handle, const TVK_RECT *rect, std::wstring &end,
                         unsigned timeoutMs)
{
    MOVE_WND_PARAM one;
    one.handle = handle;
    if (rect)
        one.rect = *rect;
    return MoveOne(wallId, one, end, timeoutMs);
}

std::uint64_t MoveWndByGroupIdSTL(const std::wstring &wallId, const std::wstring &groupId, const TVK_RECT *rect,
                                  std::wstring &end, unsigned timeoutMs)
{
    MOVE_WND_PARAM one;
    one.groupid = groupId;
    if (rect)
        one.rect = *rect;
    return MoveOne(wallId, one, end, timeoutMs);
}

std::uint64_t ReplacedMultiWndSTL(const std::wstring &wallId, const std::list<REPLACED_WND_PARAM> &windows,
                                  std::list<WndOpResult> &results, std::wstring &end, unsigned timeoutMs)
{
    return FirstWallRequest(0x3010, wallId, windows, &xml_write_replaced_wnd_entry, results, end, timeoutMs);
}

std::uint64_t ReplacedWndSTL(const std::wstring &wallId, std::int32_t handle, const std::wstring &signalId,
                             std::wstring &end, unsigned timeoutMs, bool flag)
{
    REPLACED_WND_PARAM one;
    one.handle = handle;
    one.flag = flag;
    // The signal is the road's source: the master finds a replaced window's
    // new road from the sources of its nodes ("src" or routing entries); a
    // node's "dest" is the device input a road ends at.
    WND_SPATH_NODE road;
    road.src.oid = signalId;
    road.src.type = RT_SIGNAL;
    one.spathroad.push_back(road);
    std::list<WndOpResult> results;
    const std::uint64_t r = ReplacedMultiWndSTL(wallId, {one}, results, end, timeoutMs);
    return results.empty() ? r : results.front().status;
}

std::uint64_t CloseMultiWndSTL(const std::wstring &wallId, const std::set<std::uint32_t> &handles,
                               std::int32_t desktopMode, std::map<std::uint32_t, std::uint64_t> &out, std::wstring &end,
                               unsigned timeoutMs, bool force, const std::wstring *subWindowType)
{
    CLOSE_WND_PARAM p = CloseOf(wallId, desktopMode);
    p.window = handles;
    p.force = force;
    if (subWindowType)
        p.subWindowType = *subWindowType;
    return Close(p, &out, end, timeoutMs);
}

std::uint64_t CloseMultiWndSTLEx(const std::wstring &wallId, const std::set<std::wstring> &groupIds,
                                 const std::set<std::wstring> &modeIds, const std::set<std::uint32_t> &handles,
                                 std::int32_t desktopMode, std::map<std::uint32_t, std::uint64_t> &out,
                                 std::wstring &end, unsigned timeoutMs)
{
    CLOSE_WND_PARAM p = CloseOf(wallId, desktopMode);
    p.window = handles;
    p.group = groupIds;
    p.mode = modeIds;
    return Close(p, &out, end, timeoutMs);
}

std::uint64_t CloseAllWndSTL(const std::wstring &wallId, std::int32_t desktopMode, std::wstring &end,
                             unsigned timeoutMs)
{
    const std::uint64_t r = Close(CloseOf(wallId, desktopMode), nullptr, end, timeoutMs);
    // A close naming nothing clears only what the wall's processors show
    // beyond the wall's own windows, and its wall answers success with no
    // window result: the windows it leaves are asked for, and any left on
    // the wall make the answer a failure. Without a wait (time-out 0) there
    // was no answer to judge.
    if (ResultStatus(r) != 0 || timeoutMs == 0)
        return r;
    std::list<TVK_WINDOW_PTR> left;
    const std::uint64_t asked = QuickEnumWallWndSTLEx(wallId, desktopMode, left, timeoutMs);
    if (!CarriesRecords(asked))
        return asked;
    return left.empty() ? r : kWindowsLeftOpen;
}

std::uint64_t CloseModeSTL(const std::wstring &wallId, const std::set<std::wstring> &modeIds, std::wstring &end,
                           unsigned timeoutMs)
{
    CLOSE_WND_PARAM p = CloseOf(wallId, 2);
    p.mode = modeIds;
    return Close(p, nullptr, end, timeoutMs);
}

std::uint64_t CloseMultiWndBySignalIdSTL(const std::wstring &wallId, const std::set<std::wstring> *signalIds,
                                         std::int32_t desktopMode, std::wstring &end, unsigned timeoutMs)
{
    CLOSE_WND_PARAM p = CloseOf(wallId, desktopMode);
    if (signalIds)
        p.signal = *signalIds;
    return Close(p, nullptr, end, timeoutMs);
}

std::uint64_t CloseMultiWndByGroupIdSTL(const std::wstring &wallId, const std::set<std::wstring> &groupIds,
                                        std::int32_t desktopMode, std::wstring &end, unsigned timeoutMs)
{
    CLOSE_WND_PARAM p = CloseOf(wallId, desktopMode);
    p.group = groupIds;
    return Close(p, nullptr, end, timeoutMs);
}

std::uint64_t CloseMultiWndByGroupIdPrefixSTL(const std::wstring &wallId, const std::set<std::wstring> &prefixes,
                                              std::int32_t desktopMode, std::wstring &end, unsigned timeoutMs)
{
    CLOSE_WND_PARAM p = CloseOf(wallId, desktopMode);
    p.group = prefixes;
    p.closeWndByGroupPrefix = true;
    return Close(p, nullptr, end, timeoutMs);
}

std::uint64_t SetMultiWndPollingSTL(const std::wstring &wallId, const std::list<SET_WND_POLLING_PARAM> &windows,
                                    std::list<WndOpResult> &results, std::wstring &end, unsigned timeoutMs)
{
    return FirstWallRequest(0x3082, wallId, windows, &xml_write_wnd_polling_entry, results, end, timeoutMs);
}

std::uint64_t SetWndStyle(const std::wstring &wallId, const std::list<WND_STYLE_PARAM> &styles, unsigned timeoutMs,
                          std::wstring &end)
{
    return StatusOnly(0x3004, timeoutMs, end,
                      [&](XNode rec) { xml_write_wnd_style_entry(rec.append_child("item"), wallId, styles); });
}

std::uint64_t GetWndSPathRoadSTL(const std::wstring &wallId, std::uint32_t handle, std::list<WND_SPATH_NODE> &roads,
                                 unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<WALL_WINDOW_SPATHROAD> answers;
        const std::uint64_t r = Exchange(
            Spec(0x3006, timeoutMs, &end),
            [&](Node &root) { xml_write_spathroad_query(Record(root).append_child("item"), wallId, {handle}); },
            [&](Node &root) { ReadItems(ReplyRecord(root), answers, xml_read_wall_window_spathroad); });
        if (!CarriesRecords(r))
            return r;
        auto wall = std::find_if(answers.begin(), answers.end(), [&](const auto &a) { return a.oid == wallId; });
        if (wall == answers.end())
            return r;
        auto w =
            std::find_if(wall->window.begin(), wall->window.end(), [&](const auto &x) { return x.handle == handle; });
        if (w != wall->window.end())
            roads.swap(w->spathroad);
        return wall->status;
    });
}

std::uint64_t EnumWallWndSTL(const std::wstring &wallId, std::list<TVK_WINDOW> &out, std::int32_t desktopMode,
                             unsigned timeoutMs)
{
    return EnumOne(wallId, desktopMode, true, out, timeoutMs);
}
std::uint64_t QuickEnumWallWndSTL(const std::wstring &wallId, std::list<TVK_WINDOW> &out, std::int32_t desktopMode,
                                  unsigned timeoutMs)
{
    return EnumOne(wallId, desktopMode, false, out, timeoutMs);
}
std::uint64_t EnumWallWndSTLEx(const std::wstring &wallId, std::int32_t desktopMode, std::list<TVK_WINDOW_PTR> &out,
                               unsigned timeoutMs)
{
    return EnumOne(wallId, desktopMode, true, out, timeoutMs);
}
std::uint64_t QuickEnumWallWndSTLEx(const std::wstring &wallId, std::int32_t desktopMode,
                                    std::list<TVK_WINDOW_PTR> &out, unsigned timeoutMs)
{
    return EnumOne(wallId, desktopMode, false, out, timeoutMs);
}
std::uint64_t EnumMultiWallWndSTL(const std::list<std::wstring> &wallIds, std::int32_t desktopMode,
                                  WALL_WINDOW_MAP &out, unsigned timeoutMs)
{
    return EnumMany(WallsOf(wallIds, desktopMode, true), out, timeoutMs);
}
std::uint64_t QuickEnumMultiWallWndSTL(const std::list<std::wstring> &wallIds, std::int32_t desktopMode,
                                       WALL_WINDOW_MAP &out, unsigned timeoutMs)
{
    return EnumMany(WallsOf(wallIds, desktopMode, false), out, timeoutMs);
}
std::uint64_t EnumMultiWallWndSTLEx(const std::list<std::pair<std::wstring, std::int32_t>> &walls, WALL_WINDOW_MAP &out,
                                    unsigned timeoutMs)
{
    return EnumMany(WallsOf(walls, true), out, timeoutMs);
}
std::uint64_t QuickEnumMultiWallWndSTLEx(const std::list<std::pair<std::wstring, std::int32_t>> &walls,
                                         WALL_WINDOW_MAP &out, unsigned timeoutMs)
{
    return EnumMany(WallsOf(walls, false), out, timeoutMs);
}

// --- Modes ---------------------------------------------------------------------------------

std::uint64_t ApplyModeSTL(const std::wstring &modeId, std::wstring &end, unsigned timeoutMs, int *requestId)
{
    return ModeExchange(0x3009, end, timeoutMs, requestId, [&](XNode rec) {
        rec.append_child("item").append_child(pugi::node_pcdata).set_value(U8(modeId).c_str());
    });
}

std::uint64_t ApplyModeSTLEx(const std::list<std::shared_ptr<MODE_RESOURCE>> &modes, std::wstring &end,
                             unsigned timeoutMs, int *requestId)
{
    return ModeExchange(0x3013, end, timeoutMs, requestId, [&](XNode rec) {
        for (const auto &m : modes)
            if (m)
                xml_write_resource_record(rec.append_child("item"), true, RT_MODE, *m);
    });
}

std::uint64_t ApplyModeWithGroupIdSTL(const std::list<std::pair<std::wstring, std::wstring>> &pairs, std::wstring &end,
                                      unsigned timeoutMs, int *requestId)
{
    return ModeExchange(0x3017, end, timeoutMs, requestId, [&](XNode rec) {
        for (const auto &[first, second] : pairs) {
            XNode item = rec.append_child("item");
            WriteText(item, "first", first);
            WriteText(item, "second", second);
        }
    });
}

std::uint64_t ApplyModeSTL2_Ex(const std::list<APPLY_MODE2_PARAM> &params, std::wstring &end, unsigned timeoutMs,
                               int *requestId)
{
    return ModeExchange(0x3022, end, timeoutMs, requestId, [&](XNode rec) {
        for (const auto &p : params)
            xml_write_apply_mode2_param(rec.append_child("item"), p);
    });
}

std::uint64_t ApplyModeSTL2_1(const std::wstring &modeId, const std::wstring &newWallId, const std::wstring &groupId,
                              const std::wstring &wallId, const std::wstring &enableOsd, std::wstring &end,
                              unsigned timeoutMs, int *requestId)
{
    APPLY_MODE2_PARAM p;
    p.modeid = modeId;
    p.type = RT_MODE;
    p.wallid = wallId;
    p.newWallid = newWallId;
    p.groupid = groupId;
    p.enableOsd = enableOsd;
    return ApplyModeSTL2_Ex({p}, end, timeoutMs, requestId);
}

std::uint64_t ApplyModeSTL2(const std::wstring &modeId, const std::wstring &newWallId, const std::wstring &groupId,
                            const std::wstring &wallId, std::wstring &end, unsigned timeoutMs, int *requestId)
{
    return ApplyModeSTL2_1(modeId, newWallId, groupId, wallId, L"auto", end, timeoutMs, requestId);
}

std::uint64_t ModePreviewStart(const std::wstring &targetId, std::wstring &end, unsigned timeoutMs, int *requestId)
{
    return ModeExchange(0x3023, end, timeoutMs, requestId, [&](XNode rec) {
        rec.append_child("item").append_child(pugi::node_pcdata).set_value(U8(targetId).c_str());
    });
}

std::uint64_t ModePreviewStart2(const std::wstring &targetId, const std::list<std::wstring> &ids, std::wstring &end,
                                unsigned timeoutMs, int *requestId)
{
    std::wstring joined;
    for (const auto &id : ids)
        joined += id + L",";
    return ModeOption(0x3029, targetId, joined, end, timeoutMs, requestId);
}

std::uint64_t ModePreviewApply(const std::wstring &targetId, bool apply, std::wstring &end, unsigned timeoutMs,
                               int *requestId)
{
    return ModeOption(0x3024, targetId, apply ? L"1" : L"0", end, timeoutMs, requestId);
}

std::uint64_t ModePreviewApply2(const std::wstring &targetId, bool apply, std::wstring &end, unsigned timeoutMs,
                                int *requestId)
{
    return ModeOption(0x3028, targetId, apply ? L"1" : L"0", end, timeoutMs, requestId);
}

// --- Scenes, air screens, sessions, KVM interfaces ------------------------------------------

std::uint64_t EnterSceneSTL(const std::wstring &sceneId, std::wstring &end, unsigned timeoutMs)
{
    return StatusOnly(0x1019, timeoutMs, end, [&](XNode rec) { AttrText(rec.append_child("item"), "oid", sceneId); });
}

std::uint64_t AddResource2SceneSTL(const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                   unsigned timeoutMsPerResource)
{
    return SceneResources(0x2019, sceneId, resources, end, timeoutMsPerResource);
}

std::uint64_t RemoveResourceFromSceneSTL(const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                                         std::wstring &end, unsigned timeoutMsPerResource)
{
    return SceneResources(0x2020, sceneId, resources, end, timeoutMsPerResource);
}

std::uint64_t ChangeAirScreenMode(const std::wstring &sceneId, const std::wstring &mode, const std::wstring &wallId,
                                  const std::wstring &name, const TVK_RECT *rect, std::wstring &end, unsigned timeoutMs)
{
    NERK_AIR_SCREEN_MODE m;
    m.sceneId = sceneId;
    m.mode = mode;
    m.wallid = wallId;
    m.name = name;
    if (rect)
        m.wndrect = *rect;
    return StatusOnly(0x2021, timeoutMs, end, [&](XNode rec) {
        XNode item = rec.append_child("item");
        WriteText(item, "sceneId", m.sceneId);
        WriteText(item, "mode", m.mode);
        WriteText(item, "wallid", m.wallid);
        WriteText(item, "name", m.name);
        client_codec::xml_write_rect(Child(item, "wndrect"), m.wndrect);
    });
}

std::uint64_t CreateSession(const std::wstring &deviceId, TVK_RES_TYPE type, const std::uint16_t *remoteNum,
                            const std::wstring &sessionId, const std::wstring &audioSignalId, std::wstring &end,
                            unsigned timeoutMs)
{
    const std::uint16_t count = remoteNum ? *remoteNum : 0;
    return StatusOnly(0xD001, timeoutMs, end, [&](XNode rec) {
        WriteDeviceHead(rec, deviceId, type);
        AttrUnsigned(rec, "remoteNum", count);
        AttrText(rec, "sessionID", sessionId);
        AttrText(rec, "audioSignalID", audioSignalId);
    });
}

std::uint64_t DestroySession(const std::wstring &deviceId, TVK_RES_TYPE type, const std::wstring &sessionId,
                             const std::wstring &remoteSignalId, std::wstring &end, unsigned timeoutMs)
{
    return StatusOnly(0xD002, timeoutMs, end, [&](XNode rec) {
        WriteDeviceHead(rec, deviceId, type);
        AttrText(rec, "sessionID", sessionId);
        AttrText(rec, "remoteSigOID", remoteSignalId);
    });
}

std::uint64_t SetVideoID(const std::wstring &deviceId, TVK_RES_TYPE type, const std::wstring &sessionId,
                         std::list<std::pair<std::wstring, std::wstring>> pairs, std::wstring &end, unsigned timeoutMs)
{
    return StatusOnly(0xD003, timeoutMs, end, [&](XNode rec) {
        WriteDeviceHead(rec, deviceId, type);
        AttrText(rec, "sessionID", sessionId);
        AttrUnsigned(rec, "remoteNum", static_cast<std::uint16_t>(pairs.size()));
        XNode params = Child(rec, "params");
        for (const auto &[remote, absolute] : pairs) {
            XNode item = params.append_child("item");
            AttrText(item, "remoteSigOID", remote);
            AttrText(item, "tvkSigOID", absolute);
        }
    });
}

std::uint64_t RefreshKvmCenterCtrlInterfaceSTL(const std::wstring &deviceId, const std::int32_t *type,
                                               std::wstring &end, unsigned timeoutMs)
{
    const std::int32_t t = type ? *type : RT_NERK;
    return StatusOnly(0xB009, timeoutMs, end, [&](XNode rec) {
        AttrText(rec, "deviceid", deviceId);
        AttrType(rec, t);
    });
}
