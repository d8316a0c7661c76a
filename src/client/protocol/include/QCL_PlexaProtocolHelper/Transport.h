// Exports of the client protocol library that create, connect and drive its
// two connections to the master. Results are 64-bit: module in the high 32
// bits (0x50001 this library), status in the low 32 bits, 0 meaning success;
// (0x10001, 0x1000) before DllInit.
//
// Pushed messages reach the receiver set with SetTVKMsgReceiver on one worker
// thread of the library, in arrival order, never on a network thread; the
// receiver owns the reference it is handed. The connect-event receiver is
// called on a network thread with (status, module, host, port): (0, 0) after a
// connect, the failure otherwise; it must not call ConnectToTVK or DisConnect.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <memory>
#include <string>

class TVKMSG;

typedef void (*TVKConnectEventReceiver)(unsigned status, unsigned module, const char *host, int port);
typedef int (*TVKMsgReceiver)(std::shared_ptr<TVKMSG> message);

PLEXA_EXTERN_C std::uint64_t DllInit();
PLEXA_EXTERN_C std::uint64_t DllUninit();
// Connects the message connection to port + 1, then the request connection to
// port, waiting up to timeoutMs for the latter (0: do not wait).
PLEXA_EXTERN_C std::uint64_t ConnectToTVK(const char *host, int port, int timeoutMs);
PLEXA_EXTERN_C std::uint64_t DisConnect();
// Raw request: body is UTF-16 of `units` code units; the answer's text lands in *reply.
PLEXA_EXTERN_C std::uint64_t RequestXML(unsigned code, const char16_t *body, unsigned units, int timeoutMs,
                                        std::wstring *reply);
PLEXA_EXTERN_C std::uint64_t SetConnectEventReceiver(TVKConnectEventReceiver receiver);
PLEXA_EXTERN_C std::uint64_t SetTVKMsgReceiver(TVKMsgReceiver receiver);
PLEXA_EXTERN_C void CancelTVKRequest(unsigned requestId);

// What the login export does after the master accepted a login: the message
// connection logs in with the same credentials, on the same socket when the
// message port is unchanged, on a new one otherwise.
PLEXA_API void LoginMessageConnection(int messagePort, const wchar_t *user, const wchar_t *password,
                                      const wchar_t *userAgent);
