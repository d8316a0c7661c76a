// The request exchange every exported request function runs: build a
// "request" document, frame it under a command code with a request id of its
// own, send it on the request connection, wait for the reply with that id,
// then read "status", "end" and, on a status whose low half is 0 or 1, the
// records.
//
// Reply rules: an empty reply (nothing was awaited, or the master answered an
// empty body) is success without records; a non-empty reply whose "status"
// cannot be read is the error (0x50001, 0xFFFFFFFF). A fault while building or
// reading gives (0x50001, 0x1002).
#pragma once

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace wire {
struct Utf8Text;
}

namespace plexa::protocol {
class CTVKClient;
}

namespace plexa::protocol::api {

using Node = wire::xmlprotocol_node;

inline constexpr std::uint64_t kNotInitialised = MakeResult(kModuleNotInit, kStatusNotInitialised);
inline constexpr std::uint64_t kArgumentRefused = MakeResult(kModuleNotInit, 0x1012);
// The master's "some items failed", for a wall a close-all left windows on.
inline constexpr std::uint64_t kWindowsLeftOpen = MakeResult(kModuleNotInit, 1);
inline constexpr std::uint64_t kBuilderFault = MakeResult(kModuleProtocol, kStatusNoSocket);
inline constexpr std::uint64_t kUnreadableReply = MakeResult(kModuleProtocol, kStatusCancelled);
inline constexpr std::uint64_t kOk = MakeResult(kModuleProtocol, kStatusOk);

struct RequestSpec {
    std::uint32_t code = 0;
    // Header word 0: 0x8877 for record requests, 0 for raw and log-document forms.
    std::uint32_t marker = 0x8877;
    std::uint32_t timeoutMs = 0; // 0: send only; 0xFFFFFFFF: no limit
    std::wstring *end = nullptr; // receives the reply's "end"; null drops it
    // The resource exports leave the caller's end text when the reply has none;
    // the others always assign it.
    bool keepEndWhenMissing = false;
    std::uint32_t *requestId = nullptr; // receives the id before sending
    std::wstring *rawReply = nullptr;   // receives the reply text unread
    // Document forms hand the reply over unread: their result is the exchange's,
    // except for the library's own lost-connection and cancel documents.
    bool documentForm = false;
    // Receives a copy of the reply's text as the parser takes it (UTF-8)
    // before it is parsed in place, for a reply read for its records and
    // taken ready for the parser (neither rawReply nor documentForm): a
    // reader finds an element's own text at its offset_debug(). Null: no copy.
    std::string *parsedText = nullptr;
    // For the same replies: called with the reply's text before the copy
    // above is taken and before it is parsed; it may put a text of its own
    // in its place, which is then copied and parsed instead. Empty: none.
    std::function<void(wire::Utf8Text &text)> beforeParse;
    // For the same replies: a block the caller keeps from one reply to the
    // next, into which the reply's text is converted when it is large
    // enough; the reply's block is put back into it once read (unless
    // beforeParse took it: that caller gives it back itself). Null: none.
    wire::Utf8Text *keptBlock = nullptr;
};

using BuildFn = std::function<void(Node &root)>;
using ReadFn = std::function<void(Node &root)>;

// True while DllInit's request client exists.
bool Initialised();

// Runs one exchange. `read` is called on the reply root when the status's low
// half is 0 or 1; it may be empty.
std::uint64_t Exchange(const RequestSpec &request, const BuildFn &build, const ReadFn &read);
// The same on a request connection of the caller's own (a library that keeps
// one connection per peer): the rules above, without the process-wide client.
std::uint64_t Exchange(CTVKClient &client, const RequestSpec &request, const BuildFn &build, const ReadFn &read);

using IndexedBuildFn = std::function<void(std::size_t index, Node &root)>;
using IndexedReadFn = std::function<void(std::size_t index, Node &root)>;
// Hears request `index`'s result; false stops the run.
using DoneFn = std::function<bool(std::size_t index, std::uint64_t result)>;

// Runs `count` exchanges of one kind from the calling thread, up to
// `inFlight` waiting at once: each by the rules above (build(i) writes
// request i, read(i) reads its records), `done` hearing each in the order of
// the indexes. The requests that fit into the window go out together, one
// buffer sent, the window filled again once its oldest and those answered
// after it are read. Each request waits at most request.timeoutMs from its
// sending. When `done` answers false no more go out and those still waiting
// are dropped. A form that answers nothing or hands back the end, the raw
// reply, the request id or the document is refused (kArgumentRefused for
// each index), as is everything without a connection.
void ExchangeMany(std::size_t count, unsigned inFlight, const RequestSpec &request, const IndexedBuildFn &build,
                  const IndexedReadFn &read, const DoneFn &done);

// True when the status counts as carrying records.
inline bool CarriesRecords(std::uint64_t status)
{
    const std::uint32_t low = ResultStatus(status);
    return low == 0 || low == 1;
}

// The records one change request of the master may name (it refuses a
// longer one whole), counted as the master counts them.
inline constexpr std::size_t kMaxChangeRecords = 1024;
// The body one change request may hold, as the master measures it: its
// UTF-16LE text in bytes (it refuses a larger one at its header, whatever it
// names). Records of large text (a catalogue of cameras with long names)
// reach it well before kMaxChangeRecords.
inline constexpr std::uint64_t kMaxChangeBodyBytes = std::uint64_t(4) << 20;
// The body of a scene's change of members (0x2019, 0x2020), which the master
// takes as a plain request.
inline constexpr std::uint64_t kMaxPlainBodyBytes = std::uint64_t(1) << 20;
// A change with a record that alone, in a request of its own, passes the
// byte bound: refused before anything is sent (the master would refuse
// every request that holds it, however it is split).
inline constexpr std::uint64_t kRecordOverBound = MakeResult(kModuleNotInit, 0x1012);

// The bytes `node` takes in a request body (raw, UTF-16LE), as the master
// measures them.
std::uint64_t PrintedBytes(pugi::xml_node node);
// The bytes of the body that `build` writes (the "request" root included).
std::uint64_t BodyBytes(const BuildFn &build);

// Sends [from, end) in parts of at most `per` items whose bodies stay within
// `maxBytes`: bytesOf(it) is the bytes item `*it` adds to a body, and
// `fixedBytes` what a part's body holds besides its items. A part is as
// long as both bounds let it be. An item that alone passes the byte bound
// ends it before anything is sent, with kRecordOverBound and its place in
// `*overAt`. The parts go in order, as send(first, last, count); each part
// is stored whole, and the first that fails ends it and is the answer (the
// parts before it stay stored).
template <class It, class Bytes, class Send>
std::uint64_t SendInBoundedParts(It from, It end, std::size_t per, std::uint64_t fixedBytes, std::uint64_t maxBytes,
                                 const Bytes &bytesOf, const Send &send, std::size_t *overAt = nullptr)
{
    std::vector<std::uint64_t> sizes;
    std::size_t index = 0;
    for (It it = from; it != end; ++it, ++index) {
        sizes.push_back(bytesOf(it));
        if (fixedBytes + sizes.back() > maxBytes) {
            if (overAt)
                *overAt = index;
            return kRecordOverBound;
        }
    }
    std::uint64_t result = kOk;
    index = 0;
    while (from != end) {
        It to = from;
        std::size_t n = 0;
        std::uint64_t bytes = fixedBytes;
        for (; to != end && n < per && bytes + sizes[index] <= maxBytes; ++to, ++index) {
            bytes += sizes[index];
            ++n;
        }
        result = send(from, to, n);
        if (ResultStatus(result) != 0)
            break;
        from = to;
    }
    return result;
}

// Sends [from, end) in parts of at most `per` items, as SendInBoundedParts
// with no byte bound.
template <class It, class Send> std::uint64_t SendInParts(It from, It end, std::size_t per, const Send &send)
{
    return SendInBoundedParts(
        from, end, per, 0, std::numeric_limits<std::uint64_t>::max(), [](It) { return std::uint64_t(0); }, send);
}

// 0 becomes `fallback` (the exports that replace a zero time-out).
inline std::uint32_t OrDefault(std::uint32_t timeoutMs, std::uint32_t fallback)
{
    return timeoutMs == 0 ? fallback : timeoutMs;
}

// Sends a caller-built body as it is (header word 0 = 0) and hands the reply
// text over unread, as RequestXML does.
std::uint64_t RawExchange(std::uint32_t code, std::u16string_view body, std::uint32_t timeoutMs, std::wstring *reply);

// Parses a reply text (wide) into node; false when it holds no element.
bool LoadWide(Node &node, const std::wstring &text);

} // namespace plexa::protocol::api
