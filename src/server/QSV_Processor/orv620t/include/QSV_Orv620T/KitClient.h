// The Orv620T driver's way to its processor: the Connection kit.
//
// COrv620T_TcpClient is one kit login (Init, Login, Logout) and one
// operation per kit function the driver uses, each turning the driver's
// parameter map or reply record into the kit's arguments and the kit's
// answer into a driver result. It is the window table's link (the kit does a
// whole window operation in one call). COrv620T_TCP is the model's
// transport: it owns one kit client and keeps the connection data.
//
// Numbering toward the kit: kit screen id = SysId + 30000, kit window id =
// WinID - 9999; coordinates are wall pixels.
//
// Threads: connect and close of one client are serialised by its mutex; the
// screen cache has a mutex of its own; the other operations take no lock and
// rely on the model, which never closes a client while a command uses it.
#pragma once

#include <QSV_DriverFramework/DriverRecords.h>
#include <QSV_DriverFramework/TextCommand.h>
#include <QSV_OrvText/WndMgr.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orv620t {

inline constexpr int32_t kScreenBase = 30000;
inline constexpr int32_t kWindowBase = 9999;
inline constexpr uint32_t kStatusLoginFailed = 4098;
inline constexpr uint32_t kStatusKitThrew = 4100;
inline constexpr uint32_t kStatusRaiseFailed = 4109;
inline constexpr uint32_t kStatusLowerFailed = 4110;
inline constexpr uint32_t kStatusNothing = 0x80000000u;
inline constexpr uint32_t kStatusOptionRefused = 0x80000002u;

// The kit's network-event callback of a login and its user value.
struct KitNetEvents {
    void (*callback)(uint64_t handle, int32_t flag, void *user) = nullptr;
    void *user = nullptr;
};

class COrv620T_TcpClient : public orv::WindowLink {
public:
    enum State : int32_t { LoggedIn = 0, New = 1, Closed = 2, LoggingIn = 3 };

    COrv620T_TcpClient() = default;
    ~COrv620T_TcpClient() override;
    COrv620T_TcpClient(const COrv620T_TcpClient &) = delete;
    COrv620T_TcpClient &operator=(const COrv620T_TcpClient &) = delete;

    // Init and Login. {4098} for a closed client, an empty user name, a zero
    // handle or a refused login; an exception of the kit is caught. The
    // network-event callback, when given, is registered between Init and
    // Login, so that a loss right after the login is reported too.
    PROC_RESULT Connect(const std::string &host, int32_t port, const std::string &user, const std::string &password,
                        const KitNetEvents &events = {});
    // Final: logs out; the client refuses to connect again.
    void Close();
    bool IsOnline() const { return m_state == LoggedIn; }
    uint64_t Handle() const { return m_handle; }

    // Screen number text (kit id - 30000) -> {0, 0, width, height}; loaded
    // once, then served from memory until Close.
    PROC_RESULT GetScreens(std::map<std::wstring, orv::Rect> &screens);
    // One IP-video input card per kit signal.
    PROC_RESULT GetSignals(std::list<CARD_INFO> &cards);

    PROC_RESULT OpenWindow(const PROC_PARAM_MAP &params);
    PROC_RESULT MoveWindow(const PROC_PARAM_MAP &params);
    PROC_RESULT CloseWindow(const PROC_PARAM_MAP &params);
    PROC_RESULT CloseAllWindows(const PROC_PARAM_MAP &params);
    PROC_RESULT SetWindowOption(const PROC_PARAM_MAP &params);
    PROC_RESULT SetEchoTest(const PROC_PARAM_MAP &params);

    PROC_RESULT QueryWorkspaces(drvfw::ProcessorReply &reply);
    PROC_RESULT QueryDeviceNodes(drvfw::ProcessorReply &reply);
    PROC_RESULT AddWorkspaces(drvfw::ProcessorReply &reply);
    PROC_RESULT SetWorkspaces(drvfw::ProcessorReply &reply);
    PROC_RESULT DeleteWorkspaces(drvfw::ProcessorReply &reply);

    // The kit family sends no texts.
    PROC_RESULT SendData(const uint8_t *, size_t) { return MakeDriverResult(kStatusLoginFailed); }
    PROC_RESULT SendCmdList(drvfw::TextCommandList &) { return MakeDriverResult(kStatusNothing); }

    // orv::WindowLink
    PROC_RESULT Open(PROC_PARAM_MAP &params, const orv::SystemRects &) override { return OpenWindow(params); }
    PROC_RESULT Move(PROC_PARAM_MAP &params, const orv::SystemRects *) override { return MoveWindow(params); }
    PROC_RESULT Close(PROC_PARAM_MAP &params) override { return CloseWindow(params); }
    PROC_RESULT CloseAll(PROC_PARAM_MAP &params) override { return CloseAllWindows(params); }
    PROC_RESULT SetOption(PROC_PARAM_MAP &params) override { return SetWindowOption(params); }
    // The kit sets no crop.
    PROC_RESULT SetCrop(PROC_PARAM_MAP &) override { return MakeDriverResult(kStatusNothing); }

private:
    void CloseLocked();
    PROC_RESULT Restack(const PROC_PARAM_MAP &params);

    std::mutex m_lock; // connect and close
    std::string m_host, m_user, m_password;
    int32_t m_port = 0;
    std::atomic<int32_t> m_state{New};
    std::atomic<uint64_t> m_handle{0};
    uint64_t m_initHandle = 0;

    std::mutex m_screenLock;
    std::map<std::wstring, orv::Rect> m_screens;
};

class COrv620T_TCP : public drvfw::CCommBase {
public:
    ~COrv620T_TCP() override;
    // Logs in (a new kit client when none is held); false for an empty host,
    // port 0 or a refused login, after which the client is dropped. The
    // network events of the login go to `events` from before the login on.
    bool Open(const std::wstring &host, uint16_t port, const std::wstring &user, const std::wstring &password,
              const KitNetEvents &events = {});
    bool Open(const std::wstring &host, uint16_t port) override { return Open(host, port, m_user, m_password); }
    // The kit speaks only its own calls, never raw bytes: the link's raw send
    // has nothing to pass on, and the kit's commands go through the client.
    bool Send(const uint8_t *, size_t) override { return true; }
    std::wstring GetHost() override { return m_host; }
    std::shared_ptr<COrv620T_TcpClient> GetClient() const { return m_client; }
    // Logs out and drops the client; forgets the connection data.
    bool Close();
    // Logged in to exactly this host and port; otherwise the client is
    // dropped (a later Open logs in anew).
    bool IsConnected(const std::wstring &host, uint16_t port);
    bool IsOnline() const { return m_client && m_client->IsOnline(); }
    uint64_t GetKitHandle() const { return m_client ? m_client->Handle() : 0; }

private:
    std::wstring m_host;
    uint16_t m_port = 0;
    std::wstring m_user;
    std::wstring m_password;
    std::shared_ptr<COrv620T_TcpClient> m_client;
};

} // namespace orv620t
