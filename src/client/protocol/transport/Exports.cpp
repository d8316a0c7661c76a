// Library start-up, the keep-alive timers and the transport exports.
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include "ConfigIni_p.h"
#include "MessageCodec_p.h"
#include "TVKConnections_p.h"

#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

using namespace plexa::protocol;

namespace {

// The keep-alive packet: header words 0x8877, 0, 1 and zeros, no body. Static,
// never freed, shared by every sender.
class HeartPacket final : public IBuffer {
 public:
  HeartPacket() {
    wire::PACKET_HEADER h;
    h.marker = wire::kPacketMarker;
    h.code = wire::kKeepAliveCode;
    h.Encode(bytes_);
  }
  long AddRef() override { return 1; }
  long Release() override { return 1; }
  std::size_t GetBufferSize() override { return sizeof bytes_; }
  std::uint8_t* GetBuffer() override { return bytes_; }

 private:
  std::uint8_t bytes_[wire::kHeaderSize] = {};
};

HeartPacket g_heart;
std::mutex g_lock;  // guards the two globals' replacement, not their use
std::shared_ptr<CTVKClient> g_client;
std::shared_ptr<CTVKMsgReceiver> g_receiver;

std::shared_ptr<CTVKClient> Client() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_client;
}
std::shared_ptr<CTVKMsgReceiver> Receiver() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_receiver;
}

constexpr std::uint64_t kNotInitialised = MakeResult(kModuleNotInit, kStatusNotInitialised);
constexpr std::uint64_t kOk = MakeResult(kModuleProtocol, kStatusOk);

class CHeartTimer final : public CVTimer {
 public:
  CHeartTimer() : CVTimer(1000) {}
  ~CHeartTimer() override { DestroyTimer(); }
  void OnTimer() override {
    if (auto c = Client()) c->SendKeepAlive(&g_heart);
    if (auto r = Receiver()) r->SendKeepAlive(&g_heart);
  }
};

class CCheckKeepAlive final : public CVTimer {
 public:
  CCheckKeepAlive() : CVTimer(5000) {}
  ~CCheckKeepAlive() override { DestroyTimer(); }
  void OnTimer() override {
    auto c = Client();
    auto r = Receiver();
    if (!c || !r) return;
    // The test holds only the message connection's lock; the close below takes
    // only the request connection's: never two at once.
    if (!r->TestAlive(int(GetPeriod()))) c->CloseConnection(kStatusKeepAliveFailed, kModuleProtocol);
  }
};

CHeartTimer& HeartTimer() {
  static CHeartTimer t;
  return t;
}
CCheckKeepAlive& CheckTimer() {
  static CCheckKeepAlive t;
  return t;
}

}  // namespace

std::uint64_t DllInit() {
  const std::uint64_t init = DllInitVAsync();
  if (ResultStatus(init) != 0) return init;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_client) g_client = std::make_shared<CTVKClient>();
    if (!g_receiver) {
      const bool timing = GetConfigIniInt("KVM", "PrintKvmTime", 0) == 1;
      g_receiver = std::make_shared<CTVKMsgReceiver>(&DecodePushedMessage, &IsKvmMessage, &MergeKvmMessages, timing);
    }
    g_client->SetMessageConnection(g_receiver);
    g_receiver->SetRequestConnection(g_client);
  }
  const int heart = GetConfigIniInt("TIMEOUT", "heart", 5000);
  if (heart > 0) {
    HeartTimer().SetPeriod(unsigned(heart));
    HeartTimer().CreateTimer();
  }
  const int keep = GetConfigIniInt("TIMEOUT", "KeepAlive", 0);
  if (keep > 0) {
    CheckTimer().SetPeriod(unsigned(keep));
    CheckTimer().CreateTimer();
  }
  return init;
}

std::uint64_t DllUninit() {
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
    client->Disconnect();  // waiting calls end with the lost-connection answer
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

std::uint64_t ConnectToTVK(const char* host, int port, int timeoutMs) {
  auto c = Client();
  auto r = Receiver();
  if (!c || !r) return kNotInitialised;
  const std::string h = host ? host : "";
  r->Connect(h, port + 1, nullptr, nullptr, nullptr);
  return c->Connect(h, port, timeoutMs);
}

std::uint64_t DisConnect() {
  if (auto r = Receiver()) r->Disconnect();
  if (auto c = Client()) c->Disconnect();
  return kOk;
}

std::uint64_t RequestXML(unsigned code, const char16_t* body, unsigned units, int timeoutMs, std::wstring* reply) {
  auto c = Client();
  if (!c) return kNotInitialised;
  // Raw requests carry marker 0.
  const std::uint32_t id = c->NextRequestId();
  auto* buffer = new wire::CTVKStreamBuffer;
  if (!buffer->AppendHeader(0, id, code) ||
      !buffer->AppendUtf16(std::u16string_view(body ? body : u"", body ? units : 0)) || !buffer->FinishPacket()) {
    buffer->Release();
    return MakeResult(kModuleProtocol, kStatusNoSocket);
  }
  const std::uint64_t r = c->SendAndWait(id, buffer, timeoutMs, reply);
  buffer->Release();
  return r;
}

std::uint64_t SetConnectEventReceiver(TVKConnectEventReceiver receiver) {
  auto c = Client();
  if (!c) return kNotInitialised;
  c->SetConnectEventReceiver(receiver);
  return kOk;
}

std::uint64_t SetTVKMsgReceiver(TVKMsgReceiver receiver) {
  auto r = Receiver();
  if (!r) return kNotInitialised;
  r->SetReceiver(receiver);
  return kOk;
}

void CancelTVKRequest(unsigned requestId) {
  try {
    if (auto c = Client()) c->CancelRequest(requestId);
  } catch (...) {
    std::fputs("CancelTVKRequest __except\n", stderr);
  }
}

void LoginMessageConnection(int messagePort, const wchar_t* user, const wchar_t* password, const wchar_t* userAgent) {
  auto c = Client();
  auto r = Receiver();
  if (!c || !r) return;
  r->Connect(c->GetHost(), messagePort, user, password, userAgent);
}
