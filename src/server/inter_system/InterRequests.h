// The requests the link sends to a joined master, on that master's own
// request connection: one function per kind of request, each one exchange of
// the client library (framing, the connected check, the reply's status and
// records). Results are the system's 64-bit codes: the joined master's status
// with its module, or the transport's (0x1006 not connected, 0x1004 no reply
// in time, 0x1008 the connection closed while waiting).
#pragma once

#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <QSV_Wire/Packet.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>

namespace plexa::protocol {
class CTVKClient;
}

namespace interlink {

using plexa::protocol::CTVKClient;

// Command codes of the requests.
inline constexpr std::uint32_t kCmdLogin = 0x1002;
inline constexpr std::uint32_t kCmdGetResBySPath = 0xA001;
inline constexpr std::uint32_t kCmdReleaseResBySPath = 0xA002;
inline constexpr std::uint32_t kCmdInterCreateWindow = 0xA003;
inline constexpr std::uint32_t kCmdInterReplaceWindow = 0xA004;
inline constexpr std::uint32_t kCmdInterApplyMode = 0xA005;
inline constexpr std::uint32_t kCmdStartEcho = 0x1013;
inline constexpr std::uint32_t kCmdSetWindowOption = 0x3011;
inline constexpr std::uint32_t kCmdEnumByGroup = 0x2003;
inline constexpr std::uint32_t kCmdQueryResource = 0x2005;
inline constexpr std::uint32_t kCmdEnumByBatch = 0x2010;
inline constexpr std::uint32_t kCmdMoveWindow = 0x3002;
inline constexpr std::uint32_t kCmdCloseWindow = 0x3003;
inline constexpr std::uint32_t kCmdEnumAllWindow = 0x3005;
inline constexpr std::uint32_t kRequestMs = 4000;
inline constexpr std::uint32_t kPerResourceMs = 4000;
// How long an open's answer is still awaited after the caller was given the
// time-out at kRequestMs: a joined master that answers within it had opened
// windows the caller was told failed, and they are closed again.
inline constexpr std::uint32_t kLateOpenMs = 30000;
// How long a change of the joined master's windows other than an open is
// awaited (a replace 0xA004, a mode 0xA005, a move 0x3002, a close 0x3003,
// a window option 0x3011): the joined master's own work on its walls and
// devices lies within it. The link undoes none of them (it keeps no
// window's earlier signals, no wall's earlier layout), so the caller is
// told the joined master's own answer instead of a time-out after which the
// change could still be made.
inline constexpr std::uint32_t kJoinedWorkMs = kLateOpenMs;

using WallResults = std::list<WALL_WND_OPRESULT<WndOpResult>>;

// Test seam: sees the command code and the time-out of every request just
// before it is sent (null: nothing). A test checks a long time-out without
// waiting for it.
using RequestObserver = void (*)(std::uint32_t code, std::uint32_t timeoutMs);
void SetRequestObserver(RequestObserver observer);

// The body carries the password: built, sent, never logged or traced.
std::uint64_t Login(CTVKClient &client, const std::wstring &user, const std::wstring &password);
// The three requests that carry a list of resource headers; the first and
// the last answer resource lists. Time-out: 4000 ms per resource.
std::uint64_t GetResBySPath(CTVKClient &client, const TVK_RESOURCE_LIST &resources,
                            std::list<TYPED_RESOURCE_LIST> &answer);
std::uint64_t ReleaseResBySPath(CTVKClient &client, const TVK_RESOURCE_LIST &resources);
std::uint64_t QueryResource(CTVKClient &client, const TVK_RESOURCE_LIST &resources,
                            std::list<TYPED_RESOURCE_LIST> &answer);
std::uint64_t EnumResourceByGroup(CTVKClient &client, const ENUM_RESOURCE_BY_GROUP &query,
                                  std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &answer);
// The same, offering each entry of a list to `reuse` (when set) before it
// is decoded, with its place in the list and its form: the list's type and
// detail flag, then the entry element's own text as the parser took it, from
// its start to the next entry's (the last one's to the end of the reply). An
// element's tree is made from its own text alone, so two entries of one form
// read as the same record. A record answered is taken as the entry; null
// decodes it. The list passed has its type, detail flag and group id read.
using EntryReuse = std::function<TVK_RESOURCE_PTR(const TYPED_RESOURCE_LIST_WITH_GROUP &list, std::size_t index,
                                                  const std::string &form)>;
std::uint64_t EnumResourceByGroup(CTVKClient &client, const ENUM_RESOURCE_BY_GROUP &query,
                                  std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &answer, const EntryReuse &reuse);
// The same with the form in two pieces, `head` (type and detail flag) then
// `text`, handed over without a copy.
using EntryOffer = std::function<TVK_RESOURCE_PTR(const TYPED_RESOURCE_LIST_WITH_GROUP &list, std::size_t index,
                                                  std::string_view head, std::string_view text)>;
// Whether the entry at `index` of the reply's first list, of this text, is
// one `offer` is likely to answer with a record of its own: such an entry is
// left out of the tree the reply is parsed into (the dearest part of a large
// answer), and offered with its text as it came once the list's type and
// flag are read; one that is then not answered is decoded from its text
// alone. The last entry of the list is always parsed with the reply.
// `kept` (when set): a block the caller keeps for the reply's text from one
// answer to the next (taken when large enough, and put back once read).
// `known` (when set): for the entry at `index`, the length of the text that
// `rest` (the reply from that entry's start on) begins with when that text is
// one the caller read as a whole entry before (with what followed it up to
// the next entry), else 0. Finding the entries' starts steps over such text
// instead of reading its tags; each entry is still offered and probed with
// its own text.
using EntryProbe = std::function<bool(std::size_t index, std::string_view text)>;
using EntryKnownLength = std::function<std::size_t(std::size_t index, std::string_view rest)>;
std::uint64_t EnumResourceByGroup(CTVKClient &client, const ENUM_RESOURCE_BY_GROUP &query,
                                  std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &answer, const EntryOffer &offer,
                                  const EntryProbe &probe, wire::Utf8Text *kept = nullptr,
                                  const EntryKnownLength &known = {});
std::uint64_t EnumResourceByBatch(CTVKClient &client, const ENUM_RESOURCE_BY_BATCH &query,
                                  std::list<TYPED_RESOURCE_LIST> &answer);
// One wall's windows to open, with the signal records the joined master needs.
std::uint64_t InterCreateWindow(CTVKClient &client, const CREATE_WALL_WND_PARAM &wall, const TYPED_RESOURCE_LIST &signals,
                                WallResults &answer, std::uint32_t timeoutMs = kRequestMs);
// Awaited up to kJoinedWorkMs, as the mode below.
std::uint64_t InterReplaceWindow(CTVKClient &client, const std::wstring &wallId,
                                 const std::list<REPLACED_WND_PARAM> &windows, const TYPED_RESOURCE_LIST &signals,
                                 WallResults &answer, std::uint32_t timeoutMs = kJoinedWorkMs);
// A mode part with the signal records its windows show; one result per mode.
std::uint64_t InterApplyMode(CTVKClient &client, const MODE_RESOURCE &mode, const TYPED_RESOURCE_LIST &signals,
                             std::list<MODE_APPLY_RESULT> &answer, std::uint32_t timeoutMs = kJoinedWorkMs);
// The echo of one resource (high resolution off); one echo per answer item.
std::uint64_t StartEcho(CTVKClient &client, int type, const std::wstring &oid, std::list<ECHO_INFO> &answer);
// The three below are awaited up to kJoinedWorkMs too.
std::uint64_t SetWindowOption(CTVKClient &client, const WINDOW_OPTION &option, std::uint32_t timeoutMs = kJoinedWorkMs);
std::uint64_t MoveWindow(CTVKClient &client, const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &windows,
                         WallResults &answer, std::uint32_t timeoutMs = kJoinedWorkMs);
std::uint64_t CloseWindow(CTVKClient &client, const CLOSE_WND_PARAM &close, WallResults &answer,
                          std::uint32_t timeoutMs = kJoinedWorkMs);
std::uint64_t EnumAllWindow(CTVKClient &client, const EnumWndParam &wall,
                            std::list<WALL_WINDOW_LIST<TVK_WINDOW_PTR>> &answer);

} // namespace interlink
