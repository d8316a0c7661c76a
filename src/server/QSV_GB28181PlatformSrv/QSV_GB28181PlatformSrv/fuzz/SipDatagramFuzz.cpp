// Fuzz entry sip_datagram: one datagram through the SIP layer's reader (size
// bound, Content-Length check, libosip2's parser, the header-only reader of
// the 400 answer), the message accessors and the digest header reader, then
// into a running SIP server object as if it came from 127.0.0.1, where the
// transaction machines and the object's request handling take it. Every
// answer stays on the loopback network.
#include "GBPS_SIP_GB28181.h"
#include "GBPS_SipShared_p.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <plexa_sip/SipAgent.h>

#include <openssl/rand.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>

namespace {

gbps::SIP_GB28181 &Server()
{
    static gbps::SIP_GB28181 *server = [] {
        DllInitVAsync();
        // The logger and the random generator exist before the exit handler
        // is registered, so both are torn down after the handler has stopped
        // the object's worker (else the worker uses them while the program
        // exits).
        gbps::GbLog();
        unsigned char warm = 0;
        RAND_bytes(&warm, 1);
        auto *s = new gbps::SIP_GB28181();
        s->SetLoopbackOnly(true);
        s->Start(0);
        auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
        record->oid = L"fuzz";
        record->extra[L"SubID"] = L"34020000002000000011";
        record->extra[L"SubIP"] = L"127.0.0.1";
        record->extra[L"SubPort"] = L"9";
        record->extra[L"GBID"] = L"34020000002000000001";
        record->extra[L"GBIP"] = L"127.0.0.1";
        record->extra[L"Password"] = L"12345678";
        record->extra[L"bQueryCatalog"] = L"false";
        s->AddSubPlatform(record);
        std::atexit([] { Server().Stop(); });
        return s;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    osip_message_t *msg = nullptr;
    if (psip::ParseDatagram(bytes, size, 65535, &msg) == psip::kOk) {
        psip::MessageMethod(msg);
        psip::MessageCallId(msg);
        psip::MessageFromUser(msg);
        psip::MessageFromHost(msg);
        psip::MessageToUser(msg);
        psip::MessageRequestUri(msg);
        psip::MessageContactUri(msg);
        psip::MessageContentType(msg);
        psip::MessageBody(msg);
        psip::DigestCredentials cred;
        psip::ParseAuthorization(msg, cred);
        psip::MessageFree(msg);
    }
    Server().InjectDatagram(bytes, size, 9);
    return 0;
}
