// The kit client and the transport of the Orv620T driver (see KitClient.h).
#include <QSV_Orv620T/KitClient.h>

#include <Connection/Connection.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_DriverFramework/ConnectionString.h>
#include <QSV_DriverFramework/DriverLog.h>
#include <QSV_OrvText/OrvEncoders.h>

#include <limits>

namespace orv620t {

namespace kit = TConnection;

namespace {

constexpr PROC_RESULT kOk = MakeDriverResult(0);
constexpr PROC_RESULT kNothing = MakeDriverResult(kStatusNothing);
constexpr PROC_RESULT kLoginFailed = MakeDriverResult(kStatusLoginFailed);
constexpr PROC_RESULT kThrew = MakeDriverResult(kStatusKitThrew);

int32_t Number(const PROC_PARAM_MAP &params, const wchar_t *key) { return orv::ReadParam(params, key); }
int32_t KitScreen(const PROC_PARAM_MAP &params) { return Number(params, L"SysId") + kScreenBase; }
int32_t KitWindow(const PROC_PARAM_MAP &params) { return Number(params, L"WinID") - kWindowBase; }

// The window record of an open (colour and screen set) or a move.
kit::ScreenWindowInfo WindowRecord(const PROC_PARAM_MAP &params, bool open)
{
    kit::ScreenWindowInfo w;
    w.windowId = KitWindow(params);
    w.screenId = open ? KitScreen(params) : 0;
    const int32_t x = Number(params, L"WinX"), y = Number(params, L"WinY");
    w.left = x;
    w.right = x + Number(params, L"WinW");
    w.top = y;
    w.bottom = y + Number(params, L"WinH");
    w.color = open ? 0xFFA200 : 0;
    w.channel = Number(params, L"CollectChannel");
    return w;
}

// A kit call answering {0} on 0, `refused` otherwise and {4100} when the kit
// throws; without a handle nothing is called.
template <class F> PROC_RESULT KitCall(uint64_t handle, F &&call, PROC_RESULT refused = kNothing)
{
    if (!handle)
        return kNothing;
    try {
        return call() == 0 ? kOk : refused;
    } catch (...) {
        return kThrew;
    }
}

} // namespace

// ---- kit client --------------------------------------------------------------

COrv620T_TcpClient::~COrv620T_TcpClient() { Close(); }

PROC_RESULT COrv620T_TcpClient::Connect(const std::string &host, int32_t port, const std::string &user,
                                        const std::string &password, const KitNetEvents &events)
{
    std::lock_guard l(m_lock);
    if (m_state == Closed)
        return kLoginFailed;
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_handle = 0;
    PROC_RESULT answer = kLoginFailed;
    if (m_user.empty())
        return answer;
    try {
        m_state = LoggingIn;
        const uint64_t zero = 0;
        uint64_t handle = 0;
        kit::Init(7, &handle, &zero);
        m_handle = handle;
        m_initHandle = handle;
        if (!handle)
            return answer;
        // Registered before the login: a loss between the login and a later
        // registration would never be seen, and the client would stay
        // "logged in" on a dead handle.
        if (events.callback && kit::SetNetEventCallback(handle, events.callback, events.user) != 0)
            return answer;
        int32_t error = 0;
        if (kit::Login(handle, m_user, m_password, m_host, std::to_string(m_port), 1, 1, "", "", &error) == 0) {
            answer = kOk;
            m_state = LoggedIn;
        }
    } catch (...) {
    }
    return answer;
}

void COrv620T_TcpClient::Close()
{
    std::lock_guard l(m_lock);
    CloseLocked();
}

void COrv620T_TcpClient::CloseLocked()
{
    m_initHandle = 0;
    if (const uint64_t handle = m_handle.exchange(0)) {
        try {
            kit::Logout(handle);
        } catch (...) {
        }
    }
    {
        std::lock_guard s(m_screenLock);
        m_screens.clear();
    }
    m_state = Closed;
}

PROC_RESULT COrv620T_TcpClient::GetScreens(std::map<std::wstring, orv::Rect> &screens)
{
    std::lock_guard s(m_screenLock);
    if (m_screens.empty()) {
        const uint64_t handle = m_handle;
        if (!handle)
            return kNothing;
        std::list<kit::ScreenInfo> records;
        try {
            std::list<int32_t> ids;
            kit::GetScreenList(handle, ids);
            for (int32_t id : ids) {
                kit::ScreenInfo info;
                if (kit::GetScreenInfo(handle, id, info) == 0)
                    records.push_back(info);
            }
        } catch (...) {
            records.clear();
        }
        for (const auto &info : records) {
            // The wall's size in 64 bits: a screen whose size does not fit a
            // rectangle of 32-bit pixels is left out.
            const int64_t width = int64_t(info.columns) * info.unitWidth;
            const int64_t height = int64_t(info.rows) * info.unitHeight;
            if (width < 0 || height < 0 || width > std::numeric_limits<int32_t>::max() ||
                height > std::numeric_limits<int32_t>::max()) {
                DRVFW_LOG_ERROR(L"Screen {0} left out: its size does not fit.", std::to_wstring(info.id));
                continue;
            }
            m_screens[std::to_wstring(info.id - kScreenBase)] =
                orv::Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
        }
    }
    if (m_screens.empty())
        return kNothing;
    for (const auto &[key, rect] : m_screens)
        screens[key] = rect;
    return kOk;
}

PROC_RESULT COrv620T_TcpClient::GetSignals(std::list<CARD_INFO> &cards)
{
    try {
        std::list<uint16_t> signals;
        if (kit::GetSignalList(m_handle, signals) != 0)
            return kLoginFailed;
        for (uint16_t id : signals) {
            CARD_INFO card;
            card.slot = id;
            card.signalOutputs.insert(static_cast<uint32_t>(Str2SignalOutput(L"IPVIDEO")));
            cards.push_back(card);
        }
        return kOk;
    } catch (...) {
        return kLoginFailed;
    }
}

PROC_RESULT COrv620T_TcpClient::OpenWindow(const PROC_PARAM_MAP &params)
{
    const kit::ScreenWindowInfo w = WindowRecord(params, true);
    return KitCall(m_handle, [&] { return kit::SetOpenScreenWindow(m_handle, w.screenId, {w}); });
}

PROC_RESULT COrv620T_TcpClient::MoveWindow(const PROC_PARAM_MAP &params)
{
    const kit::ScreenWindowInfo w = WindowRecord(params, false);
    return KitCall(m_handle, [&] { return kit::SetScreenWindowParam(m_handle, KitScreen(params), {w}); });
}

PROC_RESULT COrv620T_TcpClient::CloseWindow(const PROC_PARAM_MAP &params)
{
    return KitCall(m_handle,
                   [&] { return kit::SetCloseScreenWindow(m_handle, KitScreen(params), {KitWindow(params)}); });
}

PROC_RESULT COrv620T_TcpClient::CloseAllWindows(const PROC_PARAM_MAP &params)
{
    return KitCall(m_handle, [&] { return kit::SetCloseAllScreenWindows(m_handle, KitScreen(params)); });
}

PROC_RESULT COrv620T_TcpClient::Restack(const PROC_PARAM_MAP &params)
{
    const int32_t screen = KitScreen(params), window = KitWindow(params);
    if (Number(params, L"WinImageSetTop") < 1)
        return KitCall(
            m_handle, [&] { return kit::SetScreenWindowOnBottom(m_handle, screen, {window}); },
            MakeDriverResult(kStatusLowerFailed));
    return KitCall(
        m_handle, [&] { return kit::SetScreenWindowOnTop(m_handle, screen, {window}); },
        MakeDriverResult(kStatusRaiseFailed));
}

PROC_RESULT COrv620T_TcpClient::SetWindowOption(const PROC_PARAM_MAP &params)
{
    if (KitWindow(params) < 0)
        return kNothing;
    PROC_RESULT answer = kNothing;
    if (!orv::TextParam(params, L"WinImageSetTop").empty())
        answer = Restack(params);
    return orv::AnswerWindowFlags(params, answer);
}

PROC_RESULT COrv620T_TcpClient::SetEchoTest(const PROC_PARAM_MAP &params)
{
    if (!orv::TextParam(params, L"Brightnesspct").empty())
        return MakeDriverResult(kStatusOptionRefused);
    if (!m_handle)
        return kNothing;
    const std::wstring type = orv::TextParam(params, L"TestPic_OutPut_Type");
    int32_t pattern = 4;
    uint32_t color = 0;
    if (type == L"TEST_PIC_1") {
        pattern = Number(params, L"TestPic_Grid_Count");
    } else if (type == L"TEST_PIC_16") {
        pattern = 0;
        color = (uint32_t(Number(params, L"Red")) & 0xFF) | (uint32_t(Number(params, L"Green")) & 0xFF) << 8 |
                (uint32_t(Number(params, L"Blue")) & 0xFF) << 16;
    }
    return KitCall(m_handle, [&] { return kit::SetScreenEchoTest(m_handle, 1, KitScreen(params), color, pattern); });
}

PROC_RESULT COrv620T_TcpClient::QueryWorkspaces(drvfw::ProcessorReply &reply)
{
    std::list<WorkspaceInfo> list;
    const PROC_RESULT r = KitCall(m_handle, [&] { return kit::GetWorkspace(m_handle, list); });
    if (ProcResultStatus(r) == 0)
        reply.workspaces = std::move(list);
    return r;
}

PROC_RESULT COrv620T_TcpClient::QueryDeviceNodes(drvfw::ProcessorReply &reply)
{
    std::list<DeviceNodeInfo> list;
    const PROC_RESULT r = KitCall(m_handle, [&] { return kit::GetDeviceNode(m_handle, 1, 0, {}, list); });
    if (ProcResultStatus(r) == 0)
        reply.deviceNodes = std::move(list);
    return r;
}

PROC_RESULT COrv620T_TcpClient::AddWorkspaces(drvfw::ProcessorReply &reply)
{
    if (!m_handle)
        return kNothing;
    PROC_RESULT answer = kNothing;
    try {
        for (const WorkspaceInfo &w : reply.workspaces) {
            int32_t id = -1;
            if (kit::AddWorkspace(m_handle, w, &id) == 0) {
                answer = kOk;
                reply.status.status = kOk;
            }
        }
    } catch (...) {
        answer = kThrew;
    }
    return answer;
}

PROC_RESULT COrv620T_TcpClient::SetWorkspaces(drvfw::ProcessorReply &reply)
{
    if (!m_handle)
        return kNothing;
    PROC_RESULT answer = kNothing;
    for (const WorkspaceInfo &w : reply.workspaces) {
        try {
            if (kit::SetWorkspace(m_handle, w) == 0) {
                answer = kOk;
                reply.status.status = kOk;
            }
        } catch (...) {
            answer = kThrew;
        }
    }
    return answer;
}

PROC_RESULT COrv620T_TcpClient::DeleteWorkspaces(drvfw::ProcessorReply &reply)
{
    const PROC_RESULT r = KitCall(m_handle, [&] { return kit::DeleteWorkspace(m_handle, reply.workspaceIds); });
    if (ProcResultStatus(r) == 0)
        reply.status.status = kOk;
    return r;
}

// ---- transport ---------------------------------------------------------------

COrv620T_TCP::~COrv620T_TCP() { Close(); }

bool COrv620T_TCP::Open(const std::wstring &host, uint16_t port, const std::wstring &user,
                        const std::wstring &password, const KitNetEvents &events)
{
    if (!m_client)
        m_client = std::make_shared<COrv620T_TcpClient>();
    if (host.empty())
        return false;
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    std::string narrowHost, narrowUser, narrowPassword;
    w2s(host.c_str(), static_cast<int>(host.size()), narrowHost);
    w2s(user.c_str(), static_cast<int>(user.size()), narrowUser);
    w2s(password.c_str(), static_cast<int>(password.size()), narrowPassword);
    if (port == 0)
        return false;
    if (ProcResultStatus(m_client->Connect(narrowHost, port, narrowUser, narrowPassword, events)) != 0) {
        Close();
        return false;
    }
    return true;
}

bool COrv620T_TCP::Close()
{
    if (m_client) {
        m_client->Close();
        m_client.reset();
        m_host.clear();
        m_port = 0;
        m_user.clear();
        m_password.clear();
    }
    return true;
}

bool COrv620T_TCP::IsConnected(const std::wstring &host, uint16_t port)
{
    if (host != m_host || port != m_port) {
        Close();
        return false;
    }
    return IsOnline();
}

} // namespace orv620t
