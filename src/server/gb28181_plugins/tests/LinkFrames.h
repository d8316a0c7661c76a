// Reading back what the GB28181 link wrote: the frames of a byte stream
// (36-byte header, body of word 8's length) with their play items; and
// stand-ins of the service's command port that prove the services' secret
// of a test's site as the service does.
#pragma once

#include "test_support.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/ServiceAuth.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gbtest {

struct LinkFrame {
    std::uint32_t words[9] = {};
    std::u16string body;
    std::vector<gbproto::PlayItem> items;
};

inline std::vector<LinkFrame> ParseLinkFrames(const std::vector<std::uint8_t> &bytes)
{
    std::vector<LinkFrame> out;
    std::size_t at = 0;
    while (at + 36 <= bytes.size()) {
        LinkFrame f;
        for (int w = 0; w < 9; ++w)
            for (int b = 3; b >= 0; --b)
                f.words[w] = (f.words[w] << 8) | bytes[at + 4 * w + b];
        if (at + 36 + f.words[8] > bytes.size())
            break;
        for (std::size_t i = 0; i + 1 < f.words[8]; i += 2)
            f.body.push_back(static_cast<char16_t>(bytes[at + 36 + i] | (bytes[at + 37 + i] << 8)));
        f.items = gbproto::ReadPlayRequest(f.body.data(), f.body.size());
        out.push_back(std::move(f));
        at += 36 + f.words[8];
    }
    return out;
}

// The frames of the link's requests: its presentations (the proof of the
// services' secret) left out.
inline std::vector<LinkFrame> RequestFrames(const std::vector<std::uint8_t> &bytes)
{
    std::vector<LinkFrame> out = ParseLinkFrames(bytes);
    std::erase_if(out, [](const LinkFrame &f) { return f.words[2] == serviceauth::kPresentCredentialCode; });
    return out;
}

// The services' secret of a test's site where a stand-in plays the service.
inline constexpr const char *kStandInSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The settings of a site whose GB28181 service listens on `port` with
// kStandInSecret, for the links of this process (reset when it goes). The
// links read them at each connect: Configure names another port.
class StandInSite {
public:
    explicit StandInSite(int port = kDefaultServicePort)
    {
        Configure(port);
        serviceauth::SetClientSettingsFolderForTest(dir_.wpath());
    }
    ~StandInSite() { serviceauth::SetClientSettingsFolderForTest({}); }
    StandInSite(const StandInSite &) = delete;
    StandInSite &operator=(const StandInSite &) = delete;
    void Configure(int port)
    {
        qsvtest::WriteFile(dir_.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"" +
                               std::to_string(port) + "\"/><item oid=\"SERVICES_SHARED_SECRET\" value=\"" +
                               std::string(kStandInSecret) + "\"/></config></result>");
    }
    static constexpr int kDefaultServicePort = 6071;

private:
    qsvtest::TempDir dir_;
};

inline std::vector<std::uint8_t> Utf16Bytes(const std::string &ascii)
{
    std::vector<std::uint8_t> body;
    for (char c : ascii) {
        body.push_back(static_cast<std::uint8_t>(c));
        body.push_back(0);
    }
    return body;
}

inline std::string AsciiOf(const std::u16string &text) { return std::string(text.begin(), text.end()); }

// The body the GB28181 service writes for an answer, UTF-16LE.
inline std::vector<std::uint8_t> ServiceAnswerBody(std::uint64_t status, const std::string &reason);
inline std::vector<std::uint8_t> AnswerFrameFor(const LinkFrame &request, const std::vector<std::uint8_t> &body);

// The command port the settings of this process's links name
// ("GB28181_SRV_PORT", 6071 when they name none, as the links read it): the
// port a stand-in the links prove to listens on.
inline int ConfiguredServicePort()
{
    std::wstring folder = serviceauth::ClientSettingsFolder(L"");
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    std::wstring text;
    configitems::ReadConfigItemAt(folder + serviceauth::kSettingsFile, L"GB28181_SRV_PORT", L"", text);
    const long port = std::wcstol(text.c_str(), nullptr, 10);
    return port > 0 && port <= 65535 ? static_cast<int>(port) : gbproto::kDefaultCommandPort;
}

// What the service answers a presentation with, under `secret`: to a
// challenge its own challenge and a proof for the GB28181 command port at
// the configured port, to a proof success (the stand-in takes the link's
// proof on trust: it is not what its tests look at). False for a frame
// that is no presentation.
inline bool ProveLikeTheService(const LinkFrame &f, std::vector<std::uint8_t> &reply,
                                const std::string &secret = kStandInSecret)
{
    if (f.words[2] != serviceauth::kPresentCredentialCode)
        return false;
    const serviceauth::Credential c = serviceauth::ReadCredential(AsciiOf(f.body));
    if (c.kind == serviceauth::CredentialKind::Challenge) {
        serviceauth::SecretHandshakeService service;
        const std::string answer =
            service.Challenged(c, secret, {serviceauth::kGB28181CommandService, ConfiguredServicePort()});
        const auto frame = AnswerFrameFor(f, Utf16Bytes(answer));
        reply.insert(reply.end(), frame.begin(), frame.end());
    } else if (c.kind == serviceauth::CredentialKind::Proof) {
        const auto frame = AnswerFrameFor(f, ServiceAnswerBody(std::uint64_t(0x10001) << 32, ""));
        reply.insert(reply.end(), frame.begin(), frame.end());
    }
    return true;
}

// A stand-in's answer function that answers only the presentations (a
// service that never answers a request).
inline std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t> &)> ProvingOnly()
{
    struct State {
        std::mutex lock;
        std::vector<std::uint8_t> pending;
    };
    auto state = std::make_shared<State>();
    return [state](const std::vector<std::uint8_t> &chunk) {
        std::lock_guard lk(state->lock);
        state->pending.insert(state->pending.end(), chunk.begin(), chunk.end());
        std::size_t used = 0;
        std::vector<std::uint8_t> reply;
        for (const LinkFrame &f : ParseLinkFrames(state->pending)) {
            used += 36 + f.words[8];
            ProveLikeTheService(f, reply);
        }
        state->pending.erase(state->pending.begin(), state->pending.begin() + static_cast<std::ptrdiff_t>(used));
        return reply;
    };
}

// What a stand-in of the service answers to one request frame: nothing
// (a service that hangs), or the service's answer of `status` (success by
// default) with `reason` as its "errorinfo".
struct StandInAnswer {
    bool answers = true;
    std::uint64_t status = (std::uint64_t(0x10001) << 32);
    std::string reason;
};

inline std::vector<std::uint8_t> ServiceAnswerBody(std::uint64_t status, const std::string &reason)
{
    std::string text = "<response version=\"1\"><status>" + std::to_string(status) + "</status>";
    if (!reason.empty())
        text += "<record><errorinfo>" + reason + "</errorinfo></record>";
    text += "</response>";
    std::vector<std::uint8_t> body;
    for (char c : text) {
        body.push_back(static_cast<std::uint8_t>(c));
        body.push_back(0);
    }
    return body;
}

// One answer frame: the request's own header with word 8 the body's length.
inline std::vector<std::uint8_t> AnswerFrameFor(const LinkFrame &request, const std::vector<std::uint8_t> &body)
{
    std::vector<std::uint8_t> out(36, 0);
    for (int w = 0; w < 9; ++w) {
        const std::uint32_t v = w == 8 ? static_cast<std::uint32_t>(body.size()) : request.words[w];
        for (int b = 0; b < 4; ++b)
            out[4 * w + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The answer function of a devtest::TcpDevice standing in for the service's
// command port: every complete request frame (cut across chunks) is
// answered as the service answers it, as `decide` says (success when
// empty); keep-alive frames get the bare keep-alive header, and the
// presentations the proof of `secret` (ProveLikeTheService), as the
// service gives them.
inline std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t> &)>
AnswerLikeTheService(std::function<StandInAnswer(const LinkFrame &)> decide = {},
                     const std::string &secret = kStandInSecret)
{
    struct State {
        std::mutex lock;
        std::vector<std::uint8_t> pending;
    };
    auto state = std::make_shared<State>();
    return [state, decide, secret](const std::vector<std::uint8_t> &chunk) {
        std::lock_guard lk(state->lock);
        state->pending.insert(state->pending.end(), chunk.begin(), chunk.end());
        const std::vector<LinkFrame> frames = ParseLinkFrames(state->pending);
        std::size_t used = 0;
        std::vector<std::uint8_t> reply;
        for (const LinkFrame &f : frames) {
            used += 36 + f.words[8];
            if (f.words[2] == 1) {
                const auto k = AnswerFrameFor(f, {});
                reply.insert(reply.end(), k.begin(), k.end());
                continue;
            }
            if (ProveLikeTheService(f, reply, secret))
                continue;
            const StandInAnswer a = decide ? decide(f) : StandInAnswer{};
            if (!a.answers)
                continue;
            const auto frame = AnswerFrameFor(f, ServiceAnswerBody(a.status, a.reason));
            reply.insert(reply.end(), frame.begin(), frame.end());
        }
        state->pending.erase(state->pending.begin(), state->pending.begin() + static_cast<std::ptrdiff_t>(used));
        return reply;
    };
}

} // namespace gbtest
