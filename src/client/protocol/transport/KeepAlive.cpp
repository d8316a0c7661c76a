// Keep-alive sending and the liveness check of the message connection.
#include "KeepAlive_p.h"

#include "ConfigIni_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/HeartBuffer.h>

namespace plexa::protocol {

void KeepAliveTimerBase::Bind(std::weak_ptr<CTVKClient> client, std::weak_ptr<CTVKMsgReceiver> receiver)
{
    std::lock_guard<std::mutex> g(lock_);
    client_ = std::move(client);
    receiver_ = std::move(receiver);
}

std::shared_ptr<CTVKClient> KeepAliveTimerBase::Client()
{
    std::lock_guard<std::mutex> g(lock_);
    return client_.lock();
}

std::shared_ptr<CTVKMsgReceiver> KeepAliveTimerBase::Receiver()
{
    std::lock_guard<std::mutex> g(lock_);
    return receiver_.lock();
}

void CHeartTimer::OnTimer()
{
    // Each send takes only its own connection's lock, one after the other.
    if (auto c = Client())
        c->SendKeepAlive(&HEART_BUFFER);
    if (auto r = Receiver())
        r->SendKeepAlive(&HEART_BUFFER);
}

void CCheckKeepAlive::OnTimer()
{
    auto c = Client();
    auto r = Receiver();
    if (!c || !r)
        return;
    // The test holds only the message connection's lock and releases it before
    // the close takes the request connection's.
    if (!r->TestAlive(int(GetPeriod())))
        c->CloseConnection(kStatusKeepAliveFailed, kModuleProtocol);
}

void StartKeepAliveTimers(CHeartTimer &heart, CCheckKeepAlive &check)
{
    const int heartMs = GetConfigIniInt("TIMEOUT", "heart", 5000);
    if (heartMs > 0) {
        heart.SetPeriod(unsigned(heartMs));
        heart.CreateTimer();
    }
    const int checkMs = GetConfigIniInt("TIMEOUT", "KeepAlive", 0);
    if (checkMs > 0) {
        check.SetPeriod(unsigned(checkMs));
        check.CreateTimer();
    }
}

} // namespace plexa::protocol
