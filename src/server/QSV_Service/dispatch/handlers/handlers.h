// The command handlers of the request dispatcher and what they share: the
// command table, the slow-down of failed logins, the one place where pushed
// messages and user-log records leave a handler, and small helpers to make
// the response and user-log records.
//
// Every handler has the dispatcher's signature: it reads its request from
// the call, stores a response in the response slot and, when the command
// writes a user-operation log row, a record in the user-log slot. Handlers
// never send anything themselves.
#pragma once

#include "req_dispatcher.h"

#include <QSV_ServiceCodecs/CodecCore.h>
#include <QSV_ServiceCodecs/ServerRecords.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qsv {
class CMultiWall;
class CTVKResourceMgr;
} // namespace qsv

namespace qsv::handlers {

struct CommandRow {
    std::int32_t code;
    CmdHandler handler;
};
// Every registered code, in registration order.
const std::vector<CommandRow> &CommandTable();

// ---- session handlers ------------------------------------------------------------
void OnKeepLife(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnGetVersion(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnUserLogin(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnUserLogout(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnEnumOnlineUser(const RequestCall &, ResponseSlot &, UserLogSlot &);
// What a ticket answer says of each resource it names: seen when `known`
// (the master holds it) and `sees` (the holder's own rights), or for a
// signal also when a window of a wall the holder sees shows it
// (`signalsOnSeenWalls`, asked at most once); steerable (`control`) only
// within the holder's own rights, never by a wall alone.
void MarkTicketItems(std::list<svc::SESSION_TICKET_HOLDER::Named> &named,
                     const std::function<bool(std::int32_t type, const std::wstring &oid)> &known,
                     const std::function<bool(std::int32_t type, const std::wstring &oid)> &sees,
                     const std::function<std::set<std::wstring>()> &signalsOnSeenWalls);
// Who holds a session ticket (COMMAND_CHECK_SESSION_TICKET, sessions.h).
void OnCheckSessionTicket(const RequestCall &, ResponseSlot &, UserLogSlot &);
// A ticket no logged-in session holds.
inline constexpr std::uint32_t kStatusTicketUnknown = 0x1011;
// The login's loading of the user's wall areas (walloption 1) and
// multi-device rights (mdeviceoption 1); a right the database does not give
// leaves the record as it is.
void LoadUserRights(INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, CTVKResourceMgr &resources);

// Commands this master registers without carrying them out (the network
// service's online systems 0x1007, the cube-type detection 0x1011, the SDK
// configuration 0x9007/0x9008, the cube loops of a wall 0x1010): nothing is
// stored, searched or sent, so the
// answer is {kStatusNotServed, 0x10001} with a user-log record, never success.
void OnNotServed(const RequestCall &, ResponseSlot &, UserLogSlot &);
// The group refresh (resource_group_handlers.cpp): each further database
// refreshes the groups asked; an empty list of group rights.
void OnRefreshGroupRights(const RequestCall &, ResponseSlot &, UserLogSlot &);

// ---- supported models and xml_ui descriptions ------------------------------------------
void OnQuerySupportedModel(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnQueryResourceXmlUI(const RequestCall &, ResponseSlot &, UserLogSlot &);

// ---- windows on walls --------------------------------------------------------------
void OnCreateWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnCloseWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
// Moves on this master's walls go to the wall; on another master system's
// wall, through its database.
void OnMoveWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnWndPolling(const RequestCall &, ResponseSlot &, UserLogSlot &);

// ---- parameter files -------------------------------------------------------------------
void OnSaveParamFile(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnLoadParamFile(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteParamFile(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnEnumParamFile(const RequestCall &, ResponseSlot &, UserLogSlot &);

// ---- system options ------------------------------------------------------------------
void OnGetSysOption(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetSysOption(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnGetSysOptionXmlUi(const RequestCall &, ResponseSlot &, UserLogSlot &);

// ---- resources -----------------------------------------------------------------------
void OnEnumResourceByGroup(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnEnumResourceByBatch(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnEnumAllResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnQueryResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
// One device password in the clear (COMMAND_REVEAL_DEVICE_SECRET, 0xA0C2),
// for the administrator's "Reveal" of a masked field:
//   request: <request version="1"><record><item type="RT_SIGNAL" oid="id"
//            key="passwd"/></record></request>
//   answer:  status 0 and <record><type/><oid/><key/><value/></record>;
//            0x1020 without the right "device-secrets", 0x2006 for a resource
//            the caller does not see or does not have, 0x1012 for a key
//            that names no device password. Each reveal is logged (user,
//            resource, key; never the value).
inline constexpr std::uint32_t COMMAND_REVEAL_DEVICE_SECRET = 0xA0C2;
void OnRevealDeviceSecret(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnAddResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnUpdateResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnModifyResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnMoveResource(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteResourceByGroup(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteResourcePairs(const RequestCall &, ResponseSlot &, UserLogSlot &);
// The stream address of an IP camera from its extra values (user name and
// password percent-encoded); empty when the values are incomplete, an error
// when it would be longer than 255 characters.
TVKRESULT BuildCameraStreamUrl(const SIGNAL_RESOURCE &signal, std::string &url);

// ---- user rights, user data, parent groups --------------------------------------------
void OnGetUserRight(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetUserRight(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSaveUserData(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnLoadUserData(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteUserData(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnQueryResourceParentGroup(const RequestCall &, ResponseSlot &, UserLogSlot &);

// ---- warnings, events and the user-operation log -------------------------------------
void OnQueryWarn(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnQueryEvent(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnQueryUserLog(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteWarn(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteEvent(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnDeleteUserLog(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnGetUserLogDetail(const RequestCall &, ResponseSlot &, UserLogSlot &);
// A log store that could not run the query or delete.
inline constexpr std::uint32_t kStatusStoreFailed = 0x1000;

// ---- login check -------------------------------------------------------------------
// The outcome of checking a name and password against the user records.
struct UserLoginCheck {
    TVKRESULT status = 0;                // {0 | 0x2000 | 0x2002, 0x10001}
    std::shared_ptr<USER_RESOURCE> user; // the user record when found
    std::string passwordHash;            // the stored hash (success only), for change detection
    std::wstring name;                   // the name that was checked
    std::string checkedHash;             // the stored hash the password was checked against
};
// Looks the user up by name and verifies the password against the stored
// hash in constant time; an unknown name costs as much as a wrong password.
// The one check of both logins: the command login's handler and, installed
// by the dispatcher with SetLoginCheck, the message-port login.
UserLoginCheck CheckUserLogin(const std::wstring &name, const std::wstring &password);
// Reads a login request's name and password and checks them. The dispatcher
// runs it before it takes the login lock, so that the deliberately slow hash
// check of one login does not hold up every other login (and the command
// threads they occupy).
UserLoginCheck PrecheckLogin(std::u16string_view body);

// ---- shared helpers -------------------------------------------------------------
// Hands the record to the user-operation log store (which decides whether
// a row is written). `unknownAccount`: a failed login of a name that is no
// account (all such count as one account in the log's bounds).
void StoreUserLog(INNER_USERLOG &record, bool unknownAccount = false);
// True when the store writes a row for a record of this status and command.
bool UserLogKeeps(TVKRESULT status, std::int32_t command);

// Rights (entries of a user's permission set) that stand in for the
// administrator: user, right and script changes, and system options.
inline constexpr const wchar_t *RIGHT_ADMIN_USERS = L"admin-users";
inline constexpr const wchar_t *RIGHT_ADMIN_OPTIONS = L"admin-options";
// Sessions of accounts holding it (the accounts the services log in with,
// which connect to the devices) get device passwords, control strings and
// camera URLs in answers as stored; every other session, the
// administrator's too, gets them masked (HoldsDeviceSecrets).
inline constexpr const wchar_t *RIGHT_DEVICE_SECRETS = L"device-secrets";
// Storing the addresses the master connects to ("HostIp", "Port" of device
// records) and reading a video platform's channels (0x5013).
inline constexpr const wchar_t *RIGHT_ADMIN_DEVICES = L"admin-devices";
// Switching power distribution units (0x6007, 0x6008).
inline constexpr const wchar_t *RIGHT_POWER_CONTROL = L"power-control";
inline constexpr std::uint32_t kStatusNotAllowed = 0x1012;

// True for the administrator ("RT_USER.admin", letter case ignored).
bool IsAdministrator(const INNER_ONLINE_USER_RESOURCE *user);
// True when the user may administer: the administrator, or a user whose
// permission set holds the right named.
bool MayAdminister(const INNER_ONLINE_USER_RESOURCE *user, const wchar_t *right);
// True when the user's own permission set holds "device-secrets". The
// administrator is not entitled by being the administrator: an
// administrator's client gets credentials masked like any other and changes
// one by typing a new value.
bool HoldsDeviceSecrets(const INNER_ONLINE_USER_RESOURCE *user);

// What a caller sees of the resources whose type its account limits (the
// "signal", "wall", "mode", "plan" and "multi-device" options): the records
// the caller's own enumeration lists, looked up once per type and request.
// Requests that name a resource hold to the same view as enumerations: a
// resource the caller may not see is not found, and is not changed. A view
// the database cannot read throws (the request answers the failure).
class CallerView {
public:
    explicit CallerView(const INNER_ONLINE_USER_RESOURCE *caller) : m_caller(caller) {}
    bool Sees(int type, const std::wstring &oid);
    const INNER_ONLINE_USER_RESOURCE *Caller() const { return m_caller; }

private:
    const INNER_ONLINE_USER_RESOURCE *m_caller;
    std::map<int, std::set<std::wstring>> m_visible; // limited types only
};

// Loads the request body; false when it does not parse. `root` then points
// at the document element.
bool LoadRequest(const RequestCall &call, svc::Node &root);
// Frees the body's parsed document (a later LoadRequest parses the body
// again): for a handler that has read what it needs into its own records
// before larger work. No node of the document may be held across it.
void ReleaseRequestDocument(const RequestCall &call);

template <class Log> Log *NewUserLog(UserLogSlot &slot)
{
    auto log = std::make_unique<Log>();
    log->status = MakeMasterResult(kStatusOk);
    Log *raw = log.get();
    slot = std::move(log);
    return raw;
}
template <class Resp> Resp *NewResponse(ResponseSlot &slot, TVKRESULT status = MakeMasterResult(kStatusOk))
{
    auto r = std::make_unique<Resp>();
    r->status = status;
    Resp *raw = r.get();
    slot = std::move(r);
    return raw;
}
// The user-log record of a request that acts on one thing it names (a
// device, a wall, a session, a scene): one step naming it and the action,
// with the answer's status, so that a failure has its row as every failed
// request has, and the row says what failed and why. Made before the
// request's first refusal; each answer passes through Done.
class UserLogStep {
public:
    UserLogStep(UserLogSlot &userLog, int type, const std::wstring &oid, const std::wstring &action)
        : m_log(NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog))
    {
        OpStatTree &step = m_log->record.emplace_back();
        step.type = type;
        step.oid = oid;
        step.action = action;
    }
    // The answer's status (and, when known, the refusal's words), recorded.
    TVKRESULT Done(TVKRESULT status, const std::wstring &reason = {})
    {
        OpStatTree &step = m_log->record.front();
        m_log->status = step.status = status;
        step.reason = reason;
        return status;
    }

private:
    TUSERLOG<std::list<OpStatTree>> *m_log;
};
// The items one enumeration or lookup request may hold: each item can make
// the master build a whole list, so a request of thousands would build an
// answer far beyond what any client reads. A client pages with 0x2010.
inline constexpr std::size_t kMaxRequestItems = 256;
// Refuses (and answers) a request of more items than that; true when it did.
bool RefuseTooManyItems(std::size_t items, ResponseSlot &response, UserLogSlot &userLog);

// What one change request (add, modify with its removals, delete, move,
// copy, update, the group deletes) may name: every record costs the master
// its reach, its name, its batch item and its answer, about twenty times its
// text, so a request of hundreds of thousands of ids would hold a gigabyte.
// The clients send one record, a wall with its layouts, or the rows a user
// selected; a page of the detail lists is 1,024 records. A request over
// either bound is refused whole before any record is made: by its byte
// count at its header (its body is not even kept), by its record count once
// parsed.
inline constexpr std::size_t kMaxChangeRecords = 1024;
inline constexpr std::uint64_t kMaxChangeBodyBytes = std::uint64_t(4) << 20;
bool IsChangeRequest(std::uint32_t code);
// The records a change request names, counted on its parsed document (the
// entries of its "record" and "remove" lists, and of the lists inside each
// entry), stopping once past `stopAbove`.
std::size_t CountChangeRecords(pugi::xml_node root, std::size_t stopAbove);
// Refuses (and answers) a change request over either bound; true when it did.
bool RefuseTooManyRecords(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog);
// The text of that refusal.
std::wstring TooManyRecordsText();

// What one request body may hold, by its code, refused at its header above
// it (the network layer keeps nothing of it). A request's text and its parse
// cost the master several times its size, so no request is let near the
// packet bound. The requests that carry the caller's records or lists of
// them (the changes above; user rights, which may name every signal of a
// site; windows of a wall, modes with their windows, device lists and their
// channels, user data) take kMaxListBodyBytes; every other request names a
// few values (a login, an id, one option, one window) and takes
// kMaxPlainBodyBytes, far above what any client writes for one.
inline constexpr std::uint64_t kMaxListBodyBytes = std::uint64_t(4) << 20;
inline constexpr std::uint64_t kMaxPlainBodyBytes = std::uint64_t(1) << 20;
std::uint64_t MaxBodyBytes(std::uint32_t code);
// The text of the refusal of a body over MaxBodyBytes(code).
std::wstring BodyTooLargeText(std::uint32_t code);
// The "item" children of `list`, counted on the parsed document, stopping
// once past `stopAbove`: a request is measured before anything is built of
// its items.
std::size_t CountItems(pugi::xml_node list, std::size_t stopAbove);

// A CMD_RESULT_NOT_SERIALIZE with the status (and a user-log record with it).
void AnswerStatus(ResponseSlot &response, UserLogSlot *userLog, TVKRESULT status, const std::wstring &errorText = {});

} // namespace qsv::handlers
