// The link's requests: the client library's exchange and codec on the
// joined master's request connection.
#include "InterRequests.h"

#include "Exchange_p.h"

#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include "Values_p.h"

#include <atomic>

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
                           WallResults &answer)
{
    return Exchange(
        client, SpecOf(code, kRequestMs), [&](Node &root) { writeItem(RecordOf(root).append_child("item")); },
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
    ENUM_RESOURCE_BY_GROUP copy = query;
    const std::list<ENUM_RESOURCE_BY_GROUP *> items{&copy};
    std::string text; // the reply as the parser took it, when entries are offered
    RequestSpec spec = SpecOf(kCmdEnumByGroup, kRequestMs);
    if (reuse)
        spec.parsedText = &text;
    // Where an element's own text starts in `text`, or npos.
    auto startOf = [&](XNode element) {
        const std::ptrdiff_t name = element ? element.offset_debug() : -1;
        return name >= 1 && std::size_t(name) <= text.size() ? std::size_t(name) - 1 : std::string::npos;
    };
    // Read as client_codec::read_resource_lists_with_group reads, with the
    // entries offered to `reuse` first.
    auto readList = [&](XNode i, TYPED_RESOURCE_LIST_WITH_GROUP &l) {
        l.type = ReadAttrType(i);
        l.detail = Str2Bool(ReadAttr(i, "detail").c_str());
        l.groupid = ReadAttr(i, "groupid");
        std::string form;
        std::size_t index = 0;
        for (XNode item = i.child("list").child("item"); item; ++index) {
            const XNode next = item.next_sibling("item");
            TVK_RESOURCE_PTR &r = l.entries.emplace_back();
            const std::size_t start = reuse ? startOf(item) : std::string::npos;
            const std::size_t end = next ? startOf(next) : text.size();
            if (start != std::string::npos && end != std::string::npos && start < end) {
                form.clear();
                form.push_back(l.detail ? 'd' : 'b');
                form += std::to_string(l.type);
                form.push_back(';');
                form.append(text, start, end - start);
                r = reuse(l, index, form);
            }
            if (!r)
                client_codec::xml_create_resource_by_type(item, l.detail, l.type, r);
            item = next;
        }
        ReadItems(i.child("group"), l.groups, [](XNode item, TVK_RESOURCE_PTR &r) {
            auto h = std::make_shared<TVK_RESOURCE>();
            xml_read_resource_base(item, *h);
            r = std::move(h);
        });
    };
    return Exchange(
        client, spec, [&](Node &root) { client_codec::write_enum_by_group_items(root.element(), "record", &items); },
        [&](Node &root) { ReadItems(ReplyRecord(root), answer, readList); });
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
                                WallResults &answer)
{
    return WallExchange(
        client, kCmdInterCreateWindow,
        [&](XNode item) { xml_write_inter_create_entry(item, wall, signals); }, answer);
}

std::uint64_t InterReplaceWindow(CTVKClient &client, const std::wstring &wallId,
                                 const std::list<REPLACED_WND_PARAM> &windows, const TYPED_RESOURCE_LIST &signals,
                                 WallResults &answer)
{
    return WallExchange(
        client, kCmdInterReplaceWindow,
        [&](XNode item) { xml_write_inter_replace_entry(item, wallId, windows, signals); }, answer);
}

std::uint64_t InterApplyMode(CTVKClient &client, const MODE_RESOURCE &mode, const TYPED_RESOURCE_LIST &signals,
                             std::list<MODE_APPLY_RESULT> &answer)
{
    return Exchange(
        client, SpecOf(kCmdInterApplyMode, kRequestMs),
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

std::uint64_t SetWindowOption(CTVKClient &client, const WINDOW_OPTION &option)
{
    return Exchange(
        client, SpecOf(kCmdSetWindowOption, kRequestMs),
        [&](Node &root) { xml_write_record_value(rr::Out(RecordOf(root)), option); }, {});
}

std::uint64_t MoveWindow(CTVKClient &client, const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &windows,
                         WallResults &answer)
{
    return WallExchange(
        client, kCmdMoveWindow, [&](XNode item) { xml_write_move_wnd_entry(item, wallId, windows); }, answer);
}

std::uint64_t CloseWindow(CTVKClient &client, const CLOSE_WND_PARAM &close, WallResults &answer)
{
    return WallExchange(
        client, kCmdCloseWindow, [&](XNode item) { xml_write_close_wnd_param(item, close); }, answer);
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
