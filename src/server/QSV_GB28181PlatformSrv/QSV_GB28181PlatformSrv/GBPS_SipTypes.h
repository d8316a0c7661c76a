// Records and small pure helpers of the GB28181 SIP server object: the
// sub-platform entry, play parameters and records, the PTZ item and its
// command bytes, the SDP pieces the decoder play hands from one peer to the
// other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gbps {

// The serial number of the requesting command connection ([GB-SERVICE]
// hands it out); a number never reused, unlike a connection's address.
using RequesterId = std::uint64_t;

struct SubPlatformRec {
    std::wstring address;       // SubIP
    int port = 5060;            // SubPort
    std::wstring inviteType;    // InviteType: "UDP" selects RTP over UDP
    std::wstring platformId;    // identifier of the platform record
    bool queryCatalog = true;   // bQueryCatalog
    // MediaIP: further addresses the administrator allowed in a decoder's
    // SDP answer, besides its own (comma separated).
    std::vector<std::string> mediaAddresses;
};

struct PlayParam {
    std::wstring channelId;  // GB/T 28181 code of the channel
    std::wstring receiverIp; // dotted IPv4
    std::uint16_t receiverPort = 0;
};

struct PtzItem {
    std::wstring subPlatform_id;
    std::wstring device_id; // the camera the command is for (may be empty)
    int action = 0;
    int speed = 0;
    bool stop = false;
    std::wstring ipAdd;
};

enum PlayKind : int { kPlainPlay = 0, kDecoderPlay = 1 };
enum CallKind : int { kCallPlain = 0, kCallDecoderLeg = 1, kCallCameraLeg = 2 };

// What became of a decoder play, for the requester that waits for it: both
// its peers answered (the camera streams to the decoder), or the play failed
// and why. Set once, by the SIP loop or by the stop of the play; a later set
// changes nothing.
class DecoderPlayOutcome {
public:
    enum class State { Pending, Playing, Failed };
    void DecoderAnswered()
    {
        std::lock_guard lk(m_lock);
        m_decoderAnswered = true;
    }
    void Set(State state, std::wstring reason = {})
    {
        std::function<void()> settled;
        {
            std::lock_guard lk(m_lock);
            if (m_state != State::Pending)
                return;
            m_state = state;
            m_reason = std::move(reason);
            settled = std::move(m_settled);
        }
        m_changed.notify_all();
        if (settled)
            settled();
    }
    // Called once, outside the outcome's lock, when the state leaves
    // Pending (the thread of Set; it must not block). An outcome settled
    // already calls nothing: its waiter reads Current after installing it.
    void OnSettled(std::function<void()> settled)
    {
        std::lock_guard lk(m_lock);
        if (m_state == State::Pending)
            m_settled = std::move(settled);
    }
    State Current() const
    {
        std::lock_guard lk(m_lock);
        return m_state;
    }
    // The state once it is no longer pending, or Pending at the deadline.
    State Wait(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lk(m_lock);
        m_changed.wait_until(lk, deadline, [&] { return m_state != State::Pending; });
        return m_state;
    }
    std::wstring Reason() const
    {
        std::lock_guard lk(m_lock);
        return m_reason;
    }
    bool WasDecoderAnswered() const
    {
        std::lock_guard lk(m_lock);
        return m_decoderAnswered;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state = State::Pending;
    std::wstring m_reason;
    bool m_decoderAnswered = false;
    std::function<void()> m_settled;
};

struct PlayRecord {
    RequesterId requester = 0;
    int kind = kPlainPlay;
    int callId = 0;   // main call: the plain play, or the camera leg
    int dialogId = 0; // 0 until answered
    std::string callIdText;
    std::wstring channel;
    // decoder plays
    std::wstring decoderChannel;
    std::string decoderIp;
    std::vector<std::string> decoderMediaAddresses; // allowed besides decoderIp
    int decoderCallId = 0;
    int decoderDialogId = 0;
    std::string decoderCallIdText;
    std::string cameraIp;
    int cameraPort = 0;
    std::string originLine; // "o=<decoder channel> 0 0 IN IP4 <decoder address>\r\n"
    // A decoder play's requester may wait for it (null: nobody does).
    std::shared_ptr<DecoderPlayOutcome> outcome;
};

struct CallEntry {
    RequesterId requester = 0;
    int kind = kCallPlain;
    std::string playKey;
    const void *owner = nullptr; // the SIP server object that placed the call
};

// "<requester in lower-case hex>:<channel>"
std::string MakePlayKey(RequesterId requester, const std::string &channel);
std::string PlayKeyPrefix(RequesterId requester);

// The 16 hexadecimal digits of the PTZCmd field.
std::string MakePtzCmd(int action, int speed, bool stop);

// The answer's SDP with its "o=" line replaced by `originLine`: 0, or -100
// without "o=", -200 without "s=" after it.
int BuildAckBody(const std::string &answer, const std::string &originLine, std::string &out);

// The media port after the last "m=video" and the address after the last
// "c=IN IP4" of an SDP body (empty when missing).
void ParseSdpMedia(const std::string &sdp, std::string &port, std::string &address);

// Whether a decoder's SDP answer may receive a stream: the address is the
// decoder's own or one allowed for it, the port a number of 1024..65535.
bool DecoderMediaAllowed(const std::string &address, const std::string &port, const std::string &decoderIp,
                         const std::vector<std::string> &allowed);

// Cuts a text to at most `bytes` bytes.
std::string CutTo(const std::string &text, std::size_t bytes);

// A GB28181 code of a device, channel or platform: 20 decimal digits.
bool IsGbDeviceId(std::wstring_view id);
// A decoder channel as it enters a decoder INVITE's address and its SDP's
// origin: a decoder output's number or a channel's code, 1 to 20 decimal
// digits.
bool IsGbDecoderChannel(std::wstring_view id);
// What a catalogue may list and be queried for: a device code (20 digits)
// or an administrative area's code (2 to 10 digits, even in count).
bool IsGbCatalogueId(std::wstring_view id);
// Text as it may stand inside a MANSCDP element: '&', '<', '>', '"' and
// '\'' written as references.
std::string MansXmlText(const std::string &text);

} // namespace gbps
