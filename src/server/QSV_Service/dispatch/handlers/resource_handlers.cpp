// Resource handlers: enumeration by group, page and type, lookups, and the
// changes (add, add-or-replace, modify, delete, move). Changes go through the
// resource manager, which runs each in one database batch and builds the
// change messages; the handler broadcasts them once and leaves one result
// per resource in the user-operation log record.
//
// Changes of user records need the administrator or the users right; the
// manager hands out user records without their password, and the results
// written to the log carry resource headers only.
#include "handlers.h"

#include "codec_bridge.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>

#include <cstdio>
#include <typeinfo>
#include <iostream>

namespace qsv::handlers {

using OpResultLog = TUSERLOG<OPRESULT_LIST>;
using EnumFailLog = TUSERLOG<std::list<std::unique_ptr<::RESOURCE_OPRESULT>>>;
using GroupListAnswer = CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST_WITH_GROUP>>>;
using ListAnswer = CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>>;

namespace {

constexpr std::int32_t kOutputIpVideo = 3;

bool HasDefaultMark(const TVK_RESOURCE_PTR &r) { return r && r->oid.find(L"TVK_DEFAULT") != std::wstring::npos; }

// The "record" element of the request, or a null node.
pugi::xml_node RecordOf(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.element().child("record");
}

// The "record" of a change request; a request without one is answered as
// invalid here, so the handler only returns.
pugi::xml_node RequireRecord(const RequestCall &call, svc::Node &root, ResponseSlot &response, UserLogSlot &userLog)
{
    pugi::xml_node record = RecordOf(call, root);
    if (!record)
        AnswerStatus(response, &userLog, MakeMasterResult(kResInvalidRequest), L"no record in the request");
    return record;
}

void AddEnumFailure(EnumFailLog &log, TVKRESULT status, const std::wstring &id, int type)
{
    auto f = std::make_unique<::RESOURCE_OPRESULT>();
    f->status = status;
    f->resource.oid = id;
    f->resource.type = type;
    log.record.push_back(std::move(f));
}

// The HTTP video platform's resources are not reachable from this build: its
// groups answer an empty list.
TVKRESULT VideoPlatformResources(const std::wstring &, TVK_RESOURCE_LIST &, bool) { return MakeMasterResult(kStatusOk); }

bool TouchesUsers(int type, const TVK_RESOURCE_LIST &records)
{
    if (type == RT_USER)
        return true;
    for (const auto &r : records)
        if (r && r->type == RT_USER)
            return true;
    return false;
}

// Refuses a change of user records by a requester who may not administer
// users; true when the request was answered.
bool RefuseUserChange(const RequestCall &call, bool touchesUsers, ResponseSlot &response, UserLogSlot &userLog)
{
    if (!touchesUsers || MayAdminister(call.user.get(), RIGHT_ADMIN_USERS))
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to change users");
    return true;
}

// The sessions of users whose records were deleted or changed follow the
// change: a deleted user's sessions close, a changed password, priority or
// option closes them with the matching reason.
void FollowUserChanges(const OPRESULT_LIST &results, bool deleted)
{
    std::vector<std::wstring> gone;
    std::vector<CTVKReqDispatcher::UserChange> changed;
    for (const auto &r : results) {
        if (!r || r->status != 0 || !r->record || r->record->type != RT_USER)
            continue;
        if (deleted) {
            gone.push_back(r->record->oid);
            continue;
        }
        auto u = std::dynamic_pointer_cast<USER_RESOURCE>(
            CTVKResourceMgr::GetInstance().FindResource(RT_USER, r->record->oid));
        if (!u)
            continue;
        CTVKReqDispatcher::UserChange c;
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
        changed.push_back(std::move(c));
    }
    if (!gone.empty())
        CTVKReqDispatcher::GetInstance().OnUsersDeleted(gone);
    if (!changed.empty())
        CTVKReqDispatcher::GetInstance().OnUsersModified(changed);
}

TVKRESULT SomeFailed(bool failed) { return MakeMasterResult(failed ? 1 : kStatusOk); }

void Finish(OpResultLog &log, ResponseSlot &response, TVKMSG_LIST &messages, TVKRESULT status)
{
    BroadcastMessages(messages);
    log.status = status;
    NewResponse<CRespon>(response, status);
}

std::string PercentEncode(const std::wstring &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : ToUtf8(text)) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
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

// Checks the stream address of every IP camera of the list; a camera whose
// address cannot be built gets a failed result of its own. The processors
// are told the address by the processor manager, which this build lacks.
bool CheckCameraUrls(const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results)
{
    bool failed = false;
    for (const auto &r : records) {
        auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
        if (!s || s->output != kOutputIpVideo)
            continue;
        std::string url;
        TVKRESULT status = BuildCameraStreamUrl(*s, url);
        if (ResultFailed(status)) {
            auto res = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
            res->SetCode(status);
            res->record = r;
            results.push_back(std::move(res));
            failed = true;
        }
    }
    return failed;
}

} // namespace

namespace {

const SPATH_HEADWATER *FirstUpstream(const SPATH_INPUT_DYNAMIC &port)
{
    return port.headwater.empty() ? nullptr : &port.headwater.front();
}

} // namespace

// Whether each signal of the list can be shown as a preview: an IP camera
// when some processor input takes it directly, any other signal when some
// processor input takes the matrix input the signal is wired to. Records
// the manager handed out are shared: a signal is copied before it is marked
// unless `ownRecords` says the list is the caller's own.
void MarkSignalPreview(const INNER_ONLINE_USER_RESOURCE *requester, TVK_RESOURCE_LIST &signals, bool ownRecords)
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    TVK_RESOURCE_LIST matrices, processors;
    mgr.EnumResource(requester, RT_MATRIX, matrices, 1);
    mgr.EnumResource(requester, RT_PROCESSOR, processors, 1);
    auto processorInputs = [&](auto &&match) {
        for (const auto &p : processors)
            if (auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(p))
                for (const auto &port : proc->inport)
                    if (const SPATH_HEADWATER *h = FirstUpstream(port); h && match(*h))
                        return true;
        return false;
    };
    for (auto &entry : signals) {
        auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(entry);
        if (!signal)
            continue;
        bool preview = false;
        if (signal->output == kOutputIpVideo) {
            preview = processorInputs(
                [&](const SPATH_HEADWATER &h) { return h.type == RT_SIGNAL && h.oid == signal->oid; });
        } else {
            int input = 0;
            for (const auto &m : matrices) {
                auto matrix = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(m);
                if (!matrix)
                    continue;
                for (size_t i = 0; i < matrix->inport.size(); ++i) {
                    const SPATH_HEADWATER *h = FirstUpstream(matrix->inport[i]);
                    if (h && h->oid == signal->oid) {
                        input = static_cast<int>(i) + 1;
                        break;
                    }
                }
            }
            if (input > 0)
                preview = processorInputs([&](const SPATH_HEADWATER &h) { return h.channel == input; });
        }
        if (signal->bPreview == preview)
            continue;
        if (!ownRecords) {
            if (auto full = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(entry); full && typeid(*full) == typeid(SIGNAL_RESOURCE))
                signal = std::make_shared<SIGNAL_RESOURCE>(*full);
            else if (typeid(*signal) == typeid(BASE_SIGNAL_RESOURCE))
                signal = std::make_shared<BASE_SIGNAL_RESOURCE>(*signal);
            else
                continue;
            entry = signal;
        }
        signal->bPreview = preview;
    }
}

// ---- enumeration ---------------------------------------------------------------

void OnEnumResourceByGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_GROUP> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_group_list(n, requests);
    }
    auto *log = NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<GroupListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        auto list = std::make_unique<TYPED_RESOURCE_LIST_WITH_GROUP>();
        std::wstring group = e.groupid;
        if (group.empty()) {
            const wchar_t *rootId = GetRootGroupID(e.type);
            group = rootId ? rootId : L"";
        }
        list->groupid = group;
        TVKRESULT status;
        if (group.find(L"VORLA") != std::wstring::npos && group.find(L"####") != std::wstring::npos) {
            std::wstring rest = group.substr(0, group.size() >= 4 ? group.size() - 4 : 0);
            std::wstring key = rest;
            bool department = false;
            if (rest.find(L"ROOT") == std::wstring::npos) {
                size_t last = rest.find_last_of(L"VORLA");
                key = last == std::wstring::npos || last + 2 > rest.size() ? std::wstring() : rest.substr(last + 2);
                department = true;
            }
            status = VideoPlatformResources(key, list->entries, department);
            list->type = e.type;
        } else {
            int type = e.type;
            status = mgr.EnumResourceByGroup(call.user.get(), group, list->entries, type, list->groups, e.detail);
            list->type = type;
        }
        if (ResultFailed(status)) {
            AddEnumFailure(*log, status, group, RT_GROUP);
            continue;
        }
        if (group == L"RT_MODE.ROOT.ID" || group == L"RT_SIGNAL.ROOT.ID")
            list->groups.remove_if([](const TVK_RESOURCE_PTR &g) { return g && g->type == RT_GROUP && HasDefaultMark(g); });
        if (list->type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), list->entries, false);
        list->detail = e.detail;
        r->record.push_back(std::move(list));
    }
    log->status = r->status = SomeFailed(!log->record.empty());
}

void OnEnumAllResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_TYPE> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_type_list(n, requests);
    }
    auto *log = NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<ListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = e.type;
        TVKRESULT status = mgr.EnumResource(call.user.get(), e.type, list->entries, e.detail ? 1 : 0);
        if (ResultFailed(status)) {
            AddEnumFailure(*log, status, {}, e.type);
            continue;
        }
        // The shared mode record has no pad form yet: a pad gets the modes
        // with their window sets.
        list->groups.remove_if(HasDefaultMark);
        list->entries.remove_if(HasDefaultMark);
        if (e.type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), list->entries, false);
        list->detail = e.detail;
        r->record.push_back(std::move(list));
    }
    log->status = r->status = SomeFailed(!log->record.empty());
}

void OnEnumResourceByBatch(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_BATCH> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_batch_list(n, requests);
    }
    NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<ListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        if (e.type == 0)
            continue;
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = e.type;
        list->detail = e.detail;
        // A page in name order after (or, with `lower`, before) the name
        // `begin`, as the clients page through a type.
        mgr.EnumResourceByBatch(call.user.get(), e.type, e.begin, e.lower, e.count, e.detail, e.InterSignal,
                                list->entries);
        r->record.push_back(std::move(list));
    }
}

void OnQueryResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST templates;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root))
        xml_read_resource_list(record.parent(), "record", templates);
    std::map<int, TVK_RESOURCE_LIST> byType;
    for (const auto &t : templates)
        if (t)
            byType[t->type].push_back(t);
    auto *log = NewUserLog<OpResultLog>(userLog);
    auto *r = NewResponse<ListAnswer>(response);
    bool failed = false;
    for (auto &[type, list] : byType) {
        auto out = std::make_unique<TYPED_RESOURCE_LIST>();
        out->type = type;
        out->detail = true;
        if (ResultFailed(CTVKResourceMgr::GetInstance().QueryResources(call.user.get(), type, list, log->record,
                                                                       out->entries, 1)))
            failed = true;
        r->record.push_back(std::move(out));
    }
    log->status = r->status = SomeFailed(failed);
}

// ---- changes ------------------------------------------------------------------------

void OnAddResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    xml_read_tresource_group_list(record.parent(), "record", lists);
    bool users = false;
    for (auto &l : lists) {
        l.entries.splice(l.entries.end(), l.groups);
        users = users || TouchesUsers(l.type, l.entries);
    }
    if (RefuseUserChange(call, users, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists) {
        std::wstring group = l.groupid;
        if (group.empty() && GetRootGroupID(l.type))
            group = GetRootGroupID(l.type);
        if (ResultFailed(CTVKResourceMgr::GetInstance().AddResource(call.user->oid, group, l.entries, log->record,
                                                                    messages, true)))
            failed = true;
        if (l.type == RT_SIGNAL && CheckCameraUrls(l.entries, log->record))
            failed = true;
    }
    // One resource: its own result; a success of the database's module is
    // answered as the master's success.
    TVKRESULT status = SomeFailed(failed);
    if (log->record.size() == 1 && log->record.front()->status != 0)
        status = log->record.front()->Code();
    Finish(*log, response, messages, status);
}

void OnUpdateResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    xml_read_tresource_group_list(record.parent(), "record", lists);
    bool users = false;
    for (auto &l : lists) {
        l.entries.splice(l.entries.end(), l.groups);
        users = users || TouchesUsers(l.type, l.entries);
    }
    if (RefuseUserChange(call, users, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists) {
        std::wstring group = l.groupid;
        if (group.empty() && GetRootGroupID(l.type))
            group = GetRootGroupID(l.type);
        if (ResultFailed(CTVKResourceMgr::GetInstance().UpdateResource(call.user->oid, group, l.entries, log->record,
                                                                       messages)))
            failed = true;
    }
    Finish(*log, response, messages, SomeFailed(failed));
    if (users)
        FollowUserChanges(log->record, false);
}

void OnModifyResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<TYPED_RESOURCE_LIST> lists;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    svc::Node n(record, 1);
    svc::xml_read_tresource_list_list(n, lists);
    bool users = false;
    for (auto &l : lists) {
        l.entries.splice(l.entries.end(), l.groups);
        users = users || TouchesUsers(l.type, l.entries);
    }
    if (RefuseUserChange(call, users, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists) {
        if (l.type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), l.entries, true);
        if (ResultFailed(CTVKResourceMgr::GetInstance().ModifyResource(l.type, l.entries, log->record, messages, true)))
            failed = true;
        if (l.type == RT_SIGNAL && CheckCameraUrls(l.entries, log->record))
            failed = true;
    }
    Finish(*log, response, messages, SomeFailed(failed));
    if (users)
        FollowUserChanges(log->record, false);
}

void OnDeleteResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST records;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    xml_read_resource_list(record.parent(), "record", records);
    if (RefuseUserChange(call, TouchesUsers(0, records), response, userLog))
        return;
    auto &mgr = CTVKResourceMgr::GetInstance();
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    TVKRESULT status = mgr.DeleteResource(call.user->oid, records, log->record, messages, {});
    Finish(*log, response, messages, status);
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
}

void OnDeleteResourceByGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<RESOURCE_GROUP_ITEM> items;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    xml_read_group_resources_list(record.parent(), "record", items);
    bool users = false;
    for (const auto &i : items)
        users = users || TouchesUsers(0, i.resources);
    if (RefuseUserChange(call, users, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &i : items) {
        if (i.groupid.empty() && !i.resources.empty() && i.resources.front() && GetRootGroupID(i.resources.front()->type))
            i.groupid = GetRootGroupID(i.resources.front()->type);
        if (ResultFailed(CTVKResourceMgr::GetInstance().DeleteResource(call.user->oid, i.resources, log->record,
                                                                       messages, i.groupid)))
            failed = true;
    }
    Finish(*log, response, messages, SomeFailed(failed));
}

void OnDeleteResourcePairs(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::RESOURCE_TEXT_PAIR> pairs;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    svc::Node n(record, 1);
    svc::xml_read_resource_pair_list(n, pairs);
    std::list<RESOURCE_WITH_GROUP> items;
    bool users = false;
    for (auto &p : pairs) {
        users = users || (p.first && p.first->type == RT_USER);
        items.push_back({p.first, p.second});
    }
    if (RefuseUserChange(call, users, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    TVKRESULT status =
        CTVKResourceMgr::GetInstance().DeleteResourceWithGroup(call.user->oid, items, log->record, messages);
    Finish(*log, response, messages, SomeFailed(ResultFailed(status)));
}

void OnMoveResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<GROUP_OID_ITEM> items;
    svc::Node root;
    pugi::xml_node record = RequireRecord(call, root, response, userLog);
    if (!record)
        return;
    xml_read_group_oid_list(record.parent(), "record", items);
    bool users = false;
    for (const auto &i : items)
        users = users || TouchesUsers(0, i.oids);
    if (RefuseUserChange(call, users, response, userLog))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (const auto &i : items)
        if (ResultFailed(
                CTVKResourceMgr::GetInstance().MoveResource(call.user->oid, i.groupid, i.oids, log->record, messages)))
            failed = true;
    Finish(*log, response, messages, SomeFailed(failed));
}

} // namespace qsv::handlers
