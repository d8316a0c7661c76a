// Session handlers: keep-alive, version, login, logout and the online users.
// A successful login leaves its online-user record with the dispatcher,
// which attaches it to the session after the handler returns.
#include "handlers.h"
#include "res_access.h"

#include "codec_bridge.h"
#include "kvm_handlers.h"
#include "multi_wall.h"
#include "service_files.h"
#include "sessions.h"
#include "sub_center.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <plexa_os/Secrets.h>

#include <list>
#include <optional>
#include <set>
#include <shared_mutex>

namespace qsv::handlers {

namespace {

void FillRelatedInfo(svc::PLEXA_RELATED_INFO &info)
{
    const ServiceTexts &t = ServiceVersionTexts();
    info.version = t.version;
    info.ecn = t.ecn;
    info.softversion = t.softVersion;
    info.ProductName = t.productName;
    info.ProductVersion = t.productVersion;
    info.LastRunStatus = t.lastRunStatus;
    info.StartupTime = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(ServiceStartWall().time_since_epoch()).count());
    info.RunningTime = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ServiceStartSteady())
            .count());
}

// A verification that costs as much as a real one, so that an unknown name
// answers no faster than a wrong password.
const std::string &DummyHash()
{
    static const std::string hash = plexa::os::HashPassword("not a password");
    return hash;
}

} // namespace

void LoadUserRights(INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, CTVKResourceMgr &resources)
{
    if (user.walloption == 1) {
        std::shared_ptr<USER_RIGHT> right;
        const TVKRESULT r = resources.GetUserRight(user.oid, RT_WALL, L"", right);
        auto *wallRight = dynamic_cast<WALL_RIGHT *>(right.get());
        if (!ResultFailed(r) && wallRight) {
            for (const WALL_AREA &area : wallRight->areas) {
                std::shared_ptr<WALL_RESOURCE> wall;
                if (!walls.GetWallResource(area.wallid, wall) || !wall)
                    continue;
                // Stored cells are unsigned; an inverted area covers nothing.
                if (area.endcol < area.startcol || area.endrow < area.startrow)
                    continue;
                const uint64_t columns = uint64_t(area.endcol) - area.startcol + 1;
                const uint64_t rows = uint64_t(area.endrow) - area.startrow + 1;
                uint64_t width = columns * wall->unitwidth;
                uint64_t height = rows * wall->unitheight;
                const bool led = !wall->lsp.empty() && wall->lsp.front().oid.size() >= 3 &&
                                 EqualsNoCase(wall->lsp.front().oid.substr(0, 3), L"LED");
                if (led) {
                    if (rows == wall->row)
                        height = wall->wallheight;
                    if (columns == wall->column)
                        width = wall->wallwidth;
                }
                const uint64_t x = uint64_t(area.startcol) * wall->unitwidth;
                const uint64_t y = uint64_t(area.startrow) * wall->unitheight;
                if (width == 0 || height == 0 || x > INT32_MAX || y > INT32_MAX || width > UINT32_MAX ||
                    height > UINT32_MAX)
                    continue;
                user.wallAreas[area.wallid].push_back(
                    TVK_RECT{int32_t(x), int32_t(y), uint32_t(width), uint32_t(height)});
            }
        }
    }
    if (user.mdeviceoption == 1) {
        std::shared_ptr<USER_RIGHT> right;
        const TVKRESULT r = resources.GetUserRight(user.oid, RT_MDEVICE, L"", right);
        auto *resourceRight = dynamic_cast<RESOURCE_RIGHT *>(right.get());
        if (!ResultFailed(r) && resourceRight)
            user.mdeviceRights = resourceRight->oids;
    }
}

void FillOnlineUserFromRecord(INNER_ONLINE_USER_RESOURCE &online, const USER_RESOURCE &user)
{
    online.type = user.type;
    online.priority = static_cast<std::int32_t>(user.priority);
    online.permissions = user.permission;
    online.kvmID = user.kvmID;
    online.walloption = user.walloption;
    online.signaloption = user.signaloption;
    online.modeoption = user.modeoption;
    online.planoption = user.planoption;
    online.mdeviceoption = user.mdeviceoption;
}

UserLoginCheck CheckUserLogin(const std::wstring &name, const std::wstring &password)
{
    UserLoginCheck out;
    out.name = name;
    std::shared_ptr<USER_RESOURCE> user = FindUserByName(name);
    const std::string sent = ToUtf8(password);
    if (!user) {
        plexa::os::VerifyPassword(sent, DummyHash());
        out.status = MakeMasterResult(kStatusUnknownUser);
        return out;
    }
    const std::string stored = ToUtf8(user->password);
    out.user = user;
    out.name = name;
    out.checkedHash = stored;
    if (!plexa::os::VerifyPassword(sent, stored)) {
        out.status = MakeMasterResult(kStatusWrongPassword);
    } else {
        out.status = MakeMasterResult(kStatusOk);
        out.passwordHash = stored;
    }
    return out;
}

UserLoginCheck PrecheckLogin(std::u16string_view body)
{
    LoginRequest request = ParseLoginRequest(std::u16string(body));
    UserLoginCheck out = CheckUserLogin(request.name, request.password);
    request.password.assign(request.password.size(), L'\0');
    return out;
}

namespace {
// A check made before the login lock still holds when the user's record has
// not changed since: same name, and the same stored hash (or still no user).
bool StillCurrent(UserLoginCheck &check, const std::wstring &name)
{
    if (check.name != name)
        return false;
    std::shared_ptr<USER_RESOURCE> now = FindUserByName(name);
    if (!check.user)
        return !now;
    if (!now || ToUtf8(now->password) != check.checkedHash)
        return false;
    check.user = now;
    return true;
}

// The signals that windows of the walls the holder sees show. What a wall
// shows, whoever opened it, its viewers see: a window's echo follows the
// wall's right, as the window itself does, not the holder's signal list.
std::set<std::wstring> SignalsOnSeenWalls(CallerView &view)
{
    std::set<std::wstring> shown;
    for (const std::shared_ptr<CWall> &wall : CMultiWall::GetInstance().AllWalls()) {
        const std::shared_ptr<WALL_RESOURCE> record = wall ? wall->Record() : nullptr;
        if (!record || !view.Sees(RT_WALL, record->oid))
            continue;
        std::list<TVK_WINDOW> windows;
        {
            std::shared_lock wallLock(wall->Lock());
            std::shared_lock wndLock(wall->WndMgr().Lock());
            wall->WndMgr().ListWnds(windows, 2, false);
        }
        for (const TVK_WINDOW &w : windows)
            for (const WND_SPATH_NODE &node : w.spathroad)
                if (node.src.type == RT_SIGNAL && !node.src.oid.empty())
                    shown.insert(node.src.oid);
    }
    return shown;
}

} // namespace

void OnKeepLife(const RequestCall &, ResponseSlot &response, UserLogSlot &) { NewResponse<CRespon>(response); }

void OnGetVersion(const RequestCall &, ResponseSlot &response, UserLogSlot &)
{
    auto *r = NewResponse<CmdResultDetail<svc::PLEXA_RELATED_INFO>>(response);
    FillRelatedInfo(r->record);
}

void OnUserLogin(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto &dispatcher = CTVKReqDispatcher::GetInstance();
    const OnlineUserPtr &R = call.user;
    auto *log = NewUserLog<STRUSERLOG>(userLog);

    LoginRequest request = ParseLoginRequest(std::u16string(call.Body()));
    R->name = request.name;
    R->SetUserAgent(request.userAgent);
    log->detail = R->UserAgent;

    UserLoginCheck check;
    if (call.loginCheck && StillCurrent(check = *call.loginCheck, R->name)) {
        // verified before the lock against the record that is still stored
    } else {
        check = CheckUserLogin(R->name, request.password);
    }
    request.password.assign(request.password.size(), L'\0');
    const std::shared_ptr<USER_RESOURCE> &user = check.user;
    if (user)
        R->oid = user->oid;
    log->status = check.status;
    std::string ticket;
    if (!ResultFailed(check.status) && user) {
        FillOnlineUserFromRecord(*R, *user);
        // Other sessions of a user that may not log in twice are closed, and
        // their logout messages go out before this login's message.
        if (!user->allowrepeat)
            dispatcher.KickRepeatedUser(R->name, R->session);
        LoadUserRights(*R, CMultiWall::GetInstance(), CTVKResourceMgr::GetInstance());
        auto msg = std::make_shared<MSG_USER_LOGIN>();
        msg->user = R;
        BroadcastMessage(std::move(msg));
        ticket = NewSessionTicket();
        dispatcher.SetPendingLogin(R->session, LoginState{R, check.passwordHash, ticket});
    }

    auto *r = NewResponse<CmdResultDetail<svc::PLEXA_RELATED_INFO>>(response, log->status);
    FillRelatedInfo(r->record);
    if (user)
        r->record.oid = user->oid;
    r->record.MasterMsgPort = dispatcher.MessagePort();
    r->record.ticket = FromUtf8(ticket);
}

void OnCheckSessionTicket(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // Only the services' own accounts learn who holds a ticket: to anyone
    // else the answer would turn a ticket seen once into another's rights.
    if (!MayAdminister(call.user.get(), RIGHT_DEVICE_SECRETS)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed));
        return;
    }
    svc::Node root;
    std::wstring ticketText;
    std::list<svc::SESSION_TICKET_HOLDER::Named> named;
    std::size_t items = 0;
    if (LoadRequest(call, root)) {
        svc::ReadText(root, L"ticket", ticketText);
        for (pugi::xml_node i = root.element().child("item"); i; i = i.next_sibling("item"))
            ++items;
        if (RefuseTooManyItems(items, response, userLog))
            return;
        for (pugi::xml_node i = root.element().child("item"); i; i = i.next_sibling("item")) {
            svc::Node n(i, 1);
            svc::SESSION_TICKET_HOLDER::Named one;
            one.type = svc::AttrResourceType(n);
            one.oid = svc::AttrText(n, L"oid");
            named.push_back(std::move(one));
        }
    }
    const std::string ticket = ToUtf8(ticketText);
    OnlineUserPtr holder =
        LooksLikeSessionTicket(ticket) ? CTVKReqDispatcher::GetInstance().UserOfTicket(ticket) : nullptr;
    if (!holder) {
        // The service asks on behalf of a peer that presented the ticket,
        // not as an act of its own account: no user-log row under the
        // service's name, or any stranger's made-up tickets would fill the
        // log as the administrator's failures.
        AnswerStatus(response, nullptr, MakeMasterResult(kStatusTicketUnknown));
        return;
    }
    auto *r = NewResponse<CmdResultDetail<svc::SESSION_TICKET_HOLDER>>(response);
    NewUserLog<INNER_USERLOG>(userLog);
    r->record.name = holder->name;
    r->record.oid = holder->oid;
    r->record.permissions = holder->permissions;
    CallerView view(holder.get());
    MarkTicketItems(
        named,
        [](std::int32_t type, const std::wstring &oid) {
            return (type == RT_SIGNAL || type == RT_WALL) && !oid.empty() &&
                   CTVKResourceMgr::GetInstance().GetResource(type, oid) != nullptr;
        },
        [&view](std::int32_t type, const std::wstring &oid) {
            return view.Sees(type, oid);
        },
        [&view] { return SignalsOnSeenWalls(view); });
    r->record.items = std::move(named);
}

void MarkTicketItems(std::list<svc::SESSION_TICKET_HOLDER::Named> &named,
                     const std::function<bool(std::int32_t type, const std::wstring &oid)> &known,
                     const std::function<bool(std::int32_t type, const std::wstring &oid)> &sees,
                     const std::function<std::set<std::wstring>()> &signalsOnSeenWalls)
{
    std::optional<std::set<std::wstring>> onSeenWalls; // read once, when a signal needs it
    for (auto &one : named) {
        const bool held = known(one.type, one.oid);
        one.visible = held && sees(one.type, one.oid);
        // Steering a camera takes the holder's own right on it; seeing it on
        // a wall the holder uses is enough only to play it.
        one.control = one.visible && one.type == RT_SIGNAL;
        if (held && !one.visible && one.type == RT_SIGNAL) {
            if (!onSeenWalls)
                onSeenWalls = signalsOnSeenWalls();
            one.visible = onSeenWalls->count(one.oid) != 0;
        }
    }
}

void OnUserLogout(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    const OnlineUserPtr &R = call.user;
    auto &dispatcher = CTVKReqDispatcher::GetInstance();
    dispatcher.LogoutSession(R->session);
    // With no operator logged in any more, this master goes off line at its
    // upper masters as it does when the last logged-in session closes.
    if (!dispatcher.IsAnyUserOnline())
        CSubCenterMgr::GetInstance().SetOnline(false);
    auto *log = NewUserLog<STRUSERLOG>(userLog);
    svc::Node root;
    if (LoadRequest(call, root))
        svc::ReadText(root, L"LogoutDesc", log->detail);
    NewResponse<CRespon>(response);
    auto msg = std::make_shared<MSG_USER_LOGOUT>(kLogoutByUser);
    msg->user = R;
    BroadcastMessage(std::move(msg));
}

void OnEnumOnlineUser(const RequestCall &, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<std::shared_ptr<ONLINE_USER_RESOURCE>>>>(response);
    for (const auto &u : CTVKReqDispatcher::GetInstance().OnlineUsers())
        r->record.push_back(u);
    NewUserLog<INNER_USERLOG>(userLog);
}

} // namespace qsv::handlers
