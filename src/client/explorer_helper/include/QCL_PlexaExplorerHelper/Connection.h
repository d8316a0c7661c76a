// Connection and login of the client core: one process-wide controller keeps
// the connection state and the login record that every plug-in reads, and
// installs the two receivers of the client protocol library (pushed messages
// go to the event bus, connection events to the host's callback).
//
// The host calls InitConnection once, Connect2Server, and Login2Server after
// its callback reported status 0; LogoutServer, DisconnectServer and
// UnitConnection when the work ends. The host's callback runs on the protocol
// library's network thread and must not call ConnectToTVK or DisConnect.
//
// The password is held in memory only, never logged, and cleared on logout,
// on a failed login and on disconnect.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h> // MASTER_SYSTEM_INFO

#include <platform/export.h>

#include <cstdint>
#include <string>

struct LOGIN_INFO {
    std::wstring userName;
    std::wstring password;
    std::wstring host; // dotted IPv4 address of the master
    std::uint32_t port = 0;
    std::wstring serverVersion;
    std::wstring ecnVersion;
    std::wstring softVersion;
    std::wstring serverName;
    std::wstring productName;
    std::wstring productVersion;
    std::int32_t masterMsgPort = 0;
    std::wstring userId;
    // The login's number the master answered (0: none); the host shows it
    // after the port when it is 1 or more.
    std::int32_t loginNumber = 0;
};

// What the login request fills.
using LOGIN_REPLY = MASTER_SYSTEM_INFO;

// status and module as the protocol library reports them (0: connected).
typedef void (*CONNECT_CALLBACK)(unsigned status, unsigned module, const wchar_t *host, std::uintptr_t context);

// Connect statuses of Connect2Server.
enum : unsigned {
    kConnecting = 0,       // started; the outcome comes through the callback
    kBadAddress = 1,       // not a usable IPv4 address and no IPv4 address for the name
    kNoService = 2,        // the protocol library refused; the result says why
    kAlreadyConnected = 3, // connected to this host already: nothing done
};

PLEXA_EXTERN_C void InitConnection(CONNECT_CALLBACK callback, std::uintptr_t context);
PLEXA_EXTERN_C void UnitConnection();
// Non-zero attaches both receivers, zero detaches both.
PLEXA_EXTERN_C std::uint64_t EnableServerMsg(std::uint8_t enable);
// address: a control string or a host; a port from 1 to 65534 in it wins over
// defaultPort. The result is the connect attempt's, 0 when none was made.
PLEXA_EXTERN_C std::uint64_t Connect2Server(unsigned *status, std::wstring address, unsigned defaultPort);
// Without a connection nothing is sent: (0x50001, 0x1006).
PLEXA_EXTERN_C std::uint64_t Login2Server(std::wstring user, std::wstring password, const wchar_t *userAgent,
                                          LOGIN_REPLY *reply);
PLEXA_EXTERN_C void LogoutServer(const wchar_t *description);
PLEXA_EXTERN_C void DisconnectServer();
// A loop-back host in the control string becomes the master's address.
PLEXA_EXTERN_C void VerifyLoginAddr(std::wstring &ctrlString);
// The logged-in user's id, copied under the lock (a login changes it).
// Exported without name decoration like every function here, though it
// returns a C++ string: its callers are all C++, which clang cannot know.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
PLEXA_EXTERN_C std::wstring GetCurUerID();
#ifdef __clang__
#pragma clang diagnostic pop
#endif
PLEXA_EXTERN_C std::uint8_t IsAdmin();
PLEXA_EXTERN_C void GetLoginInfo(LOGIN_INFO *info);
