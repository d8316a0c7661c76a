// CProcessorMsg: a message link of one processor, for descriptions that
// name a "MessageLink" beside the command link. It only receives: every
// packet is a pushed message, handed to the processor like the messages
// that arrive mixed with answers on the command link. It connects at every
// link-up of the command link (to the command link's current address, on
// its own port) and is closed when the processor's heart link goes down.
//
// Threads: ConnectTo and CloseLink run on the command link's timer thread
// and the processor's calls; receive and disconnect notices on the driver's
// runtime. References: the processor holds one until it stops for good.
#pragma once

#include "PS_ProcessLink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace psdk {

class CProcessor;

class CProcessorMsg : public CProcessLink {
public:
    CProcessorMsg(const std::shared_ptr<CProcessor> &processor, std::shared_ptr<const CCoder> coder);

    // The link's port and whether its loss takes the processor off line.
    void SetLinkAddress(int port, bool heart);
    // One connect to `address` on the link's port; false when it failed.
    bool ConnectTo(const std::string &address);
    // Closes the socket without reporting the loss.
    void CloseLink();
    bool Heart();
    int LinkPort();

protected:
    ~CProcessorMsg() override;
    void OnDisconnect() override;

private:
    std::weak_ptr<CProcessor> processor_;
    // The description the link's protocol reads, kept while the link lives
    // (its last notification may come after the processor has gone).
    std::shared_ptr<const CCoder> coder_;
    std::mutex mu_;
    int port_ = 0;
    bool heart_ = false;
    std::atomic<bool> up_{false};
};

} // namespace psdk
