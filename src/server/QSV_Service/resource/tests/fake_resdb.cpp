// A small in-memory resource-database plug-in for the resource manager's
// tests. It exports the functions of the real plug-in's interface; compile
// definitions make variants: FAKE_ID (the database id), FAKE_INTER (the
// "INTERTVK." database with the inter-system window functions), FAKE_NO_INIT (lacks
// DllInitResDB), FAKE_NO_WRITE (lacks the write functions). A record named
// "fail" fails its write and leaves no row, an add of a taken id is refused
// (as the real database refuses it); a group "G.BAD" fails the
// deletion of its signals; the custom-data key "bad" fails.
#include "fake_resdb.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Database/ResDBTypes.h>

#include <platform/export.h>

#include <list>
#include <memory>

#ifdef FAKE_INTER
#define FAKE_ID L"INTERTVK."
#endif
#ifndef FAKE_ID
#define FAKE_ID L""
#endif

namespace {

using List = std::list<TVK_RESOURCE_PTR>;
using Result = uint64_t;
constexpr Result kOk = 0x0004000100000000ull;
constexpr Result kFail = 0x0004000100000077ull;
constexpr Result kOidTaken = 0x0004000100001003ull; // the real database's "id not unique"

FakeState &State()
{
    static FakeState s;
    return s;
}

struct Batch {
    std::map<std::wstring, FakeEntry> put;
    std::vector<std::wstring> erase;
};

void Event(const std::string &e) { State().events.push_back(e); }
std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

// Applies a change now (no batch) or at the end of the batch.
[[maybe_unused]] void Put(void *h, const std::wstring &id, FakeEntry entry)
{
    if (h)
        static_cast<Batch *>(h)->put[id] = std::move(entry);
    else
        State().rows[id] = std::move(entry);
}

[[maybe_unused]] void Erase(void *h, const std::wstring &id)
{
    if (h)
        static_cast<Batch *>(h)->erase.push_back(id);
    else
        State().rows.erase(id);
}

} // namespace

PLEXA_EXTERN_C FakeState *FakeResDB_State() { return &State(); }

#ifndef FAKE_NO_INIT
PLEXA_EXTERN_C Result DllInitResDB(const char *)
{
    std::lock_guard l(State().lock);
    State().leaf[L"G.SIGNAL"] = RT_SIGNAL;
    State().leaf[L"G.MODE"] = RT_MODE;
    State().leaf[L"G.SERVER"] = RT_3RDRESOURCESERVER;
    State().leaf[L"G.BAD"] = RT_SIGNAL;
    return kOk;
}
#endif

PLEXA_EXTERN_C Result DllUnInitResDB() { return kOk; }
PLEXA_EXTERN_C const wchar_t *DllGetResDBID() { return FAKE_ID; }

PLEXA_EXTERN_C void *DllResBeginBatch()
{
    std::function<void()> before;
    {
        std::lock_guard l(State().lock);
        before = State().beforeBatch;
    }
    if (before)
        before();
    std::lock_guard l(State().lock);
    Event("begin");
    ++State().openBatches;
    return new Batch;
}

PLEXA_EXTERN_C void DllResDBEndBatch(void *h)
{
    std::unique_ptr<Batch> b(static_cast<Batch *>(h));
    std::lock_guard l(State().lock);
    for (auto &id : b->erase)
        State().rows.erase(id);
    for (auto &[id, e] : b->put)
        State().rows[id] = e;
    --State().openBatches;
    Event("end");
}

PLEXA_EXTERN_C int DllGetLeafResType(void *, const std::wstring *group)
{
    std::lock_guard l(State().lock);
    auto it = State().leaf.find(group ? *group : L"");
    return it == State().leaf.end() ? 0 : it->second;
}

PLEXA_EXTERN_C Result DllEnumResource(void *, const void *, int type, bool, List *out)
{
    std::lock_guard l(State().lock);
    for (auto &[id, e] : State().rows)
        if (e.record->type == type)
            out->push_back(e.record);
    return State().enumAnswer != 0 ? State().enumAnswer : kOk;
}

// Records the page asked for ("batch:<type>:<anchor>:<backward>:<count>") and
// appends the database's rows of the type, at most `count` of them.
PLEXA_EXTERN_C Result DllEnumResourceByBatch(void *, const void *, int type, const std::wstring *anchor, bool backward,
                                             int count, bool, List *out)
{
    std::lock_guard l(State().lock);
    Event("batch:" + std::to_string(type) + ":" + Narrow(anchor ? *anchor : L"") + ":" + (backward ? "1" : "0") + ":" +
          std::to_string(count));
    int n = 0;
    for (auto &[id, e] : State().rows)
        if (e.record->type == type && n++ < count)
            out->push_back(e.record);
    return State().enumAnswer != 0 ? State().enumAnswer : kOk;
}

PLEXA_EXTERN_C Result DllEnumDetailResource(void *, int type, int, List *out)
{
    return DllEnumResource(nullptr, nullptr, type, true, out);
}

PLEXA_EXTERN_C Result DllEnumResourceByGroup(void *, const void *, const std::wstring *group, bool, int *leaf,
                                             List *records, List *)
{
    std::lock_guard l(State().lock);
    auto it = State().leaf.find(*group);
    *leaf = it == State().leaf.end() ? 0 : it->second;
    for (auto &[id, e] : State().rows)
        if (e.group == *group)
            records->push_back(e.record);
    return State().enumAnswer != 0 ? State().enumAnswer : kOk;
}

static Result Query(List *templates, List *out, bool byName)
{
    std::lock_guard l(State().lock);
    for (auto it = templates->begin(); it != templates->end();) {
        if (!byName)
            ++State().queriedById[(*it)->oid];
        TVK_RESOURCE_PTR hit;
        for (auto &[id, e] : State().rows)
            if (byName ? e.record->name == (*it)->name : id == (*it)->oid)
                hit = e.record;
        if (hit) {
            out->push_back(hit);
            it = templates->erase(it);
        } else {
            ++it;
        }
    }
    return kOk;
}

PLEXA_EXTERN_C Result DllQueryResourceByID(void *, const void *, int, bool, List *t, List *out)
{
    return Query(t, out, false);
}

PLEXA_EXTERN_C Result DllQueryResourceByName(void *, const void *, int, bool, List *t, List *out)
{
    {
        std::lock_guard l(State().lock);
        if (State().queryByNameAnswer != 0)
            return State().queryByNameAnswer;
    }
    return Query(t, out, true);
}

#ifndef FAKE_NO_WRITE
PLEXA_EXTERN_C void DllAddResource(void *h, const std::wstring *, const std::wstring *group, TVK_RESOURCE_PTR *rec,
                                   Result *result)
{
    std::lock_guard l(State().lock);
    Event("add:" + Narrow((*rec)->oid) + (State().openBatches ? "" : " (no batch)"));
    if ((*rec)->name == L"fail") {
        *result = kFail;
        return;
    }
    // Like the real database: an id that is taken refuses the add, but a
    // wall's temporary-window record, which is replaced whole.
    const bool pending = h && static_cast<Batch *>(h)->put.count((*rec)->oid);
    if ((State().rows.count((*rec)->oid) || pending) && (*rec)->type != RT_TEMP_WINDOWS) {
        *result = kOidTaken;
        return;
    }
    Put(h, (*rec)->oid, {*rec, *group});
    *result = kOk;
}

PLEXA_EXTERN_C void DllUpdateResource(void *h, const std::wstring *, const std::wstring *group, TVK_RESOURCE_PTR *rec,
                                      Result *result)
{
    std::lock_guard l(State().lock);
    Event("add:" + Narrow((*rec)->oid) + (State().openBatches ? "" : " (no batch)"));
    if ((*rec)->name == L"fail") {
        *result = kFail;
        return;
    }
    Put(h, (*rec)->oid, {*rec, *group});
    *result = kOk;
}

PLEXA_EXTERN_C void DllModifyResource(void *h, TVK_RESOURCE_PTR *rec, Result *result, std::wstring *group)
{
    std::lock_guard l(State().lock);
    Event("modify:" + Narrow((*rec)->oid));
    auto it = State().rows.find((*rec)->oid);
    if ((*rec)->name == L"fail" || it == State().rows.end()) {
        *result = kFail;
        return;
    }
    *group = it->second.group;
    Put(h, (*rec)->oid, {*rec, it->second.group});
    *result = kOk;
}

PLEXA_EXTERN_C void DllDelResource(void *h, const std::wstring *, TVK_RESOURCE_PTR *rec, Result *result,
                                   std::wstring *group, List *)
{
    std::lock_guard l(State().lock);
    Event("delete:" + Narrow((*rec)->oid));
    auto it = State().rows.find((*rec)->oid);
    if (it == State().rows.end()) {
        *result = kFail;
        return;
    }
    if (group->empty())
        *group = it->second.group;
    Erase(h, (*rec)->oid);
    *result = kOk;
}

PLEXA_EXTERN_C void DllDelSignalOfGroup(void *h, const std::wstring *, TVK_RESOURCE_PTR *rec, Result *result,
                                        std::wstring *, List *)
{
    std::lock_guard l(State().lock);
    Event("delsignals:" + Narrow((*rec)->oid));
    if ((*rec)->oid == L"G.BAD") {
        *result = kFail;
        return;
    }
    for (auto &[id, e] : State().rows)
        if (e.group == (*rec)->oid && e.record->type == RT_SIGNAL)
            Erase(h, id);
    *result = kOk;
}

PLEXA_EXTERN_C void DllMoveResource(void *h, const std::wstring *group, TVK_RESOURCE_PTR *rec, Result *result,
                                    std::wstring *old)
{
    std::lock_guard l(State().lock);
    auto it = State().rows.find((*rec)->oid);
    if (it == State().rows.end()) {
        *result = kFail;
        return;
    }
    *old = it->second.group;
    Put(h, (*rec)->oid, {it->second.record, *group});
    *result = kOk;
}

PLEXA_EXTERN_C void DllUpdateMatrixScript(void *, const wchar_t *model, const wchar_t *script, Result *result)
{
    std::lock_guard l(State().lock);
    if (std::wstring(model) == L"bad") {
        *result = kFail;
        return;
    }
    State().custom[std::wstring(L"script:") + model] = script;
    *result = kOk;
}

PLEXA_EXTERN_C void DllUpdateCustomData(void *, const wchar_t *key, const wchar_t *value, Result *result)
{
    std::lock_guard l(State().lock);
    if (std::wstring(key) == L"bad") {
        *result = kFail;
        return;
    }
    State().custom[key] = value;
    *result = kOk;
}
#endif

PLEXA_EXTERN_C Result DllGetCustomData(void *, std::list<std::pair<std::wstring, std::wstring>> *pairs, bool)
{
    std::lock_guard l(State().lock);
    for (auto &p : *pairs)
        if (auto it = State().custom.find(p.first); it != State().custom.end())
            p.second = it->second;
    return kOk;
}

PLEXA_EXTERN_C int DllAddResDBServer(const TVK_RESOURCE_PTR *server)
{
    std::lock_guard l(State().lock);
    Event("server-add:" + Narrow((*server)->oid));
    return 0;
}

PLEXA_EXTERN_C void DllDelResDBServer(const TVK_RESOURCE_PTR *server)
{
    std::lock_guard l(State().lock);
    Event("server-del:" + Narrow((*server)->oid));
}

#ifdef FAKE_INTER
#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceRecords/WindowRecords.h>

// Records its arguments and answers with codes a test can tell apart.
PLEXA_EXTERN_C Result DllEnumAllWindow(const std::wstring *wall, bool fullRoad,
                                       std::list<std::shared_ptr<TVK_WINDOW>> *windows, int desktopMode)
{
    std::lock_guard l(State().lock);
    Event("enumwnd:" + Narrow(*wall) + ":" + std::to_string(fullRoad) + ":" + std::to_string(desktopMode));
    auto w = std::make_shared<TVK_WINDOW>();
    w->caption = L"remote of " + *wall;
    windows->push_back(w);
    return 0x0004000100000005ull;
}

// True when both resources are this database's and of one type.
PLEXA_EXTERN_C bool DllIsBelongTo(const std::wstring *id, const int *type, const std::wstring *id2, const int *type2)
{
    return id->rfind(L"INTERTVK.", 0) == 0 && id2->rfind(L"INTERTVK.", 0) == 0 && *type == *type2;
}

// The group refresh and the property text: recorded, the text rewritten.
PLEXA_EXTERN_C void DllRefreshGroupResource(int type, const std::wstring *group)
{
    std::lock_guard l(State().lock);
    Event("refresh:" + std::to_string(type) + ":" + Narrow(*group));
}

PLEXA_EXTERN_C Result DllResProperty(void *, const std::wstring *oid, std::wstring *data)
{
    std::lock_guard l(State().lock);
    Event("property:" + Narrow(*oid) + ":" + Narrow(*data));
    *data = L"seen " + *data;
    return 0x0001000100000002ull;
}

// Windows on the other system's wall. Each answered window tells what
// arrived: its id is 0x7000 + 0x100 x (signal records sent) + its place in
// the request, and it fails with 0x3333 unless its first road node names a
// signal under the inter-system prefix. A wall id holding "fail" fails the
// call.
namespace {
std::shared_ptr<TVK_WINDOW> AnsweredWindow(uint32_t handle)
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = handle;
    return w;
}
} // namespace

PLEXA_EXTERN_C Result DllCreateMultiWndSTL(std::list<qsv::INTER_CREATE_REQUEST> *requests,
                                           qsv::INTER_WND_ANSWER_GROUPS *answers)
{
    std::lock_guard l(State().lock);
    for (const auto &r : *requests) {
        Event("createwnd:" + Narrow(r.wallId) + ":" + std::to_string(r.windows.size()) + ":" +
              std::to_string(r.resources.size()));
        if (r.wallId.find(L"fail") != std::wstring::npos)
            return kFail;
        auto &group = answers->emplace_back();
        // No joined system holds such a wall: the link answers an empty group.
        if (r.wallId.find(L"nowhere") != std::wstring::npos)
            continue;
        uint32_t n = 0;
        for (const auto &w : r.windows) {
            // No joined system holds an output named "silent": no answer.
            if (!w.spathroad.empty() && w.spathroad.front().dest.oid.find(L"silent") != std::wstring::npos)
                continue;
            qsv::INTER_WND_ANSWER a;
            const bool linked = !w.spathroad.empty() && w.spathroad.front().src.oid.rfind(L"INTERTVK.", 0) == 0;
            a.status = linked ? 0 : 0x3333;
            a.module = 0x10001;
            a.window = AnsweredWindow(0x7000 + 0x100 * static_cast<uint32_t>(r.resources.size()) + n++);
            group.push_back(std::move(a));
        }
    }
    return 0x0001000100000000ull;
}

PLEXA_EXTERN_C Result DllReplacedMultiWndSTL(qsv::INTER_REPLACE_REQUEST *request,
                                             std::list<qsv::INTER_WND_ANSWER> *answers)
{
    std::lock_guard l(State().lock);
    Event("replacewnd:" + Narrow(request->wallId) + ":" + std::to_string(request->windows.size()));
    for (const auto &w : request->windows) {
        qsv::INTER_WND_ANSWER a;
        a.module = 0x10001;
        a.window = AnsweredWindow(static_cast<uint32_t>(w.handle));
        answers->push_back(std::move(a));
    }
    return 0x0001000100000000ull;
}

// Every id closes, with status 0x3001 for ids above 0xFFFF (no such window).
PLEXA_EXTERN_C Result DllCloseMultiWndSTLEx(const std::wstring *wall, const std::set<std::wstring> *groups,
                                            const std::set<std::wstring> *modes, const std::set<uint32_t> *ids,
                                            std::uint32_t desktopMode, std::map<uint32_t, qsv::INTER_WND_ANSWER> *answers)
{
    std::lock_guard l(State().lock);
    Event("closewnd:" + Narrow(*wall) + ":" + std::to_string(ids->size()) + ":" + std::to_string(groups->size()) +
          ":" + std::to_string(modes->size()) + ":" + std::to_string(desktopMode));
    for (uint32_t id : *ids) {
        qsv::INTER_WND_ANSWER a;
        a.status = id > 0xFFFF ? 0x3001 : 0;
        a.module = 0x10001;
        a.window = AnsweredWindow(id);
        (*answers)[id] = std::move(a);
    }
    return 0x0001000100000000ull;
}

// The echo of a signal of the other system: recorded in the item's log
// entry; an id holding "fail" fails with 0x3444. The echo answer (the
// master's own record) is left as it came.
PLEXA_EXTERN_C Result DllStartEcho(int type, const std::wstring *oid, OpStatTree *log, ECHO_INFO *)
{
    std::lock_guard l(State().lock);
    Event("startecho:" + std::to_string(type) + ":" + Narrow(*oid));
    const bool fail = oid->find(L"fail") != std::wstring::npos;
    log->action = L"StartEcho";
    log->oid = *oid;
    log->type = type;
    log->status = 0x0001000100000000ull | (fail ? 0x3444u : 0u);
    return log->status;
}

// Each mode part answers {windows of its mode, 0x10001}; the call fails
// with 1 when a wall id holds "fail".
PLEXA_EXTERN_C Result DllApplyMode(const qsv::INTER_MODE_MAP *applications, qsv::INTER_MODE_RESULTS *results,
                                   int flag)
{
    std::lock_guard l(State().lock);
    std::string parts;
    for (const auto &[wall, part] : *applications) {
        const size_t windows = part.mode ? part.mode->windows.window.size() : 0;
        parts += ":" + Narrow(wall) + "=" + std::to_string(windows) + "/" + std::to_string(part.resources.size());
        (*results)[wall] = 0x0001000100000000ull | windows;
    }
    Event("applymode:" + std::to_string(flag) + parts);
    for (const auto &[wall, part] : *applications)
        if (wall.find(L"fail") != std::wstring::npos)
            return 0x0001000100000001ull;
    return 0x0001000100000000ull;
}
#endif

// ---- parameter files (one row per channel key) ----

namespace {
std::wstring ParamRow(const std::wstring &file, const DEVICE_CHANNEL_KEY &k)
{
    return file + L"|" + k.deviceid + L"|" + std::to_wstring(k.channel) + L"|" + std::to_wstring(k.output) + L"|" +
           k.model;
}
} // namespace

PLEXA_EXTERN_C void DllUpdateSignalParam(void *, const wchar_t *file, const wchar_t *, const DEVICE_CHANNEL_KEY *key,
                                         const std::list<DEVICE_OPTION_VALUE> *params, Result *result)
{
    std::lock_guard l(State().lock);
    auto &row = State().params[ParamRow(file, *key)];
    row.clear();
    for (const auto &p : *params)
        row.emplace_back(p.oid, p.value);
    Event("param");
    *result = kOk;
}

PLEXA_EXTERN_C Result DllLoadSignalParam(void *, const wchar_t *, const DEVICE_CHANNEL_KEY *key, std::wstring *file,
                                         std::list<DEVICE_OPTION_VALUE> *params)
{
    std::lock_guard l(State().lock);
    auto it = State().params.find(ParamRow(*file, *key));
    if (it != State().params.end())
        for (const auto &[k, v] : it->second)
            params->push_back(DEVICE_OPTION_VALUE{k, v, {}, {}, {}, {}});
    return kOk;
}
