// The master session: version, login, logout, online systems, and Request.
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include "Exchange_p.h"
#include "TransportAccess_p.h"
#include "Values_p.h"

#include <plexa_os/Paths.h>


using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

constexpr std::uint32_t kSessionTimeoutMs = 4000;

void ReadSystemInfo(Node &root, MASTER_SYSTEM_INFO &info)
{
    XNode r = ReplyRecord(root);
    info.version = ReadText(r, "version");
    info.ecn = ReadText(r, "ecn");
    info.softversion = ReadText(r, "softversion");
    info.name = ReadText(r, "name");
    ReadI32(r, "MasterMsgPort", info.MasterMsgPort);
    ReadU64(r, "StartupTime", info.StartupTime);
    ReadU64(r, "RunningTime", info.RunningTime);
    info.LastRunStatus = ReadText(r, "LastRunStatus");
    info.oid = ReadText(r, "oid");
    info.ProductName = ReadText(r, "ProductName");
    info.ProductVersion = ReadText(r, "ProductVersion");
    ReadI32(r, "LoginNumber", info.LoginNumber);
    info.ticket = ReadText(r, "ticket");
}

// The ticket of the current login, kept with the request connection.
void KeepTicket(const std::wstring &ticket)
{
    if (auto client = RequestClient())
        client->SetSessionTicket(ticket);
}

// The program's folder with a trailing separator: what the master records as
// the client's location when the caller names none.
std::wstring DefaultClientPath()
{
    std::wstring dir = plexa::os::ExecutableDir().wstring();
    if (!dir.empty() && dir.back() != L'/')
        dir += L'/';
    return dir;
}

// Overwrites a secret's characters before the string lets go of them.
void Wipe(std::wstring &s)
{
    for (auto &c : s)
        c = L'\0';
    s.clear();
}

} // namespace

std::uint64_t GetTVKVersion(MASTER_SYSTEM_INFO &info)
{
    RequestSpec r;
    r.code = 0x1001;
    r.timeoutMs = kSessionTimeoutMs;
    return Exchange(r, {}, [&](Node &root) { ReadSystemInfo(root, info); });
}

std::uint64_t QSV_Login(const wchar_t *user, const wchar_t *password, const wchar_t *clientPath,
                        MASTER_SYSTEM_INFO &info)
{
    if (!Initialised())
        return kNotInitialised;
    std::wstring pwd = password ? password : L"";
    const std::wstring name = user ? user : L"";
    const std::wstring agent = clientPath ? std::wstring(clientPath) : DefaultClientPath();
    const std::wstring callerName = info.name;

    RequestSpec r;
    r.code = 0x1002;
    r.timeoutMs = kSessionTimeoutMs;
    std::wstring end;
    r.end = &end;
    const std::uint64_t result = Exchange(
        r,
        [&](Node &root) {
            WriteText(root.element(), "name", name);
            WriteText(root.element(), "pwd", pwd);
            WriteText(root.element(), "User-Agent", agent);
        },
        [&](Node &root) { ReadSystemInfo(root, info); });

    KeepTicket(ResultStatus(result) == 0 ? info.ticket : std::wstring());
    auto receiver = MessageReceiver();
    auto client = RequestClient();
    if (ResultStatus(result) == 0 && receiver && client) {
        if (info.name.empty())
            info.name = callerName;
        // The receiver keeps the credentials for its log-in after a reconnect.
        receiver->Connect(client->GetHost(), info.MasterMsgPort, name.c_str(), pwd.c_str(), agent.c_str());
    } else if (receiver) {
        receiver->WipeCredentials();
    }
    Wipe(pwd);
    return result;
}

std::uint64_t QSV_Logout(const wchar_t *user)
{
    KeepTicket({});
    RequestSpec r;
    r.code = 0x1003;
    r.timeoutMs = user ? kSessionTimeoutMs : 0;
    const std::wstring name = user ? user : L"";
    const std::uint64_t result = Exchange(r, [&](Node &root) { WriteText(root.element(), "LogoutDesc", name); }, {});
    if (auto receiver = MessageReceiver())
        receiver->WipeCredentials();
    return result;
}

bool QSV_GetSessionTicket(std::wstring &ticket)
{
    auto client = RequestClient();
    ticket = client ? client->SessionTicket() : std::wstring();
    return !ticket.empty();
}

std::uint64_t EnumKXLOnlineSystem(const wchar_t *address, std::vector<ONLINE_SYSTEM> &systems, unsigned timeoutMs,
                                  std::wstring &end)
{
    RequestSpec r;
    r.code = 0x1007;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    const std::wstring text = address ? address : L"";
    return Exchange(
        r, [&](Node &root) { WriteText(root.element(), "record", text); },
        [&](Node &root) {
            systems.clear();
            ReadItems(ReplyRecord(root), systems, [](XNode i, ONLINE_SYSTEM &s) {
                ReadAttrU32(i, "sysid", s.sysid);
                ReadItems(i.child("cubeid"), s.cubeid, [](XNode c, std::uint16_t &v) {
                    if (pugi::xml_text t = c.text())
                        v = std::uint16_t(t.as_uint(0));
                });
                ReadU32(i, "row", s.row);
                ReadU32(i, "column", s.column);
            });
        });
}

std::uint64_t Request(int code, const std::wstring &body, int timeoutMs, std::wstring *reply)
{
    const std::u16string u16 = apitext::WideToUtf16(body);
    return RawExchange(std::uint32_t(code), u16, timeoutMs < 0 ? 0xFFFFFFFFu : std::uint32_t(timeoutMs), reply);
}
