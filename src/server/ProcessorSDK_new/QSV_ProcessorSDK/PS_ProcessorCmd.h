// CProcessorCmd: the command link of one processor. On top of the engine's
// connection (CProcessLink: encoding, session ids, waits, 4101 on a lost
// link) it keeps the processor's addresses (primary and, for dual main
// boards, the slave), connects on the driver's timer every 2000 ms until it
// is up, logs in (probing dual main boards until the primary answers),
// initialises the processor, asks whether it restarted, and tells its
// processor when it comes up and when it goes down.
//
// Threads: connect attempts run on timer callbacks, serialised by
// `connectMu_`; receive and disconnect notices on the driver's runtime.
// References: the processor holds one (dropped by Stop(true)); every running
// connect timer holds one.
#pragma once

#include "PS_ProcessLink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace psdk {

class CProcessor;

class CProcessorCmd : public CProcessLink {
public:
    CProcessorCmd(std::shared_ptr<CProcessor> processor, std::shared_ptr<const CCoder> coder,
                  const std::wstring &version);

    // Stores the addresses; true when they changed (a changed link is
    // stopped by the caller so that the next attempt uses them).
    bool SetCommandAddress(const std::string &host, int port, bool heart, const std::string &slave);
    // Clears the stopped flag and starts the connect timer.
    bool StartLink();
    // One connect attempt; true when the link is up (or stopped).
    bool ConnectDevice();
    // Fails every waiting command with 4101, closes the socket; a final
    // stop also drops the processor's reference on this link.
    void Stop(bool final);

    bool LinkedUp() const { return linkedUp_.load(); }
    std::string CurrentAddress();
    // The global parameter `name` (the values merged into every command).
    bool GlobalParam(const std::wstring &name, std::wstring &value) { return QueryOption(name, value); }

    // Runs one command on this link and waits for it (the engine's wait).
    std::uint64_t Run(const std::wstring &command, const ValuesMap &values, OUT_STATUS &out, std::int32_t mode = 1);

protected:
    ~CProcessorCmd() override;
    void OnDisconnect() override;

private:
    bool StartLinkTimer();
    bool LoginAndInit();
    bool SendLogin();
    void InitProcessor();
    // -1 send failure, 0 restarted (or no information), 1 not restarted.
    int CheckSystemRestart(bool primary);

    std::shared_ptr<CProcessor> processor_;
    std::shared_ptr<const CCoder> coder_;

    std::mutex addressMu_;
    std::string primary_, slave_, current_;
    int port_ = 0;
    bool heart_ = true;

    std::mutex connectMu_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> dual_{false};
    std::atomic<bool> linkedUp_{false};
    std::atomic<std::uint32_t> probeLimit_{0};
    std::atomic<std::uint32_t> probeCount_{0};
};

} // namespace psdk
