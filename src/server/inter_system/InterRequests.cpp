// The link's requests: the client library's exchange and codec on the
// joined master's request connection.
#include "InterRequests.h"

#include "Exchange_p.h"

#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include "Values_p.h"

#include <QSV_Wire/Packet.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace interlink {

namespace {

using namespace plexa::protocol::api;
using plexa::protocol::api::Exchange;
using plexa::protocol::api::Node;
using plexa::protocol::api::RequestSpec;
using XNode = pugi::xml_node;

std::atomic<RequestObserver> g_observer{nullptr};

RequestSpec SpecOf(std::uint32_t code, std::uint64_t timeoutMs)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs > 0xFFFFFFF0ull ? 0xFFFFFFF0u : std::uint32_t(timeoutMs);
    r.keepEndWhenMissing = true;
    if (RequestObserver observe = g_observer.load())
        observe(r.code, r.timeoutMs);
    return r;
}

XNode RecordOf(Node &root)
{
    XNode r = root.element().child("record");
    return r ? r : root.element().append_child("record");
}

XNode ReplyRecord(Node &root) { return root.element().child("record"); }

template <class T, class Read> void ReadItems(XNode e, std::list<T> &out, Read read)
{
    for (XNode i = e.child("item"); i; i = i.next_sibling("item"))
        read(i, out.emplace_back());
}

std::uint64_t WallExchange(CTVKClient &client, std::uint32_t code, const std::function<void(XNode)> &writeItem,
                           WallResults &answer, std::uint32_t timeoutMs = kRequestMs)
{
    return Exchange(
        client, SpecOf(code, timeoutMs), [&](Node &root) { writeItem(RecordOf(root).append_child("item")); },
        [&](Node &root) {
            ReadItems(ReplyRecord(root), answer,
                      [](XNode i, WALL_WND_OPRESULT<WndOpResult> &r) { xml_read_wall_opresult(i, r); });
        });
}

std::uint64_t ResourceListExchange(CTVKClient &client, std::uint32_t code, const TVK_RESOURCE_LIST &resources,
                                   std::list<TYPED_RESOURCE_LIST> *answer)
{
    const std::uint64_t timeout = std::uint64_t(kPerResourceMs) * resources.size();
    return Exchange(
        client, SpecOf(code, timeout),
        [&](Node &root) { client_codec::write_resource_list(root.element(), "record", &resources); },
        [&](Node &root) {
            if (answer)
                client_codec::read_resource_lists(ReplyRecord(root), *answer);
        });
}

// Where the entries of a reply's first list start, read from its text
// without a tree: the offsets of the '<' of the elements named "item" that
// are children of the first "list" of the first "item" of the first
// "record" of the root, as the reader below finds them in the parsed tree.
// The reading stops where that list ends. False where the text holds what
// this reading does not follow (a document type, a tag cut off, an end tag
// that does not match): the reply is then parsed whole, and the parser
// judges it.
// `known` (when set) gives for an entry the length of a text it is known to
// begin with that is a whole element, with what follows it up to the next
// entry (the last answer's entry at that place, which was read as one): the
// reading steps over that text instead of reading its tags.
bool ListEntryStarts(std::string_view t, std::vector<std::size_t> &starts, const EntryKnownLength &known = {})
{
    static constexpr const char *kPath[] = {nullptr, "record", "item", "list", "item"};
    struct Open {
        std::string_view name;
        int level; // how far along the path: 1 the root .. 5 an entry; 0 off it
    };
    std::vector<Open> open;
    bool taken[5] = {}; // the first record, item and list on the path are taken
    std::size_t p = 0;
    while ((p = t.find('<', p)) != std::string_view::npos) {
        const std::string_view rest = t.substr(p);
        auto skipTo = [&](const char *close, std::size_t from) {
            const std::size_t e = t.find(close, p + from);
            if (e == std::string_view::npos)
                return false;
            p = e + std::strlen(close);
            return true;
        };
        if (rest.starts_with("<!--")) {
            if (!skipTo("-->", 4))
                return false;
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipTo("]]>", 9))
                return false;
        } else if (rest.starts_with("<?")) {
            if (!skipTo("?>", 2))
                return false;
        } else if (rest.starts_with("<!")) {
            return false;
        } else if (rest.starts_with("</")) {
            const std::size_t e = t.find('>', p);
            if (e == std::string_view::npos || open.empty())
                return false;
            std::string_view name = t.substr(p + 2, e - p - 2);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' ||
                                     name.back() == '\n'))
                name.remove_suffix(1);
            if (name != open.back().name)
                return false;
            const int level = open.back().level;
            open.pop_back();
            if (level == 4)
                return true; // the list ended
            p = e + 1;
        } else {
            const std::size_t from = p;
            std::size_t q = p + 1;
            while (q < t.size() && t[q] != ' ' && t[q] != '\t' && t[q] != '\r' && t[q] != '\n' && t[q] != '/' &&
                   t[q] != '>')
                ++q;
            const std::string_view name = t.substr(p + 1, q - p - 1);
            if (name.empty())
                return false;
            bool empty = false;
            for (;; ++q) {
                while (q < t.size() && t[q] != '"' && t[q] != '\'' && t[q] != '>')
                    ++q;
                if (q >= t.size())
                    return false;
                const char c = t[q];
                if (c == '>') {
                    empty = t[q - 1] == '/';
                    break;
                }
                q = t.find(c, q + 1); // the end of a quoted value
                if (q == std::string_view::npos)
                    return false;
            }
            const int parent = open.empty() ? 0 : open.back().level;
            int level = 0;
            if (open.empty())
                level = 1;
            else if (parent >= 1 && parent <= 4 && name == kPath[parent] && (parent == 4 || !taken[parent])) {
                level = parent + 1;
                taken[parent] = true;
            }
            if (level == 5) {
                starts.push_back(from);
                if (known) {
                    const std::size_t n = known(starts.size() - 1, t.substr(from));
                    if (n > q + 1 - from && n <= t.size() - from) {
                        p = from + n;
                        continue;
                    }
                }
            }
            if (level == 4 && empty)
                return true; // an empty list
            if (!empty)
                open.push_back({name, level});
            p = q + 1;
        }
    }
    return true;
}

// An entry left out of the parsed tree: its place in the first list and its
// text in the reply as it came.
struct LeftOut {
    std::size_t index;
    std::string_view text;
};

// The reply's text without the entries `probe` takes (the last one stays):
// those are put in `out`, in order, viewing `whole`, which must outlive them.
// False when nothing was left out (the text stays as it is).
bool LeaveOut(const wire::Utf8Text &whole, const EntryProbe &probe, const EntryKnownLength &known,
              wire::Utf8Text &reduced, std::vector<LeftOut> &out)
{
    const std::string_view t(whole.data.get(), whole.size);
    std::vector<std::size_t> starts;
    if (!ListEntryStarts(t, starts, known) || starts.size() < 2)
        return false;
    std::size_t kept = t.size();
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const std::string_view text = t.substr(starts[k], starts[k + 1] - starts[k]);
        if (probe(k, text)) {
            out.push_back({k, text});
            kept -= text.size();
        }
    }
    if (out.empty())
        return false;
    reduced.data.reset(new char[kept + 1]);
    reduced.size = kept;
    reduced.blank = whole.blank;
    char *o = reduced.data.get();
    std::size_t from = 0;
    for (const LeftOut &l : out) {
        const std::size_t at = std::size_t(l.text.data() - t.data());
        std::memcpy(o, t.data() + from, at - from);
        o += at - from;
        from = at + l.text.size();
    }
    std::memcpy(o, t.data() + from, t.size() - from);
    o[t.size() - from] = '\0';
    return true;
}

// An entry decoded from its own text alone (an element's tree is made from
// its text alone, so it reads as it would in the whole reply).
TVK_RESOURCE_PTR DecodeAlone(std::string_view text, bool detail, int type)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8))
        throw std::runtime_error("an entry left out of the tree does not parse alone");
    TVK_RESOURCE_PTR r;
    client_codec::xml_create_resource_by_type(doc.child("item"), detail, type, r);
    return r;
}

} // namespace

void SetRequestObserver(RequestObserver observer) { g_observer = observer; }

std::uint64_t Login(CTVKClient &client, const std::wstring &user, const std::wstring &password)
{
    return Exchange(
        client, SpecOf(kCmdLogin, kRequestMs),
        [&](Node &root) {
            root.write_string(L"name", user);
            root.write_string(L"pwd", password);
        },
        {});
}

std::uint64_t GetResBySPath(CTVKClient &client, const TVK_RESOURCE_LIST &resources,
                            std::list<TYPED_RESOURCE_LIST> &answer)
{
    return ResourceListExchange(client, kCmdGetResBySPath, resources, &answer);
}

std::uint64_t ReleaseResBySPath(CTVKClient &client, const TVK_RESOURCE_LIST &resources)
{
    return ResourceListExchange(client, kCmdReleaseResBySPath, resources, nullptr);
}

std::uint64_t QueryResource(CTVKClient &client, const TVK_RESOURCE_LIST &resources,
                            std::list<TYPED_RESOURCE_LIST> &answer)
{
    return ResourceListExchange(client, kCmdQueryResource, resources, &answer);
}

std::uint64_t EnumResourceByGroup(CTVKClient &client, const ENUM_RESOURCE_BY_GROUP &query,
                                  std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &answer)
{
    return EnumResourceByGroup(client, query, answer, EntryReuse{});
}

std::uint64_t EnumResourceByGroup(CTVKClient &client, const ENUM_RESOURCE_BY_GROUP &query,
                                  std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &answer, const EntryReuse &reuse)
{
    if (!reuse)
        return EnumResourceByGroup(client, query, answer, EntryOffer{}, EntryProbe{});
    std::string form;
    return EnumResourceByGroup(
        client, query, answer,
        [&](const TYPED_RESOURCE_LIST_WITH_GROUP &l, std::size_t index, std::string_view head,
            std::string_view text) {
            form.assign(head).append(text);
            return reuse(l, index, form);
        },
        EntryProbe{});
}

std::uint64_t EnumResourceByGroup(CTVKClient &client, const ENUM_RESOURCE_BY_GROUP &query,
                                  std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &answer, const EntryOffer &reuse,
                                  const EntryProbe &probe, wire::Utf8Text *kept, const EntryKnownLength &known)
{
    ENUM_RESOURCE_BY_GROUP copy = query;
    const std::list<ENUM_RESOURCE_BY_GROUP *> items{&copy};
    std::string text; // the reply as the parser took it, when entries are offered
    RequestSpec spec = SpecOf(kCmdEnumByGroup, kRequestMs);
    if (reuse)
        spec.parsedText = &text;
    spec.keptBlock = kept;
    // The reply as it came while the entries left out of its tree view it.
    wire::Utf8Text whole;
    std::vector<LeftOut> leftOut;
    if (reuse && probe)
        spec.beforeParse = [&](wire::Utf8Text &reply) {
            wire::Utf8Text reduced;
            if (LeaveOut(reply, probe, known, reduced, leftOut)) {
                whole = std::move(reply);
                reply = std::move(reduced);
            }
        };
    // Where an element's own text starts in `text`, or npos.
    auto startOf = [&](XNode element) {
        const std::ptrdiff_t name = element ? element.offset_debug() : -1;
        return name >= 1 && std::size_t(name) <= text.size() ? std::size_t(name) - 1 : std::string::npos;
    };
    bool first = true; // the first list is the one entries were left out of
    // Read as client_codec::read_resource_lists_with_group reads, with the
    // entries offered to `reuse` first.
    auto readList = [&](XNode i, TYPED_RESOURCE_LIST_WITH_GROUP &l) {
        l.type = ReadAttrType(i);
        l.detail = Str2Bool(ReadAttr(i, "detail").c_str());
        l.groupid = ReadAttr(i, "groupid");
        std::string head(1, l.detail ? 'd' : 'b');
        head += std::to_string(l.type);
        head.push_back(';');
        const std::vector<LeftOut> none;
        const std::vector<LeftOut> &out = first ? leftOut : none;
        first = false;
        std::size_t index = 0, o = 0;
        // The entries left out before the next one of the tree, in their places.
        auto putLeftOut = [&] {
            for (; o < out.size() && out[o].index == index; ++o, ++index) {
                TVK_RESOURCE_PTR r = reuse(l, index, head, out[o].text);
                l.entries.push_back(r ? std::move(r) : DecodeAlone(out[o].text, l.detail, l.type));
            }
        };
        for (XNode item = i.child("list").child("item"); item; ++index) {
            putLeftOut();
            const XNode next = item.next_sibling("item");
            TVK_RESOURCE_PTR &r = l.entries.emplace_back();
            const std::size_t start = reuse ? startOf(item) : std::string::npos;
            const std::size_t end = next ? startOf(next) : text.size();
            if (start != std::string::npos && end != std::string::npos && start < end)
                r = reuse(l, index, head, std::string_view(text).substr(start, end - start));
            if (!r)
                client_codec::xml_create_resource_by_type(item, l.detail, l.type, r);
            item = next;
        }
        putLeftOut();
        ReadItems(i.child("group"), l.groups, [](XNode item, TVK_RESOURCE_PTR &r) {
            auto h = std::make_shared<TVK_RESOURCE>();
            xml_read_resource_base(item, *h);
            r = std::move(h);
        });
    };
    const std::uint64_t r = Exchange(
        client, spec, [&](Node &root) { client_codec::write_enum_by_group_items(root.element(), "record", &items); },
        [&](Node &root) { ReadItems(ReplyRecord(root), answer, readList); });
    // The reply's own block, once nothing views it, for the next answer.
    if (kept && whole.data && whole.capacity > 0)
        *kept = std::move(whole);
    return r;
}

std::uint64_t EnumResourceByBatch(CTVKClient &client, const ENUM_RESOURCE_BY_BATCH &query,
                                  std::list<TYPED_RESOURCE_LIST> &answer)
{
    ENUM_RESOURCE_BY_BATCH copy = query;
    const std::list<ENUM_RESOURCE_BY_BATCH *> items{&copy};
    return Exchange(
        client, SpecOf(kCmdEnumByBatch, kRequestMs),
        [&](Node &root) { client_codec::write_enum_by_batch_items(RecordOf(root), &items); },
        [&](Node &root) { client_codec::read_resource_lists(ReplyRecord(root), answer); });
}

std::uint64_t InterCreateWindow(CTVKClient &client, const CREATE_WALL_WND_PARAM &wall, const TYPED_RESOURCE_LIST &signals,
                                WallResults &answer, std::uint32_t timeoutMs)
{
    return WallExchange(
        client, kCmdInterCreateWindow,
        [&](XNode item) { xml_write_inter_create_entry(item, wall, signals); }, answer, timeoutMs);
}

std::uint64_t InterReplaceWindow(CTVKClient &client, const std::wstring &wallId,
                                 const std::list<REPLACED_WND_PARAM> &windows, const TYPED_RESOURCE_LIST &signals,
                                 WallResults &answer, std::uint32_t timeoutMs)
{
    return WallExchange(
        client, kCmdInterReplaceWindow,
        [&](XNode item) { xml_write_inter_replace_entry(item, wallId, windows, signals); }, answer, timeoutMs);
}

std::uint64_t InterApplyMode(CTVKClient &client, const MODE_RESOURCE &mode, const TYPED_RESOURCE_LIST &signals,
                             std::list<MODE_APPLY_RESULT> &answer, std::uint32_t timeoutMs)
{
    return Exchange(
        client, SpecOf(kCmdInterApplyMode, timeoutMs),
        [&](Node &root) { xml_write_inter_mode_entry(RecordOf(root).append_child("item"), mode, signals); },
        [&](Node &root) { ReadItems(ReplyRecord(root), answer, xml_read_mode_apply_result); });
}

std::uint64_t StartEcho(CTVKClient &client, int type, const std::wstring &oid, std::list<ECHO_INFO> &answer)
{
    return Exchange(
        client, SpecOf(kCmdStartEcho, kRequestMs),
        [&](Node &root) { xml_write_echo_start_item(RecordOf(root).append_child("item"), type, oid, false); },
        [&](Node &root) { ReadItems(ReplyRecord(root), answer, xml_read_echo_info); });
}

std::uint64_t SetWindowOption(CTVKClient &client, const WINDOW_OPTION &option, std::uint32_t timeoutMs)
{
    return Exchange(
        client, SpecOf(kCmdSetWindowOption, timeoutMs),
        [&](Node &root) { xml_write_record_value(rr::Out(RecordOf(root)), option); }, {});
}

std::uint64_t MoveWindow(CTVKClient &client, const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &windows,
                         WallResults &answer, std::uint32_t timeoutMs)
{
    return WallExchange(
        client, kCmdMoveWindow, [&](XNode item) { xml_write_move_wnd_entry(item, wallId, windows); }, answer,
        timeoutMs);
}

std::uint64_t CloseWindow(CTVKClient &client, const CLOSE_WND_PARAM &close, WallResults &answer,
                          std::uint32_t timeoutMs)
{
    return WallExchange(
        client, kCmdCloseWindow, [&](XNode item) { xml_write_close_wnd_param(item, close); }, answer, timeoutMs);
}

std::uint64_t EnumAllWindow(CTVKClient &client, const EnumWndParam &wall,
                            std::list<WALL_WINDOW_LIST<TVK_WINDOW_PTR>> &answer)
{
    return Exchange(
        client, SpecOf(kCmdEnumAllWindow, kRequestMs),
        [&](Node &root) { xml_write_enum_wnd_param(RecordOf(root).append_child("item"), wall); },
        [&](Node &root) {
            ReadItems(ReplyRecord(root), answer,
                      [](XNode i, WALL_WINDOW_LIST<TVK_WINDOW_PTR> &r) { xml_read_wall_window_list(i, r); });
        });
}

} // namespace interlink
