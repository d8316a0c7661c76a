// Operation results and error details: the detail fetch (0x5006) and the
// readers of the four result lists. Result trees nest; their depth is limited
// so a hostile or broken detail cannot exhaust the stack.
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include "Internal_p.h"

#include "Exchange_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

void ReadOpStat(XNode item, OPERATION_ERROR_INFO &info, int depth);

void ReadOpStatList(XNode list, std::list<OPERATION_ERROR_INFO> &out, int depth)
{
    if (depth >= kMaxResultDepth)
        return; // deeper levels are dropped, not read
    ReadItems(list, out, [&](XNode i, OPERATION_ERROR_INFO &e) { ReadOpStat(i, e, depth + 1); });
}

void ReadOpStat(XNode item, OPERATION_ERROR_INFO &e, int depth)
{
    e.action = ReadText(item, "action");
    ReadU64(item, "status", e.status);
    e.oid = ReadText(item, "oid");
    e.type = ReadAttrType(item);
    e.reason = ReadText(item, "reason");
    ReadOpStatList(item.child("subroutine"), e.subroutine, depth);
}

void ReadTree(XNode item, WndOpResultTree &t)
{
    ReadAttrU32(item, "index", t.index);
    ReadAttrU32(item, "handle", t.handle);
    ReadAttrU64(item, "status", t.status);
    auto w = std::make_shared<TVK_BASE_WINDOW>();
    xml_read_base_window(item, *w);
    t.window = std::move(w);
    ReadOpStatList(item.child("statustree"), t.statustree, 0);
}

void ReadTrees(XNode list, std::list<WndOpResultTree> &out) { ReadItems(list, out, ReadTree); }

void ReadMode(XNode i, MODE_ERROR_INFO &m)
{
    m.oid = ReadAttr(i, "oid");
    ReadAttrU64(i, "status", m.status);
    m.wallid = ReadAttr(i, "wallid");
    ReadTrees(i.child("open"), m.open);
    ReadTrees(i.child("close"), m.close);
    ReadOpStatList(i.child("statustree"), m.statustree, 0);
    ReadItems(i.child("SubMode"), m.SubMode, [](XNode s, SUBMODE_ERROR_INFO &sm) {
        ReadAttrU64(s, "status", sm.status);
        sm.wallid = ReadAttr(s, "wallid");
        ReadTrees(s.child("open"), sm.open);
        ReadTrees(s.child("close"), sm.close);
        ReadOpStatList(s.child("statustree"), sm.statustree, 0);
    });
}

void ReadWnd(XNode i, WND_ERROR_INFO &w)
{
    w.oid = ReadAttr(i, "oid");
    ReadAttrU64(i, "status", w.status);
    ReadTrees(i.child("window"), w.window);
}

void ReadResource(XNode i, RESOURCE_ERROR_INFO &r)
{
    xml_read_resource_base(i, r.resource);
    ReadAttrU64(i, "status", r.status);
}

// Parses a detail document and reads its "record" items; false when the text
// is not XML (the list is then left as it was).
template <class List, class Fn> void ParseDetail(const std::wstring &detail, List &list, Fn readOne)
{
    if (detail.empty())
        return;
    try {
        Node root;
        if (!LoadWide(root, detail))
            return;
        ReadItems(ReplyRecord(root), list, readOne);
    } catch (...) {}
}

template <class List, class Fn>
std::uint64_t FetchAndParse(const std::wstring &stamp, List &list, unsigned timeoutMs, std::wstring *copy, Fn readOne)
{
    std::wstring detail;
    const std::uint64_t result = GetErrorXmlStringSTL(stamp, detail, timeoutMs);
    if (ResultStatus(result) == 0 && !detail.empty()) {
        if (copy)
            *copy = detail;
        ParseDetail(detail, list, readOne);
    }
    return result;
}

} // namespace

namespace plexa::protocol::api {

std::uint64_t RequestText(std::uint32_t code, const std::wstring &text, std::wstring &reply, std::wstring *end,
                          std::uint32_t timeoutMs)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { WriteText(root.element(), "record", text); },
        [&](Node &root) { ReadInnerXml(root.element(), "record", reply); });
}

void ReadOperationErrors(pugi::xml_node list, std::list<OPERATION_ERROR_INFO> &out) { ReadOpStatList(list, out, 0); }

} // namespace plexa::protocol::api

std::uint64_t GetErrorXmlStringSTL(const std::wstring &stamp, std::wstring &detail, unsigned timeoutMs)
{
    return RequestText(0x5006, stamp, detail, nullptr, timeoutMs);
}

void GetErrorXmlStringsSTL(const std::vector<std::wstring> &stamps, unsigned timeoutMs, unsigned inFlight,
                           const ErrorXmlFn &each)
{
    RequestSpec r;
    r.code = 0x5006;
    r.timeoutMs = timeoutMs;
    std::wstring detail;
    ExchangeMany(
        stamps.size(), inFlight, r, [&](std::size_t i, Node &root) { WriteText(root.element(), "record", stamps[i]); },
        [&](std::size_t, Node &root) { ReadInnerXml(root.element(), "record", detail); },
        [&](std::size_t i, std::uint64_t result) {
            std::wstring mine = std::move(detail);
            detail.clear();
            return each(i, result, mine);
        });
}

std::uint64_t GetErrorInfoSTL(const std::wstring &stamp, std::list<OPERATION_ERROR_INFO> &list, unsigned timeoutMs,
                              std::wstring *detailCopy)
{
    return FetchAndParse(stamp, list, timeoutMs, detailCopy,
                         [](XNode i, OPERATION_ERROR_INFO &e) { ReadOpStat(i, e, 0); });
}
std::uint64_t GetModeErrorInfoSTL(const std::wstring &stamp, std::list<MODE_ERROR_INFO> &list, unsigned timeoutMs,
                                  std::wstring *detailCopy)
{
    return FetchAndParse(stamp, list, timeoutMs, detailCopy, ReadMode);
}
std::uint64_t GetWndErrorInfoSTL(const std::wstring &stamp, std::list<WND_ERROR_INFO> &list, unsigned timeoutMs,
                                 std::wstring *detailCopy)
{
    return FetchAndParse(stamp, list, timeoutMs, detailCopy, ReadWnd);
}
std::uint64_t GetResourceErrorInfoSTL(const std::wstring &stamp, std::list<RESOURCE_ERROR_INFO> &list,
                                      unsigned timeoutMs, std::wstring *detailCopy)
{
    return FetchAndParse(stamp, list, timeoutMs, detailCopy, ReadResource);
}

void toErrorInfoSTL(const std::wstring &detail, std::list<OPERATION_ERROR_INFO> &list)
{
    ParseDetail(detail, list, [](XNode i, OPERATION_ERROR_INFO &e) { ReadOpStat(i, e, 0); });
}
void toModeErrorInfoSTL(const std::wstring &detail, std::list<MODE_ERROR_INFO> &list)
{
    ParseDetail(detail, list, ReadMode);
}
void toWndErrorInfoSTL(const std::wstring &detail, std::list<WND_ERROR_INFO> &list)
{
    ParseDetail(detail, list, ReadWnd);
}
void toResourceErrorInfoSTL(const std::wstring &detail, std::list<RESOURCE_ERROR_INFO> &list)
{
    ParseDetail(detail, list, ReadResource);
}
