// A message link of a processor: see PS_ProcessorMsg.h.
#include "PS_ProcessorMsg.h"

#include "IocpInterface/PS_IocpBase.h"
#include "PS_Processor.h"

#include <QCL_CommonHelper/StringUtil.h>

namespace psdk {

using namespace shared; // the text conversions

namespace {
const wchar_t kMsgWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_ProcessorMsg";
} // namespace

CProcessorMsg::CProcessorMsg(const std::shared_ptr<CProcessor> &processor, std::shared_ptr<const CCoder> coder)
    : CProcessLink(*coder, true), processor_(processor), coder_(std::move(coder))
{
    std::weak_ptr<CProcessor> self = processor;
    // The sink holds the processor weakly. The processor holds a reference on this link, so a
    // strong pointer here would keep both alive for ever.
    SetMessageSink([self](const OUT_STATUS &message) {
        if (auto p = self.lock())
            p->OnProcessorMessage(message);
    });
}

CProcessorMsg::~CProcessorMsg() = default;

void CProcessorMsg::SetLinkAddress(int port, bool heart)
{
    std::lock_guard lk(mu_);
    port_ = port;
    heart_ = heart;
}

bool CProcessorMsg::Heart()
{
    std::lock_guard lk(mu_);
    return heart_;
}

int CProcessorMsg::LinkPort()
{
    std::lock_guard lk(mu_);
    return port_;
}

// A link that is still open is closed through CloseLink first, so the reconnect is not reported as
// a loss. Ports outside 1 to 65535 fail without an attempt, among them the 0 a link has until
// SetLinkAddress.
bool CProcessorMsg::ConnectTo(const std::string &address)
{
    const int port = LinkPort();
    if (IsOpen())
        CloseLink();
    if (port <= 0 || port > 0xFFFF || Open(address.c_str(), port) != 0) {
        LogSdkInfo(kMsgWhere, L"message link to " + UTF8ToUTF16(address) + L":" + std::to_wstring(port) + L" failed");
        return false;
    }
    up_ = true;
    return true;
}

void CProcessorMsg::CloseLink()
{
    // Cleared before Close, because OnDisconnect reads this flag to tell a loss from a deliberate
    // close. In the other order the close would reach OnLinkDown.
    up_ = false;
    Close();
}

void CProcessorMsg::OnDisconnect()
{
    CProcessLink::OnDisconnect();
    if (!up_.exchange(false))
        return; // closed on purpose, or never up
    if (auto processor = processor_.lock())
        processor->OnLinkDown(Heart());
}

} // namespace psdk
