// CProcessor: one processor the master connected under a key: its protocol
// description, its command link, what the status reports need (host
// address, online boards) and the first-connection state. Shared between the
// instance's map, its command link and the back ends running on it.
#pragma once

#include "PS_Coder.h"
#include "PS_Utility.h"

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace psdk {

class CProcessorCmd;
class CProcessorMsg;
class CProcessorSDKInstance;

class CProcessor : public std::enable_shared_from_this<CProcessor> {
public:
    CProcessor(CProcessorSDKInstance *instance, std::wstring key, std::shared_ptr<const CCoder> coder,
               std::wstring model);
    ~CProcessor();

    const std::wstring &Key() const { return key_; }
    const std::wstring &Model() const { return model_; }
    const CCoder &Coder() const { return *coder_; }
    int ProcessorType() const { return processorType_; }
    bool ExternalWinId() const { return externalWinId_; }
    // The channel table, board channel counts, service ports and LED
    // outputs the channel information gave (guarded by its own lock).
    ProcessorRecord &Record() { return record_; }

    std::wstring SysId();
    void SetSysId(const std::wstring &id);
    void SetInfo(std::map<std::wstring, std::wstring> info);
    std::map<std::wstring, std::wstring> Info();
    std::wstring HostAddress();

    // Stores the address, creates the command link on the first call and
    // starts it, or restarts it when the address changed. False on failure.
    bool Connect(const std::wstring &host, int port, const std::list<PARAM_CONTENT> &overrides);
    // Stops the command link for good (disconnect and driver end).
    void Stop();

    // The command link with one reference for the caller (Release it), or null.
    CProcessorCmd *AcquireLink();
    bool IsOnline();

    // ---- called by the command link ----
    void OnCommandLinkUp(bool restarted, const std::string &address);
    void OnLinkDown(bool heart);
    // Hands a message to the master through the instance (dropped without one).
    void DeliverMessage(std::unique_ptr<CProSdkMsg> message, std::uint32_t delayMs);
    // A message the processor pushed (on any link): becomes the master's records.
    void OnProcessorMessage(const struct OUT_STATUS &message);
    void ClearInstance();

    // The close-all-windows back end's mark for the first link-up.
    void RequestCloseAllAtFirstConnection();

    std::unique_ptr<CProSdkMsg> MakeProcessorStatusEvent(bool online, bool relink);
    std::unique_ptr<CProSdkMsg> MakeBoardStatusEvent(int slot, bool online);

private:
    void OnProcComingUp(bool restarted);
    // The first link-up's close-all of models that cannot close all their
    // windows in one command: each window the processor lists is closed.
    void CloseAllByEnumWindows(CProcessorCmd &link);
    // A window the processor opened without the master's id: the master's
    // window-id callback gives one, the processor is told it
    // (SETEXTERNALWINID), and the open is reported with it; false when
    // any step fails (the open is then not reported).
    bool AdoptWindow(int processorId, std::int32_t &reportedId);
    // Runs AdoptWindow away from the receiving thread (its command waits
    // for an answer on the same link), then reports the open.
    void AdoptAndReport(std::unique_ptr<CProOpenWndMsg> open, int processorId);
    void ReportOffline();
    std::wstring SourceOfSlot(int slot);

    CProcessorSDKInstance *Instance();
    // The message links, each with a reference for the caller.
    std::vector<CProcessorMsg *> HeldMessageLinks();

    std::mutex instanceMu_;
    CProcessorSDKInstance *instance_;
    const std::wstring key_;
    const std::shared_ptr<const CCoder> coder_;
    const std::wstring model_;
    int processorType_ = 0;
    bool externalWinId_ = false;

    std::mutex mu_; // the link and the first-connection state
    CProcessorCmd *link_ = nullptr;
    std::vector<CProcessorMsg *> messageLinks_; // one reference each
    bool firstConnection_ = true;
    bool closeAllRequested_ = false;
    std::atomic<bool> stopping_{false};
    std::wstring sysId_;
    std::wstring host_;
    std::map<std::wstring, std::wstring> info_;

    std::mutex boardMu_;
    std::set<int> boards_;

    ProcessorRecord record_;
};

// The time the status events carry: UTC, "YYYY-MM-DD hh:mm:ss", padded, as
// the master's event store keeps its times and its range reads them (the
// clients show them in their own zone).
std::wstring EventTimeText();

} // namespace psdk
