// Library start-up, the keep-alive timers and the transport exports.
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include "ConfigIni_p.h"
#include "KeepAlive_p.h"
#include "MessageCodec_p.h"
#include "TVKConnections_p.h"

#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

using namespace plexa::protocol;

namespace {

std::mutex g_lock; // guards the two globals' replacement, not their use
std::shared_ptr<CTVKClient> g_client;
std::shared_ptr<CTVKMsgReceiver> g_receiver;
// Successful DllInit calls not yet undone: DllUninit gives back only the
// network-library starts this library took itself, so a host that uses that
// library too keeps it running however often DllUninit is called.
int g_starts = 0;

std::shared_ptr<CTVKClient> Client()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_client;
}
std::shared_ptr<CTVKMsgReceiver> Receiver()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_receiver;
}

constexpr std::uint64_t kNotInitialised = MakeResult(kModuleNotInit, kStatusNotInitialised);
constexpr std::uint64_t kOk = MakeResult(kModuleProtocol, kStatusOk);

CHeartTimer &HeartTimer()
{
    static CHeartTimer t;
    return t;
}
CCheckKeepAlive &CheckTimer()
{
    static CCheckKeepAlive t;
    return t;
}

} // namespace

namespace plexa::protocol {

// The request API reaches the process-wide connections through these; each
// returns a shared reference, so a call holding one survives DllUninit.
std::shared_ptr<CTVKClient> RequestClient() { return Client(); }
std::shared_ptr<CTVKMsgReceiver> MessageReceiver() { return Receiver(); }

} // namespace plexa::protocol

std::uint64_t DllInit()
{
    const std::uint64_t init = DllInitVAsync();
    if (ResultStatus(init) != 0)
        return init;
    {
        std::lock_guard<std::mutex> g(g_lock);
        ++g_starts;
        if (!g_client)
            g_client = std::make_shared<CTVKClient>();
        if (!g_receiver) {
            const bool timing = GetConfigIniInt("KVM", "PrintKvmTime", 0) == 1;
            g_receiver =
                std::make_shared<CTVKMsgReceiver>(&DecodePushedMessage, &IsKvmMessage, &MergeKvmMessages, timing);
        }
        g_client->SetMessageConnection(g_receiver);
        g_receiver->SetRequestConnection(g_client);
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        HeartTimer().Bind(g_client, g_receiver);
        CheckTimer().Bind(g_client, g_receiver);
    }
    StartKeepAliveTimers(HeartTimer(), CheckTimer());
    return init;
}

std::uint64_t DllUninit()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_starts == 0)
            return kOk; // nothing of ours to release
        if (--g_starts > 0) {
            DllUninitVAsync(); // a nested start: the connections stay for the outer one
            return kOk;
        }
    }
    HeartTimer().DestroyTimer();
    CheckTimer().DestroyTimer();
    std::shared_ptr<CTVKClient> client;
    std::shared_ptr<CTVKMsgReceiver> receiver;
    {
        std::lock_guard<std::mutex> g(g_lock);
        client = std::move(g_client);
        receiver = std::move(g_receiver);
    }
    if (client) {
        client->Disconnect(); // waiting calls end with the lost-connection answer
        client->SetMessageConnection({});
    }
    if (receiver) {
        receiver->Disconnect();
        receiver->SetRequestConnection({});
        receiver->WipeCredentials();
    }
    client.reset();
    receiver.reset();
    DllUninitVAsync();
    return kOk;
}

std::uint64_t ConnectToTVK(const char *host, int port, int timeoutMs)
{
    auto c = Client();
    auto r = Receiver();
    if (!c || !r)
        return kNotInitialised;
    const std::string h = host ? host : "";
    r->Connect(h, port + 1, nullptr, nullptr, nullptr);
    return c->Connect(h, port, timeoutMs);
}

std::uint64_t DisConnect()
{
    if (auto r = Receiver())
        r->Disconnect();
    if (auto c = Client())
        c->Disconnect();
    return kOk;
}

std::uint64_t RequestXML(unsigned code, const char16_t *body, unsigned units, int timeoutMs, std::wstring *reply)
{
    auto c = Client();
    if (!c)
        return kNotInitialised;
    // Raw requests carry marker 0.
    const std::uint32_t id = c->NextRequestId();
    auto *buffer = new wire::CTVKStreamBuffer;
    if (!buffer->AppendHeader(0, id, code) ||
        !buffer->AppendUtf16(std::u16string_view(body ? body : u"", body ? units : 0)) || !buffer->FinishPacket()) {
        buffer->Release();
        return MakeResult(kModuleProtocol, kStatusNoSocket);
    }
    const std::uint64_t r = c->SendAndWait(id, buffer, timeoutMs, reply);
    buffer->Release();
    return r;
}

std::uint64_t SetConnectEventReceiver(TVKConnectEventReceiver receiver)
{
    auto c = Client();
    if (!c)
        return kNotInitialised;
    c->SetConnectEventReceiver(receiver);
    return kOk;
}

std::uint64_t SetTVKMsgReceiver(TVKMsgReceiver receiver)
{
    auto r = Receiver();
    if (!r)
        return kNotInitialised;
    r->SetReceiver(receiver);
    return kOk;
}

void CancelTVKRequest(unsigned requestId)
{
    try {
        if (auto c = Client())
            c->CancelRequest(requestId);
    } catch (...) {
        std::fputs("CancelTVKRequest __except\n", stderr);
    }
}

void LoginMessageConnection(int messagePort, const wchar_t *user, const wchar_t *password, const wchar_t *userAgent)
{
    auto c = Client();
    auto r = Receiver();
    if (!c || !r)
        return;
    r->Connect(c->GetHost(), messagePort, user, password, userAgent);
}
