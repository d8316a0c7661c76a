// Resource handlers: the changes (add, add-or-replace, modify, delete,
// move); the enumerations and lookups are in resource_enum_handlers.cpp,
// the rights a change takes in resource_change_rights.cpp. Changes go
// through the resource manager, which runs each in one database batch and
// builds the change messages; the handler broadcasts them once and leaves
// one result per resource in the user-operation log record.
//
// Changes of user records need the administrator or the users right; the
// manager hands out user records without their password, and the results
// written to the log carry resource headers only.
#include "resource_change_rights.h"
#include "resource_group_handlers.h"

#include "codec_bridge.h"
#include "service_log.h"
#include "text_p.h"

#include <plexa_http/PercentEncode.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qsv::handlers {

namespace {

// The sessions of users whose records were deleted or changed follow the
// change (called only for changes that reach users: the stale check reads
// the stored password of every message session's account): the sessions of every account that is no longer stored close
// (whether the request named the account or a group above it), a changed
// password, priority, option or permission set closes them with the
// matching reason, so that no session keeps rights its account lost. The
// session `caller` (the one whose request changed the records) is kept when
// it changed only its own account's password: it holds the new one, and
// its answer must reach it.
void FollowUserChanges(const OPRESULT_LIST &results, bool deleted, std::uint64_t caller = 0)
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    if (deleted) {
        std::vector<std::wstring> gone;
        for (const auto &u : CTVKReqDispatcher::GetInstance().OnlineUsers())
            if (u && !u->oid.empty() && !mgr.FindResource(RT_USER, u->oid))
                gone.push_back(u->oid);
        if (!gone.empty())
            CTVKReqDispatcher::GetInstance().OnUsersDeleted(gone);
        CTVKReqDispatcher::GetInstance().CloseStaleMessageSessions();
        return;
    }
    std::vector<CTVKReqDispatcher::UserChange> changed;
    for (const auto &r : results) {
        if (!r || r->status != 0 || !r->record || r->record->type != RT_USER)
            continue;
        auto u = std::dynamic_pointer_cast<USER_RESOURCE>(
            CTVKResourceMgr::GetInstance().FindResource(RT_USER, r->record->oid));
        if (!u)
            continue;
        CTVKReqDispatcher::UserChange c;
        c.oid = u->oid;
        c.name = u->name;
        std::wstring hash;
        if (CTVKResourceMgr::GetInstance().GetUserPasswordHash(u->name, hash))
            c.passwordHash = ToUtf8(hash);
        c.priority = u->priority;
        c.walloption = u->walloption;
        c.signaloption = u->signaloption;
        c.modeoption = u->modeoption;
        c.planoption = u->planoption;
        c.mdeviceoption = u->mdeviceoption;
        c.permissions = u->permission;
        changed.push_back(std::move(c));
    }
    if (!changed.empty())
        CTVKReqDispatcher::GetInstance().OnUsersModified(changed, caller);
    CTVKReqDispatcher::GetInstance().CloseStaleMessageSessions();
}

void Finish(OpResultLog &log, ResponseSlot &response, TVKMSG_LIST &messages, TVKRESULT status)
{
    BroadcastMessages(messages);
    log.status = status;
    NewResponse<CRespon>(response, status);
}

// A wall's colour-temperature plan is stored under the wall's own id; when
// the first resource of a delete goes, its plan goes too. The plan's rows
// are not announced: no client lists plans as resources.
// A colour-temperature plan is stored under its wall's id: every wall the
// delete removed takes its plan with it, so no rows stay behind for a later
// wall of the same id. The first record's plan goes whatever its type.
void DeleteColourPlanOfResource(const std::wstring &userId, const TVK_RESOURCE_LIST &records)
{
    TVK_RESOURCE_LIST plans;
    std::set<std::wstring> seen;
    for (const auto &record : records) {
        const bool first = &record == &records.front();
        if (!record || record->oid.empty() || (!first && record->type != RT_WALL) || !seen.insert(record->oid).second)
            continue;
        auto plan = std::make_shared<LED_COLORTEMPERATUE_PLAN>();
        plan->type = RT_SENDBOXCOLORTEMPRATURE;
        plan->oid = record->oid;
        plans.push_back(std::move(plan));
    }
    if (plans.empty())
        return;
    OPRESULT_LIST scratch;
    TVKMSG_LIST dropped;
    CTVKResourceMgr::GetInstance().DeleteResource(userId, plans, scratch, dropped, {});
}

std::string PercentEncode(const std::wstring &text)
{
    return plexa::http::PercentEncode(ToUtf8(text));
}

std::wstring ExtraValue(const SIGNAL_RESOURCE &s, const wchar_t *key)
{
    auto it = s.extra.find(key);
    return it == s.extra.end() ? std::wstring() : it->second;
}

} // namespace

// The stream address of an IP camera from its extra values. Empty with
// status 0 when the camera's values are incomplete (nothing is pushed);
// an error when the address would not fit its 255 characters.
TVKRESULT BuildCameraStreamUrl(const SIGNAL_RESOURCE &s, std::string &url)
{
    url.clear();
    const std::wstring company = ExtraValue(s, L"company");
    std::wstring password = ExtraValue(s, L"passwd");
    if (password.empty())
        password = ExtraValue(s, L"password");
    const std::wstring user = ExtraValue(s, L"username"), host = ExtraValue(s, L"HostIp"),
                       port = ExtraValue(s, L"Port");
    const char *suffix = nullptr;
    if (company == L"20001")
        suffix = "/h264/ch1/sub/av_stream";
    else if (company == L"20002")
        suffix = "/cam/realmonitor?channel=1&subtype=1";
    else if (company == L"20003")
        suffix = "/media/video2";
    if (!company.empty() && (user.empty() || password.empty() || host.empty() || port.empty()))
        return MakeMasterResult(kStatusOk);
    std::string address;
    if (suffix)
        address = "rtsp://" + PercentEncode(user) + ":" + PercentEncode(password) + "@" + ToUtf8(host) + ":" +
                  ToUtf8(port) + suffix;
    else
        address = ToUtf8(ExtraValue(s, L"url"));
    if (address.size() > 255)
        return MakeMasterResult(kResInvalidRequest);
    url = std::move(address);
    return MakeMasterResult(kStatusOk);
}

namespace {

// Checks the stream address of every IP camera of the list before anything
// is stored: a camera whose address cannot be built leaves the list with a
// failed result of its own, so that it is neither saved nor answered as a
// failure after it was saved. The processors are told the address by the
// processor manager, which this build lacks.
bool DropBadCameraUrls(TVK_RESOURCE_LIST &records, OPRESULT_LIST &results)
{
    bool failed = false;
    for (auto it = records.begin(); it != records.end();) {
        auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(*it);
        std::string url;
        TVKRESULT status = MakeMasterResult(kStatusOk);
        if (s && s->output == kOutputIpVideo)
            status = BuildCameraStreamUrl(*s, url);
        if (!ResultFailed(status)) {
            ++it;
            continue;
        }
        auto res = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        res->SetCode(status);
        res->record = *it;
        results.push_back(std::move(res));
        failed = true;
        it = records.erase(it);
    }
    return failed;
}

} // namespace

// ---- changes ------------------------------------------------------------------------

namespace {

// Hands one processor input its camera's stream address (the driver's
// "SET_MORE"); the log shows the address with its credentials masked.
void SetInputUrl(const std::wstring &processorId, uint32_t channel, const std::string &url)
{
    ServiceLog(LogLevel::Info, "updateUrlToPro", "set url: " + ToUtf8(MaskTextSecrets(FromUtf8(url))));
    PROC_PARAM_MAP params{{L"--ipcParm", L""},
                          {L"channel", shared::DecimalText16(channel)},
                          {L"urlIndex", L"0"},
                          {L"url", FromUtf8(url)}};
    CProcessorMgr::GetInstance().SetMore(processorId, params);
}

// The stored record of a camera: requests carry masked credentials, the
// store the real ones.
std::shared_ptr<SIGNAL_RESOURCE> StoredCamera(const std::wstring &id)
{
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CTVKResourceMgr::GetInstance().GetResource(RT_SIGNAL, id));
    return s && s->output == kOutputIpVideo ? s : nullptr;
}

} // namespace

// Tells every processor input fed by one of the IP cameras of the list the
// camera's stream address, built here from the stored record with its
// credentials (a client never builds or sees it). A camera whose values are
// incomplete is passed over; the processors' answers are not looked at: the
// stored change stands whatever a processor says.
void UpdateUrlToProcessors(const TVK_RESOURCE_LIST &signals)
{
    TVK_RESOURCE_LIST processors;
    bool enumerated = false;
    for (const auto &r : signals) {
        auto s = r ? StoredCamera(r->oid) : nullptr;
        std::string url;
        if (!s || ResultFailed(BuildCameraStreamUrl(*s, url)) || url.empty())
            continue;
        if (!enumerated) {
            CTVKResourceMgr::GetInstance().EnumResource(nullptr, RT_PROCESSOR, processors, 1);
            enumerated = true;
        }
        for (const auto &p : processors) {
            auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(p);
            if (!proc)
                continue;
            for (const auto &port : proc->inport)
                for (const auto &h : port.headwater)
                    if (h.type == RT_SIGNAL && h.oid == s->oid)
                        SetInputUrl(proc->oid, port.logicno, url);
        }
    }
}

// The same when a processor's inputs are stored: each input a camera feeds
// gets the camera's address.
void UpdateProcessorInputUrls(const TVK_RESOURCE_LIST &processors)
{
    for (const auto &p : processors) {
        auto stored = p ? std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(
                              CTVKResourceMgr::GetInstance().GetResource(RT_PROCESSOR, p->oid))
                        : nullptr;
        if (!stored)
            continue;
        for (const auto &port : stored->inport)
            for (const auto &h : port.headwater) {
                std::string url;
                auto camera = h.type == RT_SIGNAL ? StoredCamera(h.oid) : nullptr;
                if (camera && !ResultFailed(BuildCameraStreamUrl(*camera, url)) && !url.empty())
                    SetInputUrl(stored->oid, port.logicno, url);
            }
    }
}

namespace {

// Reads the lists with their groups of an add or copy request and checks
// the rights they need; false when the request was answered.
bool OpenGroupLists(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog,
                    TYPED_LIST_WITH_GROUP_LIST &lists, bool *users = nullptr)
{
    const bool open = OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
        xml_read_tresource_group_list(record.parent(), "record", lists);
        for (auto &l : lists) {
            l.entries.splice(l.entries.end(), l.groups);
            Reach(reach, l.type, l.entries);
        }
        if (users)
            *users = reach.users;
    });
    // The lists hold all the change needs: the parse (as large as the
    // records, for a part of a published catalogue) goes before the writes
    // and the messages' copies take their own memory.
    ReleaseRequestDocument(call);
    return open;
}

// The group a list goes to: its own, else the root group of its type.
std::wstring GroupOrRoot(const TYPED_RESOURCE_LIST_WITH_GROUP &l)
{
    if (l.groupid.empty() && GetRootGroupID(l.type))
        return GetRootGroupID(l.type);
    return l.groupid;
}

} // namespace

namespace {

// Each record of the lists answers that it was not stored because another
// of its change was refused (a change refused before the database saw it).
void AnswerUndoneWithOthers(const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results)
{
    for (const auto &r : records) {
        auto undone = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        undone->SetCode(ResCode(kResUndoneWithOthers));
        undone->record = r;
        results.push_back(std::move(undone));
    }
}

} // namespace

// The walk of the add (addMode true: new records) and the copy into further
// groups (addMode false: the database stores a copy of each record in the
// group): every list in one write, whole or not at all as a modify's, the
// messages broadcast once after it. One result in all: that result answers;
// else 1 when any failed.
void AddResourcesToGroups(const RequestCall &call, TYPED_LIST_WITH_GROUP_LIST &lists, ResponseSlot &response,
                          UserLogSlot &userLog, bool addMode)
{
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists)
        if (addMode && l.type == RT_SIGNAL && DropBadCameraUrls(l.entries, log->record))
            failed = true;
    std::list<RECORDS_OF_GROUP> groups;
    for (auto &l : lists)
        if (!l.entries.empty())
            groups.push_back({GroupOrRoot(l), l.entries});
    if (failed) {
        for (const auto &g : groups)
            AnswerUndoneWithOthers(g.records, log->record);
    } else {
        if (!groups.empty() && ResultFailed(CTVKResourceMgr::GetInstance().AddResource(
                                   call.user->oid, groups, log->record, messages, addMode, true)))
            failed = true;
        for (auto &l : lists) {
            if (failed)
                break;
            if (l.type == RT_SIGNAL)
                UpdateUrlToProcessors(l.entries);
            if (l.type == RT_PROCESSOR)
                UpdateProcessorInputUrls(l.entries);
        }
    }
    // One resource: its own result; a success of the database's module is
    // answered as the master's success.
    TVKRESULT status = SomeFailed(failed);
    if (log->record.size() == 1 && log->record.front()->status != 0)
        status = log->record.front()->Code();
    Finish(*log, response, messages, status);
}

void UpdateResourcesInGroups(const RequestCall &call, TYPED_LIST_WITH_GROUP_LIST &lists, ResponseSlot &response,
                             UserLogSlot &userLog)
{
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists)
        if (ResultFailed(CTVKResourceMgr::GetInstance().UpdateResource(call.user->oid, GroupOrRoot(l), l.entries,
                                                                       log->record, messages)))
            failed = true;
    Finish(*log, response, messages, SomeFailed(failed));
}

void OnAddResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    if (OpenGroupLists(call, response, userLog, lists))
        AddResourcesToGroups(call, lists, response, userLog, true);
}

void OnCopyResourceToGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    if (OpenGroupLists(call, response, userLog, lists))
        AddResourcesToGroups(call, lists, response, userLog, false);
}

void OnUpdateResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    bool users = false;
    if (!OpenGroupLists(call, response, userLog, lists, &users))
        return;
    UpdateResourcesInGroups(call, lists, response, userLog);
    if (users)
        if (auto *log = dynamic_cast<OpResultLog *>(userLog.get()))
            FollowUserChanges(log->record, false, call.user->session);
}

// A modified signal is stored as its whole row, so one the change stored
// as anything but an IP camera reads back as no camera: UpdateUrlToProcessors
// would read its row only to pass it over.
TVK_RESOURCE_LIST CamerasToReread(const TVK_RESOURCE_LIST &signals, const OPRESULT_LIST &results, size_t first)
{
    return CamerasToReread(signals, results, first, results.size() < first ? 0 : results.size() - first);
}

TVK_RESOURCE_LIST CamerasToReread(const TVK_RESOURCE_LIST &signals, const OPRESULT_LIST &results, size_t first,
                                  size_t count)
{
    if (count != signals.size() || results.size() < first || results.size() - first < count)
        return signals;
    TVK_RESOURCE_LIST out;
    auto r = std::next(results.begin(), static_cast<std::ptrdiff_t>(first));
    for (const auto &s : signals) {
        const auto &result = *r++;
        const auto *stored = result && result->status == 0 && result->record == s
                                 ? dynamic_cast<const SIGNAL_RESOURCE *>(s.get())
                                 : nullptr;
        if (stored && stored->output != kOutputIpVideo && !IsLinkedId(stored->oid))
            continue;
        out.push_back(s);
    }
    return out;
}

namespace {

// A delete of ids that name no record changed nothing: it answers that they
// were not found (the others of the request undone with them), not that it
// succeeded. The last-state ids (the snapshot's last mode, in no database)
// answer that the master keeps them. Ids of another system are the store's
// own to decide. True when it answered.
bool AnswerAbsent(const TVK_RESOURCE_LIST &named, const TVK_RESOURCE_LIST &others, ResponseSlot &response,
                  UserLogSlot &userLog)
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    std::vector<std::uint32_t> refusals; // per record: its refusal, 0 for none
    refusals.reserve(named.size());
    bool any = false;
    for (const auto &r : named) {
        std::uint32_t refusal = 0;
        if (r && ToLowerAscii(r->oid).find(L"last-") != std::wstring::npos)
            refusal = kResLastStateKept;
        else if (r && !r->oid.empty() && !IsLinkedId(r->oid) && !mgr.GetResource(r->type, r->oid))
            refusal = kResNotFound;
        refusals.push_back(refusal);
        any = any || refusal != 0;
    }
    if (!any)
        return false;
    auto *log = NewUserLog<OpResultLog>(userLog);
    auto i = refusals.begin();
    for (const auto &r : named) {
        auto result = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        result->SetCode(ResCode(*i != 0 ? *i : kResUndoneWithOthers));
        ++i;
        result->record = r;
        log->record.push_back(std::move(result));
    }
    AnswerUndoneWithOthers(others, log->record);
    TVKMSG_LIST none;
    Finish(*log, response, none, SomeFailed(true));
    return true;
}

} // namespace

void OnModifyResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<TYPED_RESOURCE_LIST> lists;
    TVK_RESOURCE_LIST removed; // deleted in the same change ("remove" beside "record")
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            svc::Node n(record, 1);
            svc::xml_read_tresource_list_list(n, lists);
            reach.ownPasswordAllowed = true;
            for (auto &l : lists) {
                l.entries.splice(l.entries.end(), l.groups);
                Reach(reach, l.type, l.entries);
            }
            if (record.parent().child("remove")) {
                xml_read_resource_list(record.parent(), "remove", removed);
                Reach(reach, 0, removed);
            }
            // An own password change still reaches the account's other
            // sessions as every password change does.
            users = reach.users;
            for (const auto &l : lists)
                users = users || l.type == RT_USER;
        }))
        return;
    if (!removed.empty()) {
        TVK_RESOURCE_LIST changed;
        for (const auto &l : lists)
            changed.insert(changed.end(), l.entries.begin(), l.entries.end());
        if (AnswerAbsent(removed, changed, response, userLog))
            return;
    }
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists) {
        if (l.type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), l.entries, true);
        if (l.type == RT_SIGNAL && DropBadCameraUrls(l.entries, log->record))
            failed = true;
    }
    // What one request changes is stored whole or not at all: a record that
    // fails (a name another record holds, a camera without an address)
    // leaves every row of the request as it was, and the answer names it
    // among the others, which answer that they were undone with it. Every
    // list goes in one write, except the outside resource servers, which
    // live in the main database whatever their ids say.
    TVK_RESOURCE_LIST together;
    std::vector<const TYPED_RESOURCE_LIST *> alone;
    for (const auto &l : lists) {
        if (l.type == RT_3RDRESOURCESERVER)
            alone.push_back(&l);
        else
            together.insert(together.end(), l.entries.begin(), l.entries.end());
    }
    auto &mgr = CTVKResourceMgr::GetInstance();
    const size_t resultsBefore = log->record.size();
    if (failed) {
        for (const auto &l : lists)
            AnswerUndoneWithOthers(l.entries, log->record);
    } else {
        if (!removed.empty()) {
            if (ResultFailed(mgr.ModifyAndDeleteResource(call.user->oid, together, removed, log->record, messages)))
                failed = true;
        } else if (!together.empty() &&
                   ResultFailed(mgr.ModifyResource(0, together, log->record, messages, true, true))) {
            failed = true;
        }
        for (const auto *l : alone)
            if (!l->entries.empty() &&
                ResultFailed(mgr.ModifyResource(l->type, l->entries, log->record, messages, true, true)))
                failed = true;
        // The results line up with the records, list by list, when there
        // is one for each; else every signal is read again.
        const bool linedUp = log->record.size() == resultsBefore + together.size() + [&] {
            size_t n = 0;
            for (const auto *l : alone)
                n += l->entries.size();
            return n;
        }();
        size_t offset = resultsBefore;
        for (const auto &l : lists) {
            if (l.type == RT_3RDRESOURCESERVER)
                continue;
            if (l.type == RT_SIGNAL)
                UpdateUrlToProcessors(CamerasToReread(l.entries, log->record, offset, linedUp ? l.entries.size() : 0));
            if (l.type == RT_PROCESSOR && !failed)
                UpdateProcessorInputUrls(l.entries);
            offset += l.entries.size();
        }
    }
    Finish(*log, response, messages, SomeFailed(failed));
    if (users)
        FollowUserChanges(log->record, false, call.user->session);
    // Accounts removed beside the change go as a delete's do: their sessions
    // close.
    if (users && !removed.empty())
        FollowUserChanges(log->record, true);
    if (!failed && !removed.empty())
        DeleteColourPlanOfResource(call.user->oid, removed);
}

namespace {

// A record a request names by id only takes the stored record's name, read
// before the change (a delete removes it), so that the user-log row of the
// change names what it changed.
void NameFromStore(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records)
        if (r && r->name.empty() && !r->oid.empty())
            if (TVK_RESOURCE_PTR stored = CTVKResourceMgr::GetInstance().GetResource(r->type, r->oid))
                r->name = stored->name;
}

// The records of delete items, in their order.
TVK_RESOURCE_LIST Records(const std::list<RESOURCE_WITH_GROUP> &items)
{
    TVK_RESOURCE_LIST out;
    for (const auto &i : items)
        out.push_back(i.record);
    return out;
}

} // namespace

void OnDeleteResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST records;
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            xml_read_resource_list(record.parent(), "record", records);
            Reach(reach, 0, records);
            users = reach.users;
        }))
        return;
    if (AnswerAbsent(records, {}, response, userLog))
        return;
    auto &mgr = CTVKResourceMgr::GetInstance();
    NameFromStore(records);
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    // Whole or not at all, as a modify.
    TVKRESULT status = mgr.DeleteResource(call.user->oid, records, log->record, messages, {}, true);
    Finish(*log, response, messages, status);
    if (users)
        FollowUserChanges(log->record, true);
    if (ResultFailed(status))
        return;
    // The temporary windows kept under a deleted resource's id go with it.
    for (const auto &r : records) {
        if (!r)
            continue;
        auto temp = std::make_shared<MODE_RESOURCE>();
        temp->type = RT_TEMP_WINDOWS;
        temp->wallid = r->oid;
        size_t dot = r->oid.find(L'.');
        temp->oid = L"RT_TEMP_WINDOWS" + (dot == std::wstring::npos ? std::wstring() : r->oid.substr(dot));
        OPRESULT_LIST scratch;
        TVKMSG_LIST dropped;
        mgr.AddResource(call.user->oid, L"RT_TEMP_WINDOWS.ROOT.ID", {temp}, scratch, dropped, true);
    }
    DeleteColourPlanOfResource(call.user->oid, records);
}

void OnDeleteResourceByGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<RESOURCE_GROUP_ITEM> items;
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            xml_read_group_resources_list(record.parent(), "record", items);
            for (const auto &i : items)
                Reach(reach, 0, i.resources);
            users = reach.users;
        }))
        return;
    // Every entry's records in one write, whole or not at all.
    std::list<RESOURCE_WITH_GROUP> all;
    for (auto &i : items) {
        if (i.groupid.empty() && !i.resources.empty() && i.resources.front() &&
            GetRootGroupID(i.resources.front()->type))
            i.groupid = GetRootGroupID(i.resources.front()->type);
        NameFromStore(i.resources);
        for (const auto &r : i.resources)
            all.push_back({r, i.groupid});
    }
    if (AnswerAbsent(Records(all), {}, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    const bool failed = ResultFailed(
        CTVKResourceMgr::GetInstance().DeleteResourceFromGroups(call.user->oid, all, log->record, messages, true));
    Finish(*log, response, messages, SomeFailed(failed));
    if (users)
        FollowUserChanges(log->record, true);
}

void OnDeleteResourcePairs(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<RESOURCE_WITH_GROUP> items;
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            std::list<svc::RESOURCE_TEXT_PAIR> pairs;
            svc::Node n(record, 1);
            svc::xml_read_resource_pair_list(n, pairs);
            TVK_RESOURCE_LIST named;
            for (auto &p : pairs) {
                named.push_back(p.first);
                items.push_back({p.first, p.second});
            }
            Reach(reach, 0, named);
            users = reach.users;
        }))
        return;
    if (AnswerAbsent(Records(items), {}, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    TVKRESULT status =
        CTVKResourceMgr::GetInstance().DeleteResourceWithGroup(call.user->oid, items, log->record, messages, true);
    Finish(*log, response, messages, SomeFailed(ResultFailed(status)));
    if (users)
        FollowUserChanges(log->record, true);
}

void OnMoveResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<GROUP_OID_ITEM> items;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            xml_read_group_oid_list(record.parent(), "record", items);
            for (const auto &i : items)
                Reach(reach, 0, i.oids);
        }))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    // Every entry's records in one write, whole or not at all.
    std::list<RECORDS_OF_GROUP> lists;
    for (const auto &i : items) {
        NameFromStore(i.oids);
        lists.push_back({i.groupid, i.oids});
    }
    const bool failed = ResultFailed(
        CTVKResourceMgr::GetInstance().MoveResource(call.user->oid, lists, log->record, messages, true));
    Finish(*log, response, messages, SomeFailed(failed));
}

} // namespace qsv::handlers
