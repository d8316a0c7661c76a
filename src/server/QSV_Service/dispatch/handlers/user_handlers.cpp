// User rights, user data and the parent-group query: the handlers that read
// and store a user's rights on resources and wall areas, the small keyed
// texts clients keep in the resource database (matrix scripts, model
// descriptions, custom data), and the groups that hold given resources.
//
// Rights, scripts and model descriptions change what other users may do or
// what devices run, so storing them needs the administrator or the
// user-administration right. Custom data is an account's own, changed and
// deleted by that account or the administrator, except the keys the product
// reads as a device's or a wall's setting: those take the right of their own
// road (kSettingRules, the table of docs/admin-guide.md "User data").
#include "handlers.h"

#include "link_handlers.h"

#include "codec_bridge.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_ServiceCodecs/ServerRecords.h>

#include <pugixml.hpp>

#include <algorithm>

namespace svc {
// The answer list of the user-data load, written into "record".
struct USER_CUSTOM_DATA_LIST {
    std::list<USER_CUSTOM_DATA> items;
};
inline void xml_write_record_value(pugi::xml_node e, const USER_CUSTOM_DATA_LIST &v)
{
    Node n(e, 1);
    xml_write_user_custom_data_list(n, v.items);
}
// The answer list of the parent-group query, written into "record".
struct QUERY_PARENT_GROUP_LIST {
    std::list<QUERY_PARENT_GROUP> items;
};
inline void xml_write_record_value(pugi::xml_node e, const QUERY_PARENT_GROUP_LIST &v)
{
    Node n(e, 1);
    xml_write_parent_group_list(n, v.items);
}
} // namespace svc

namespace qsv::handlers {

namespace {

// The status of a request of several items: success when all succeeded, the
// item's own result when there was one, else "some entries failed".
TVKRESULT Combine(const std::vector<TVKRESULT> &results)
{
    std::size_t failed = 0;
    TVKRESULT first = MakeMasterResult(kStatusOk);
    for (TVKRESULT r : results)
        if (ResultFailed(r) && failed++ == 0)
            first = r;
    if (failed == 0)
        return MakeMasterResult(kStatusOk);
    return results.size() == 1 ? first : MakeMasterResult(kStatusAnyFailed);
}

constexpr std::uint32_t kStatusNoSuchUser = 0x2000;
// The database library's refusal of a custom-data read from its stored sizes
// (its module, kAnswerTooLarge), and that bound in MiB.
constexpr std::uint64_t kResDataModule = 0x40001;
constexpr std::uint32_t kResDataAnswerTooLarge = 0x100B;
constexpr std::uint64_t kDataAnswerMiB = CTVKResourceMgr::kUserDataAnswerBytes >> 20;

bool LoadPugi(const RequestCall &call, pugi::xml_document &doc)
{
    if (!call.body || call.length == 0)
        return false;
    return static_cast<bool>(doc.load_buffer(call.body, static_cast<std::size_t>(call.length) * 2, pugi::parse_default,
                                             pugi::encoding_utf16_le)) &&
           doc.document_element();
}

// User data is stored re-indented one tab per level, so a text nested N
// deep would cost about N*N/2 tabs: the nesting is bounded, which keeps what
// is stored within a fixed factor of what was sent.
constexpr std::size_t kMaxUserDataDepth = 64;

std::size_t DepthOf(pugi::xml_node root)
{
    std::size_t depth = 0, deepest = 0;
    pugi::xml_node n = root;
    while (n) {
        if (n.first_child()) {
            n = n.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        while (n && n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
    return deepest;
}

// A database's success is the master's success: the client sees one module
// for "done"; failures keep the module that reported them.
TVKRESULT AsAnswer(TVKRESULT r) { return ResultFailed(r) ? r : MakeMasterResult(kStatusOk); }

} // namespace

// ---- user rights --------------------------------------------------------------------

void OnGetUserRight(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    std::list<svc::RIGHT_QUERY> queries;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = root.child(L"record");
        svc::xml_read_right_query_list(record, queries);
    }
    const INNER_ONLINE_USER_RESOURCE *caller = call.user.get();
    // A user reads his own rights; another user's only with the right to
    // administer users.
    for (auto &q : queries) {
        if (q.user.empty() && caller)
            q.user = caller->oid;
        if (!(caller && EqualsNoCase(q.user, caller->oid)) && !MayAdminister(caller, RIGHT_ADMIN_USERS)) {
            log->status = MakeMasterResult(kStatusNotAllowed);
            AnswerStatus(response, nullptr, log->status, L"not allowed to read another user's rights");
            return;
        }
    }
    auto *r = NewResponse<CmdResultDetail<std::list<svc::GET_USER_RIGHT_RSP>>>(response);
    std::vector<TVKRESULT> results;
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &q : queries) {
        std::shared_ptr<USER_RIGHT> right;
        TVKRESULT res = mgr.GetUserRight(q.user, q.type, q.groupid, right);
        results.push_back(res);
        if (ResultFailed(res))
            continue;
        svc::GET_USER_RIGHT_RSP &item = r->record.emplace_back();
        item.type = q.type;
        item.list = right;
    }
    r->status = log->status = Combine(results);
}

void OnSetUserRight(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // The row names each account whose rights the request set, with its result.
    auto *log = NewUserLog<TUSERLOG<OPRESULT_LIST>>(userLog);
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_USERS)) {
        log->status = MakeMasterResult(kStatusNotAllowed);
        AnswerStatus(response, nullptr, log->status, L"not allowed to change rights");
        return;
    }
    std::list<USER_RIGHT_CHANGE> changes;
    pugi::xml_document doc;
    if (LoadPugi(call, doc))
        xml_read_user_right_change_list(doc.document_element(), "record", changes);
    if (changes.empty()) {
        log->status = MakeMasterResult(kResInvalidRequest);
        AnswerStatus(response, nullptr, log->status, L"no record in the request");
        return;
    }
    auto &mgr = CTVKResourceMgr::GetInstance();
    std::vector<TVKRESULT> results;
    std::vector<std::wstring> changed;
    for (auto &c : changes) {
        if (c.type == 0 || !mgr.FindResource(RT_USER, c.user)) {
            results.push_back(MakeMasterResult(c.type == 0 ? kResInvalidRequest : kStatusNoSuchUser));
            continue;
        }
        // A right written without its own type is one of the entry's type.
        for (auto *list : {&c.add, &c.del})
            for (auto &right : *list)
                if (right && right->type == 0)
                    right->type = c.type;
        TVKRESULT res = mgr.SetUserRight(c.user, c.add, c.del);
        results.push_back(res);
        if (TVK_RESOURCE_PTR user = mgr.FindResource(RT_USER, c.user)) {
            auto one = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
            one->record = std::move(user);
            one->SetCode(res);
            log->record.push_back(std::move(one));
        }
        if (!ResultFailed(res))
            changed.push_back(c.user);
    }
    // The rights are loaded at login: the users' sessions close so that their
    // next login works with what was stored.
    const std::uint64_t self = call.user ? call.user->session : 0;
    for (const auto &user : changed)
        CTVKReqDispatcher::GetInstance().KickUserForRights(user, self);
    log->status = Combine(results);
    NewResponse<CRespon>(response, log->status);
}

// ---- user data ----------------------------------------------------------------------

namespace {
bool MayStoreInTable(const RequestCall &call, const std::wstring &table)
{
    if (CTVKResourceMgr::ClassifyDataKey(table) != CTVKResourceMgr::DataTable::Custom)
        return MayAdminister(call.user.get(), RIGHT_ADMIN_USERS);
    return true;
}

using Setting = CTVKResourceMgr::DataSetting;

// Who may change or delete each setting kept as custom data: the right of
// the road that writes it, or reads it to act on a device or a wall. (A key
// that names a wall that is not stored is kept as the writer's own value,
// within its bound: CTVKResourceMgr::IsSystemSetting.)
struct SettingRule {
    Setting kind;
    const wchar_t *right; // for the refusal's words
    bool (*may)(const INNER_ONLINE_USER_RESOURCE *caller, const std::wstring &names);
};
const SettingRule kSettingRules[] = {
    // The sending boxes the master's LED library sends a Y6 wall's settings
    // to: addresses the master connects to.
    {Setting::SenderList, L"admin-devices",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &) { return MayAdminister(c, RIGHT_ADMIN_DEVICES); }},
    {Setting::LedConfig, L"admin-devices",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &) { return MayAdminister(c, RIGHT_ADMIN_DEVICES); }},
    {Setting::LedUsbConfig, L"laying out the wall",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &wall) {
         return !wall.empty() && MayLayOutWall(c, wall);
     }},
    // Written by the split-screen broadcast (0x9009), which asks the same.
    {Setting::SplitScreen, L"laying out the wall",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &wall) {
         return !wall.empty() && MayLayOutWall(c, wall);
     }},
    // Read by the master when it loads the wall, and applied to it at once.
    {Setting::WallOsd, L"laying out the wall",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &wall) {
         return !wall.empty() && MayLayOutWall(c, wall);
     }},
    // Every wall's default captions.
    {Setting::GlobalOsd, L"admin-options",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &) { return MayAdminister(c, RIGHT_ADMIN_OPTIONS); }},
    // As the partition road (0x1017): the account's own, or any for the
    // administrator.
    {Setting::LedPartition, L"the partition's own account",
     [](const INNER_ONLINE_USER_RESOURCE *c, const std::wstring &account) {
         return IsAdministrator(c) || (c && !account.empty() && EqualsNoCase(account, c->oid));
     }},
};

// Empty when the caller may change or delete every key of a custom-data
// request, else why not (the first key refused).
std::wstring RefusedKey(const RequestCall &call, const std::wstring &table, const std::vector<std::wstring> &keys)
{
    if (CTVKResourceMgr::ClassifyDataKey(table) != CTVKResourceMgr::DataTable::Custom)
        return {};
    for (const auto &key : keys) {
        const auto setting = CTVKResourceMgr::ClassifyDataSetting(key);
        if (setting.kind == Setting::None)
            continue;
        for (const auto &rule : kSettingRules)
            if (rule.kind == setting.kind && !rule.may(call.user.get(), setting.names))
                return L"the key \"" + key.substr(0, 64) + L"\" is a device or wall setting: it needs " + rule.right;
    }
    return {};
}

// The writer of a request's custom data.
CTVKResourceMgr::DataWriter WriterOf(const RequestCall &call)
{
    CTVKResourceMgr::DataWriter w;
    if (call.user) {
        w.account = call.user->oid;
        w.administrator = IsAdministrator(call.user.get());
    }
    return w;
}
} // namespace

void OnSaveUserData(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring table;
    bool match = true;
    std::list<svc::USER_CUSTOM_DATA> items;
    svc::Node root;
    bool tooDeep = false;
    if (LoadRequest(call, root)) {
        tooDeep = DepthOf(root.element()) > kMaxUserDataDepth;
        svc::Node record = svc::xml_read_user_data_table(root, table, match);
        if (!tooDeep)
            svc::xml_read_user_data_list(record, items);
    }
    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    if (tooDeep) {
        log->status = MakeMasterResult(kResInvalidRequest);
        AnswerStatus(response, nullptr, log->status, L"user data nested too deep");
        return;
    }
    if (!MayStoreInTable(call, table)) {
        log->status = MakeMasterResult(kStatusNotAllowed);
        NewResponse<CRespon>(response, log->status);
        return;
    }
    std::vector<std::wstring> keys;
    for (const auto &i : items)
        keys.push_back(i.oid);
    // Checked for every key before any is stored: a request is stored whole
    // or refused.
    if (const std::wstring why = RefusedKey(call, table, keys); !why.empty()) {
        log->status = MakeMasterResult(kStatusNotAllowed);
        AnswerStatus(response, nullptr, log->status, why + L": nothing was stored");
        return;
    }
    TEXT_PAIR_LIST pairs;
    for (auto &i : items)
        pairs.emplace_back(std::move(i.oid), std::move(i.data));
    // The manager answers the combined result of every item: one failing
    // item is not hidden by a later success. Custom data is stored as the
    // caller's, within what one account may keep.
    log->status = AsAnswer(CTVKResourceMgr::GetInstance().UpdateDataInResDB(table, pairs, WriterOf(call)));
    switch (static_cast<std::uint32_t>(log->status)) {
    case kResUserDataBound:
        AnswerStatus(response, nullptr, log->status,
                     L"this account's user data is at its bound (" +
                         std::to_wstring(CTVKResourceMgr::kUserDataBytes >> 20) + L" MiB of keys and values, " +
                         std::to_wstring(CTVKResourceMgr::kUserDataKeys) + L" keys, " +
                         std::to_wstring(CTVKResourceMgr::kUserDataKeyBytes) + L" bytes a key, " +
                         std::to_wstring(kDataAnswerMiB) + L" MiB a key with its value): nothing was stored");
        return;
    case kResDataOwnedElsewhere:
        AnswerStatus(response, nullptr, log->status,
                     L"a key of the request holds another account's value, which only that account or the "
                     L"administrator changes: it was not stored");
        return;
    case kResDiskNearlyFull:
        AnswerStatus(response, nullptr, log->status,
                     L"the server's drive is nearly full: user data is not stored until space is freed");
        return;
    default:
        break;
    }
    NewResponse<CRespon>(response, log->status);
}

void OnLoadUserData(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring table;
    bool match = true;
    std::list<svc::USER_CUSTOM_DATA> items;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = svc::xml_read_user_data_table(root, table, match);
        // Keys are compared exactly unless the request asks otherwise.
        const char *raw = nullptr;
        if (!svc::AttrRaw(root.child(L"table"), L"match", raw))
            match = true;
        svc::xml_read_user_data_list(record, items);
    }
    auto *r = NewResponse<CmdResultDetail<svc::USER_CUSTOM_DATA_LIST>>(response);
    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    TEXT_PAIR_LIST pairs;
    for (auto &i : items)
        pairs.emplace_back(std::move(i.oid), std::move(i.data));
    TVKRESULT res = CTVKResourceMgr::GetInstance().GetDataFromResDB(table, pairs, match);
    if (static_cast<std::uint32_t>(res) == kResDataAnswerTooLarge && (res >> 32) == kResDataModule) {
        // Refused from the stored sizes: nothing was read.
        log->status = res;
        AnswerStatus(response, nullptr, res,
                     L"the values asked for hold more than one answer carries (" +
                         std::to_wstring(kDataAnswerMiB) + L" MiB): ask for fewer keys at a time");
        return;
    }
    for (auto &[key, text] : pairs)
        r->record.items.push_back({key, std::move(text)});
    r->status = log->status = AsAnswer(res);
}

void OnDeleteUserData(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring table;
    bool match = true;
    std::list<std::unique_ptr<std::wstring>> names;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = svc::xml_read_user_data_table(root, table, match);
        svc::xml_read_user_data_names(record, names);
    }
    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    if (!MayStoreInTable(call, table)) {
        log->status = MakeMasterResult(kStatusNotAllowed);
        NewResponse<CRespon>(response, log->status);
        return;
    }
    std::vector<std::wstring> keys;
    for (const auto &n : names)
        keys.push_back(n ? *n : std::wstring());
    if (const std::wstring why = RefusedKey(call, table, keys); !why.empty()) {
        log->status = MakeMasterResult(kStatusNotAllowed);
        AnswerStatus(response, nullptr, log->status, why + L": nothing was deleted");
        return;
    }
    const CTVKResourceMgr::DataWriter writer = WriterOf(call);
    auto &mgr = CTVKResourceMgr::GetInstance();
    std::vector<TVKRESULT> results;
    if (names.empty()) {
        // Nothing to delete; a table the manager refuses still says so.
        std::list<std::wstring> none;
        results.push_back(mgr.DeleteDataInResDB(table, none, writer));
    }
    // One key at a time, so that each key's own result counts: the manager
    // reports only the last call of a batch.
    for (const auto &n : names) {
        std::list<std::wstring> one{n ? *n : std::wstring()};
        results.push_back(mgr.DeleteDataInResDB(table, one, writer));
    }
    log->status = Combine(results);
    if (std::any_of(results.begin(), results.end(), [](TVKRESULT r) {
            return static_cast<std::uint32_t>(r) == kResDataOwnedElsewhere;
        })) {
        AnswerStatus(response, nullptr, log->status, L"a key of the request holds another account's value");
        return;
    }
    NewResponse<CRespon>(response, log->status);
}

// ---- parent groups ------------------------------------------------------------------

void OnQueryResourceParentGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    ResDBList records;
    pugi::xml_document doc;
    if (LoadPugi(call, doc))
        xml_read_resource_list(doc.document_element(), "record", records);
    // A resource the caller may not see has no groups to answer.
    CallerView view(call.user.get());
    records.remove_if([&](const std::shared_ptr<TVK_RESOURCE> &r) { return r && !view.Sees(r->type, r->oid); });
    std::list<RES_PARENT_GROUP> entries;
    const TVKRESULT read = CTVKResourceMgr::GetInstance().QueryResourceParentGroup(records, entries);
    auto *r = read == ResCode(kResOk) ? NewResponse<CmdResultDetail<svc::QUERY_PARENT_GROUP_LIST>>(response)
                          : NewResponse<CmdResultDetail<svc::QUERY_PARENT_GROUP_LIST>>(response, read);
    for (auto &e : entries) {
        svc::QUERY_PARENT_GROUP &q = r->record.items.emplace_back();
        q.leaf = std::move(e.resource);
        q.list = std::move(e.groups);
    }
    // No user-operation log row: a read of the resource tree.
}

} // namespace qsv::handlers
