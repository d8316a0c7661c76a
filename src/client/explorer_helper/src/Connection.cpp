// The connection controller: connection state, the login record and the two
// receivers installed in the client protocol library. One mutex guards the
// flags and the record; the host's callback and every request run outside it.
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include "MsgDispatcher_p.h"
#include "Text_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/Resolve.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>

using namespace plexa::protocol;

namespace {

// Wipes a secret's characters before its memory is given back.
void Wipe(std::wstring &s)
{
    std::fill(s.begin(), s.end(), L'\0');
    s.clear();
}

// Digits and dots only, exactly three dots, no empty part: used as given.
// Digits and dots otherwise: unusable. Anything else: a name to look up.
bool DottedAddress(const std::string &host, std::string &dotted)
{
    if (host.empty())
        return false;
    const bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
    if (!numeric)
        return vasync::ResolveIPv4(host, dotted);
    if (std::count(host.begin(), host.end(), '.') != 3)
        return false;
    if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos)
        return false;
    dotted = host;
    return true;
}

class CVMsgController {
public:
    static CVMsgController &Instance()
    {
        static CVMsgController controller;
        return controller;
    }

    static int OnServerMessage(std::shared_ptr<TVKMSG> message)
    {
        std::shared_ptr<CMsgDispatcherBase> dispatcher = Instance().dispatcher_;
        if (dispatcher)
            dispatcher->Dispatch(&message);
        return 0;
    }

    static void OnConnectEvent(unsigned status, unsigned module, const char *host, int)
    {
        CVMsgController &self = Instance();
        const std::wstring wide = shared::UTF8ToUTF16(host ? host : "");
        CONNECT_CALLBACK callback = nullptr;
        std::uintptr_t context = 0;
        {
            std::lock_guard<std::mutex> g(self.lock_);
            if (wide != self.login_.host)
                return; // a replaced or dropped connection
            // The state follows every event, also while the host hears none:
            // a loss missed here would make the next connect to this master
            // answer "already connected" over a closed connection.
            self.connected_ = status == 0;
            if (!self.eventsOn_)
                return;
            callback = self.callback_;
            context = self.context_;
        }
        if (callback)
            callback(status, module, wide.c_str(), context);
    }

    void Init(CONNECT_CALLBACK callback, std::uintptr_t context)
    {
        const std::uint64_t started = DllInit();
        {
            std::lock_guard<std::mutex> g(lock_);
            protocolStarted_ = true;
            callback_ = callback;
            context_ = context;
        }
        if (ResultStatus(started) == 0)
            Attach(true);
    }

    // Switching off stops the messages and the host's connection callback;
    // the controller's own event receiver stays until Uninit.
    std::uint64_t Attach(bool on)
    {
        SetTVKMsgReceiver(on ? &CVMsgController::OnServerMessage : nullptr);
        {
            std::lock_guard<std::mutex> g(lock_);
            eventsOn_ = on;
        }
        return SetConnectEventReceiver(&CVMsgController::OnConnectEvent);
    }

    void Uninit()
    {
        bool started = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            callback_ = nullptr;
            context_ = 0;
            started = protocolStarted_;
        }
        Attach(false);
        SetConnectEventReceiver(nullptr);
        Disconnect();
        if (started)
            DllUninit();
    }

    std::uint64_t Connect(unsigned *status, const std::wstring &address, unsigned defaultPort)
    {
        const CCtrlString ctrl(address);
        std::wstring host;
        ctrl.GetHostName(host);
        unsigned port = ctrl.GetPort(defaultPort);
        if (port == 0 || port >= 65535)
            port = defaultPort;
        std::string dotted;
        if (!DottedAddress(shared::UTF16ToUTF8(host), dotted)) {
            *status = kBadAddress;
            return 0;
        }
        const std::wstring wideDotted = shared::UTF8ToUTF16(dotted);
        {
            std::lock_guard<std::mutex> g(lock_);
            if (connected_ && login_.host == wideDotted) {
                *status = kAlreadyConnected;
                return 0;
            }
        }
        DisConnect();
        {
            std::lock_guard<std::mutex> g(lock_);
            ForgetConnection();
            login_.host = wideDotted;
            login_.port = port;
        }
        const std::uint64_t r = ConnectToTVK(dotted.c_str(), int(port), 0);
        if (ResultStatus(r) == 0) {
            *status = kConnecting;
        } else {
            std::lock_guard<std::mutex> g(lock_);
            login_.host.clear();
            *status = kNoService;
        }
        return r;
    }

    std::uint64_t Login(const std::wstring &user, std::wstring password, const wchar_t *userAgent, LOGIN_REPLY *reply)
    {
        bool logoutFirst = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!connected_) {
                Wipe(password);
                return MakeResult(kModuleProtocol, kStatusNotConnected);
            }
            logoutFirst = loggedIn_;
            loggedIn_ = false;
            ClearSessionFields();
            Wipe(login_.password);
        }
        if (logoutFirst)
            QSV_Logout(nullptr);
        LOGIN_REPLY scratch;
        LOGIN_REPLY &info = reply ? *reply : scratch;
        const std::uint64_t r = QSV_Login(user.c_str(), password.c_str(), userAgent, info);
        std::lock_guard<std::mutex> g(lock_);
        if (ResultStatus(r) != 0) {
            Wipe(password);
            return r;
        }
        loggedIn_ = true;
        login_.userName = user;
        login_.password = std::move(password);
        login_.serverVersion = info.version;
        login_.ecnVersion = info.ecn;
        login_.softVersion = info.softversion;
        login_.serverName = info.name;
        login_.masterMsgPort = info.MasterMsgPort;
        login_.userId = info.oid;
        login_.productName = info.ProductName;
        login_.productVersion = info.ProductVersion;
        login_.loginNumber = info.LoginNumber;
        return r;
    }

    void Logout(const wchar_t *description)
    {
        bool send = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            send = loggedIn_;
            loggedIn_ = false;
        }
        if (send)
            QSV_Logout(description);
        std::lock_guard<std::mutex> g(lock_);
        ClearSessionFields();
        // A logged-out client is no administrator; a failed login, by
        // contrast, keeps the id until another login replaces it.
        login_.userId.clear();
        Wipe(login_.password);
    }

    void Disconnect()
    {
        DisConnect();
        std::lock_guard<std::mutex> g(lock_);
        ForgetConnection();
    }

    void VerifyAddress(std::wstring &ctrlString)
    {
        CCtrlString ctrl(ctrlString);
        std::wstring host;
        ctrl.GetHostName(host);
        const bool loopBack = (host.size() >= 4 && core_text::SameNoCase(host.substr(0, 4), L"127.")) ||
                              core_text::SameNoCase(host, L"localhost");
        if (!loopBack)
            return;
        std::lock_guard<std::mutex> g(lock_);
        ctrl.SetHostName(login_.host);
        ctrlString = ctrl.GetUrl();
    }

    // Without an id from the login, the user's record in the local store
    // gives it; the look-up runs outside the lock (it may ask the master).
    // A copy: a login on another thread changes the field.
    std::wstring UserId()
    {
        std::wstring name;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!login_.userId.empty() || login_.userName.empty())
                return login_.userId;
            name = login_.userName;
        }
        TVK_RESOURCE_PTR user;
        if (FindLocalResourceByName(RT_USER, name, user) && user) {
            std::lock_guard<std::mutex> g(lock_);
            if (login_.userId.empty() && login_.userName == name)
                login_.userId = user->oid;
        }
        std::lock_guard<std::mutex> g(lock_);
        return login_.userId;
    }

    bool Admin()
    {
        UserId(); // looks the id up when the login gave none
        std::lock_guard<std::mutex> g(lock_);
        return core_text::SameNoCase(login_.userId, L"RT_USER.admin");
    }

    void Copy(LOGIN_INFO *info)
    {
        if (!info)
            return;
        std::lock_guard<std::mutex> g(lock_);
        *info = login_;
    }

private:
    CVMsgController() : dispatcher_(std::make_shared<CMsgDispacher>()) { dispatcher_->RegisterHandlers(); }

    // Under lock_.
    void ClearSessionFields()
    {
        login_.userName.clear();
        login_.serverVersion.clear();
        login_.ecnVersion.clear();
        login_.softVersion.clear();
        login_.serverName.clear();
        login_.masterMsgPort = 0;
        login_.loginNumber = 0;
    }
    // Under lock_. loggedIn_ stays, so that the next login logs out first.
    void ForgetConnection()
    {
        connected_ = false;
        login_.host.clear();
        login_.userName.clear();
        Wipe(login_.password);
    }

    std::shared_ptr<CMsgDispatcherBase> dispatcher_;
    std::mutex lock_;
    std::uintptr_t context_ = 0;
    CONNECT_CALLBACK callback_ = nullptr;
    bool protocolStarted_ = false;
    bool loggedIn_ = false;
    bool connected_ = false;
    bool eventsOn_ = false; // the host hears connection events
    LOGIN_INFO login_;
};

} // namespace

void InitConnection(CONNECT_CALLBACK callback, std::uintptr_t context)
{
    CVMsgController::Instance().Init(callback, context);
}
void UnitConnection() { CVMsgController::Instance().Uninit(); }
std::uint64_t EnableServerMsg(std::uint8_t enable) { return CVMsgController::Instance().Attach(enable != 0); }

std::uint64_t Connect2Server(unsigned *status, std::wstring address, unsigned defaultPort)
{
    if (!status)
        return MakeResult(kModuleNotInit, 0x1012);
    try {
        return CVMsgController::Instance().Connect(status, address, defaultPort);
    } catch (...) {
        *status = kNoService;
        return MakeResult(kModuleProtocol, kStatusNoSocket);
    }
}

std::uint64_t Login2Server(std::wstring user, std::wstring password, const wchar_t *userAgent, LOGIN_REPLY *reply)
{
    try {
        return CVMsgController::Instance().Login(user, std::move(password), userAgent, reply);
    } catch (...) {
        return MakeResult(kModuleProtocol, kStatusNoSocket);
    }
}

void LogoutServer(const wchar_t *description) { CVMsgController::Instance().Logout(description); }
void DisconnectServer() { CVMsgController::Instance().Disconnect(); }
void VerifyLoginAddr(std::wstring &ctrlString) { CVMsgController::Instance().VerifyAddress(ctrlString); }
std::wstring GetCurUerID() { return CVMsgController::Instance().UserId(); }
std::uint8_t IsAdmin() { return CVMsgController::Instance().Admin() ? 1 : 0; }
void GetLoginInfo(LOGIN_INFO *info) { CVMsgController::Instance().Copy(info); }
