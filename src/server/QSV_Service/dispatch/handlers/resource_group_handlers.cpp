// The resource-tree handlers beyond enumeration (see resource_group_handlers.h):
// name search, group refresh, copies, scenes, adjustable window parameters
// and the resource property text. The add/copy/update walks themselves are
// in resource_handlers.cpp beside the other change handlers.
#include "resource_group_handlers.h"

#include "codec_bridge.h"
#include "multi_wall.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResMatchMode.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>

#include <map>
#include <set>
#include <shared_mutex>

namespace qsv::handlers {

namespace {

using CopyLog = TUSERLOG<std::list<std::unique_ptr<::RESOURCE_OPRESULT>>>;
using SearchAnswer = CmdResultDetail<std::list<std::unique_ptr<svc::SEARCH_RESULT_LIST>>>;

// The "record" element of the request as a codec node (null when the body
// does not parse or holds none).
svc::Node RecordNode(const RequestCall &call)
{
    svc::Node root;
    if (!LoadRequest(call, root))
        return {};
    return svc::Node(root.element().child("record"), 1);
}

// The account option that limits what a search of the type finds.
int SearchOption(const INNER_ONLINE_USER_RESOURCE *user, int type)
{
    if (!user)
        return 0;
    switch (type) {
    case RT_SIGNAL: return user->signaloption;
    case RT_MODE: return user->modeoption;
    case RT_PLAN: return user->planoption;
    case RT_MDEVICE: return user->mdeviceoption;
    default: return 0;
    }
}

std::shared_ptr<CResMatchMode> &MatchModeOption()
{
    static std::shared_ptr<CResMatchMode> option;
    return option;
}
std::mutex g_matchModeLock;

} // namespace

// ---- "Resource-Match-Mode" ------------------------------------------------------

void RegisterResMatchMode()
{
    std::lock_guard lock(g_matchModeLock);
    auto &option = MatchModeOption();
    if (!option)
        option = std::make_shared<CResMatchMode>();
    // Registered again at every start: the option manager may have been
    // emptied by a stop.
    CSysOptMgr::GetInstance().AddSysOpt(option);
}

int CurrentMatchMode()
{
    std::lock_guard lock(g_matchModeLock);
    const auto &option = MatchModeOption();
    // Before the start registered it: the option's default, a match at the
    // beginning of the name.
    return option ? option->GetMatchMode() : MatchModeFromText(L"begin-match");
}

// ---- search ---------------------------------------------------------------------

void OnSearchResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::SEARCH_CONDITION> items;
    if (svc::Node record = RecordNode(call))
        svc::xml_read_search_list(record, items);
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    // One search per type: a later item of a type sets its flags, every
    // non-empty name of every item of the type is searched.
    struct PerType {
        bool like = false;
        bool detail = false;
        std::list<std::wstring> names;
    };
    std::map<int, PerType> byType;
    for (auto &item : items) {
        PerType &t = byType[item.type];
        t.like = item.like;
        t.detail = item.detail;
        for (auto &name : item.list)
            if (!name.empty())
                t.names.push_back(std::move(name));
    }
    auto *r = NewResponse<SearchAnswer>(response);
    NewUserLog<INNER_USERLOG>(userLog);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (auto &[type, t] : byType) {
        auto list = std::make_unique<svc::SEARCH_RESULT_LIST>();
        list->type = type;
        list->detail = t.detail;
        SEARCH_RESOURCE_LIST hits;
        const int mode = t.like ? CurrentMatchMode() : 1;
        mgr.SearchResourceByName(call.user.get(), SearchOption(call.user.get(), type), type, mode, t.names, hits,
                                 t.detail);
        for (const auto &h : hits) {
            // The built-in records (modes and groups of "TVK_DEFAULT") are
            // the master's own and never offered to a client.
            if (!h || !h->resource || h->resource->oid.find(L"TVK_DEFAULT") != std::wstring::npos)
                continue;
            auto entry = std::make_shared<svc::SEARCH_RESOURCE>();
            entry->detail = h->detail;
            entry->group = h->group;
            entry->resource = h->resource;
            list->entries.push_back(std::move(entry));
        }
        r->record.push_back(std::move(list));
    }
}

// ---- group refresh ----------------------------------------------------------------

void OnRefreshGroupRights(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // Counted before any item is read: a list longer than one request may
    // name is refused whole, nothing refreshed.
    svc::Node record = RecordNode(call);
    if (RefuseTooManyItems(record ? CountItems(record.element(), kMaxRequestItems) : 0, response, userLog))
        return;
    std::list<svc::GROUP_QUERY> items;
    if (record)
        svc::xml_read_group_query_list(record, items);
    for (const auto &item : items)
        CTVKResourceMgr::GetInstance().RefreshGroupResource(item.type, item.groupid);
    NewResponse<CmdResultDetail<std::list<svc::GET_USER_RIGHT_RSP>>>(response);
}

// ---- copies ---------------------------------------------------------------------------

void OnQueryResourceCopy(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    svc::Node root;
    if (LoadRequest(call, root))
        xml_read_tresource_group_list(root.element(), "record", lists);
    if (RefuseTooManyItems(lists.size(), response, userLog))
        return;
    NewUserLog<CopyLog>(userLog);
    auto *r = NewResponse<CmdResultDetail<std::list<svc::PARAM_CONTENT>>>(response);
    CallerView view(call.user.get());
    for (auto &l : lists) {
        std::wstring group = l.groupid;
        if (group.empty() && GetRootGroupID(l.type))
            group = GetRootGroupID(l.type);
        // Only what the caller may see: a hidden record has no copies to it.
        l.entries.splice(l.entries.end(), l.groups);
        l.entries.remove_if([&](const TVK_RESOURCE_PTR &e) { return !e || !view.Sees(e->type, e->oid); });
        std::list<RES_COPY_ENTRY> copies;
        CTVKResourceMgr::GetInstance().GetCopyResource(call.user ? call.user->oid : std::wstring(), group, l.type,
                                                       l.entries, copies);
        // One option item per group holding a copy: the record's id and the group.
        for (auto &c : copies) {
            svc::PARAM_CONTENT p;
            p.oid = std::move(c.oid);
            p.value = std::move(c.groupid);
            r->record.push_back(std::move(p));
        }
    }
}

// ---- scenes ---------------------------------------------------------------------------

// An id that names no stored scene is refused (not found) and the user's
// scene set stays as it was: answering success would tell the client it is
// in a scene that does not exist. A found scene that cannot be entered (the
// "king" flag) is left out of the set, and no ids empty it.
void OnEnterScene(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (!call.user) {
        NewResponse<CRespon>(response);
        return;
    }
    svc::Node record = RecordNode(call);
    if (RefuseTooManyItems(record ? CountItems(record.element(), kMaxRequestItems) : 0, response, userLog))
        return;
    std::list<std::wstring> ids;
    if (record)
        svc::xml_read_scene_id_list(record, ids);
    TVK_RESOURCE_LIST templates, found;
    for (const auto &id : ids)
        templates.push_back(std::make_shared<TVK_RESOURCE>(id, RT_SCENE, L"", 0u));
    OPRESULT_LIST missing;
    if (!templates.empty())
        CTVKResourceMgr::GetInstance().QueryResources(nullptr, RT_SCENE, templates, missing, found, 1);
    std::set<std::wstring> stored;
    for (const auto &f : found)
        if (f)
            stored.insert(f->oid);
    for (const auto &id : ids)
        if (!stored.count(id)) {
            AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotFound), L"no such scene: " + id);
            return;
        }
    NewResponse<CRespon>(response);
    // The online user is shared by every request of its session running at
    // once: the session gets a copy with the new set instead of a change in
    // place.
    auto entered = std::make_shared<INNER_ONLINE_USER_RESOURCE>(*call.user);
    entered->idSet2.clear();
    for (const auto &f : found)
        if (auto scene = std::dynamic_pointer_cast<SCENE_RESOURCE>(f); scene && !scene->king)
            entered->idSet2.insert(scene->oid);
    CTVKReqDispatcher::GetInstance().ReplaceOnlineUser(call.user, std::move(entered));
}

namespace {

// Counted on the parsed document before any item is read: at most
// kMaxRequestItems scenes, and in them at most kMaxChangeRecords records
// (as a change names); more is refused whole and no scene changes.
bool RefuseTooManySceneItems(const svc::Node &record, ResponseSlot &response, UserLogSlot &userLog)
{
    if (!record)
        return false;
    const pugi::xml_node list = record.element();
    if (RefuseTooManyItems(CountItems(list, kMaxRequestItems), response, userLog))
        return true;
    std::size_t records = 0;
    for (pugi::xml_node scene = list.child("item"); scene && records <= kMaxChangeRecords;
         scene = scene.next_sibling("item"))
        records += CountItems(scene.child("resource"), kMaxChangeRecords - records);
    if (records <= kMaxChangeRecords)
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), TooManyRecordsText());
    return true;
}

void ChangeScenes(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, bool add)
{
    svc::Node record = RecordNode(call);
    if (RefuseTooManySceneItems(record, response, userLog))
        return;
    std::list<svc::SCENE_RESOURCE_PARAM> request;
    if (record)
        svc::xml_read_scene_resource_list(record, request);
    std::list<SCENE_ITEM> items;
    for (auto &p : request)
        items.push_back({std::move(p.oid), std::move(p.resource)});
    auto &mgr = CTVKResourceMgr::GetInstance();
    const std::wstring user = call.user ? call.user->oid : std::wstring();
    const TVKRESULT status = add ? mgr.AddResToScene(user, items) : mgr.RemoveResFromScene(user, items);
    // The row names each scene the request changed, with the answer's status.
    auto *log = NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog);
    for (const auto &item : items) {
        OpStatTree &step = log->record.emplace_back();
        step.type = RT_SCENE;
        step.oid = item.oid;
        step.action = add ? L"add resources" : L"remove resources";
        step.status = status;
    }
    log->status = status;
    NewResponse<CRespon>(response, status);
}

} // namespace

void OnAddResourceToScene(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ChangeScenes(call, response, userLog, true);
}

void OnRemoveResourceFromScene(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ChangeScenes(call, response, userLog, false);
}

// ---- adjustable window parameters ----------------------------------------------------

// One entry per window id, in ascending order, duplicates once: the
// descriptions of the devices on the window's path; an id that no wall
// holds keeps an empty list.
void OnGetAdjustableParamXmlUI(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::set<std::uint32_t> ids;
    svc::Node root;
    if (LoadRequest(call, root))
        xml_read_uint_set(root.element(), "record", ids);
    if (RefuseTooManyItems(ids.size(), response, userLog))
        return;
    auto *r = NewResponse<CmdResultDetail<std::list<svc::AdjustableWndParamXMLUI>>>(response);
    for (std::uint32_t id : ids) {
        svc::AdjustableWndParamXMLUI entry;
        entry.handle = id;
        std::shared_ptr<CWall> wall;
        if (CMultiWall::GetInstance().FindWallOfWnd(id, wall) && wall) {
            std::shared_lock lock(wall->Lock());
            wall->GetAdjustableWndParamXmlUI(id, entry.list);
        }
        r->record.push_back(std::move(entry));
    }
}

// ---- resource property ------------------------------------------------------------------

void OnResProperty(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring oid, data;
    svc::Node root;
    if (LoadRequest(call, root)) {
        pugi::xml_node record = root.element().child("record");
        oid = FromUtf8(record.attribute("oid").as_string());
        data = FromUtf8(record.attribute("data").as_string());
    }
    const TVKRESULT status = CTVKResourceMgr::GetInstance().ResProperty(oid, data);
    auto *r = NewResponse<CmdResultDetail<std::wstring>>(response, status);
    r->record = std::move(data);
    NewUserLog<INNER_USERLOG>(userLog)->status = status;
}

} // namespace qsv::handlers
