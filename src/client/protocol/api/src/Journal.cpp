// User logs, events and warnings (record and document forms) and the custom
// user data store.
#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "Exchange_p.h"
#include "Internal_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <cwctype>
#include <sstream>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

constexpr std::uint32_t kLongQueryMs = 180000;

std::uint32_t AtLeast(std::uint32_t t, std::uint32_t floor) { return t < floor ? floor : t; }

void WriteUserlogQuery(XNode rec, const QUERY_USERLOG_PARAM &p)
{
    WriteText(rec, "user", p.user);
    WriteText(rec, "starttime", p.starttime);
    WriteText(rec, "endtime", p.endtime);
    WriteUnsigned(rec, "beginrecord", std::uint32_t(p.beginrecord));
    WriteUnsigned(rec, "maxcount", std::uint32_t(p.maxcount));
    WriteUnsigned(rec, "totalcount", std::uint32_t(p.totalcount));
}

void WriteUserlogDelete(XNode rec, const QUERY_USERLOG_PARAM &p)
{
    WriteText(rec, "user", p.user);
    WriteText(rec, "starttime", p.starttime);
    WriteText(rec, "endtime", p.endtime);
}

void WriteEventQuery(XNode rec, const QUERY_EVENT_PARAM &p)
{
    WriteText(rec, "starttime", p.starttime);
    WriteText(rec, "endtime", p.endtime);
    WriteUnsigned(rec, "beginrecord", std::uint32_t(p.beginrecord));
    WriteUnsigned(rec, "maxcount", std::uint32_t(p.maxcount));
    WriteUnsigned(rec, "totalcount", std::uint32_t(p.totalcount));
    WriteText(rec, "warnlevel", p.warnlevel);
}

void WriteEventDelete(XNode rec, const QUERY_EVENT_PARAM &p)
{
    WriteText(rec, "endtime", p.endtime);
    WriteText(rec, "starttime", p.starttime);
}

template <class Fn>
std::uint64_t RecordForm(std::uint32_t code, std::uint32_t timeoutMs, std::wstring *end, Fn write, const ReadFn &read)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { write(Record(root)); }, read);
}

// The document forms frame with header word 0 = 0 and hand the reply over.
template <class Fn>
std::uint64_t DocumentForm(std::uint32_t code, std::uint32_t timeoutMs, std::wstring *reply, Fn write)
{
    RequestSpec r;
    r.code = code;
    r.marker = 0;
    r.timeoutMs = timeoutMs;
    r.documentForm = true;
    r.rawReply = reply;
    return Exchange(r, [&](Node &root) { write(Record(root)); }, {});
}

template <class T, class Fn> void ReadOwnedList(XNode list, std::list<std::unique_ptr<T>> &out, Fn fill)
{
    ReadItems(list, out, [&](XNode i, std::unique_ptr<T> &slot) {
        auto rec = std::make_unique<T>();
        fill(i, *rec);
        slot = std::move(rec);
    });
}

void ReadCounts(XNode rec, std::uint32_t &total, std::uint32_t &begin, std::uint32_t &max)
{
    ReadU32(rec, "totalcount", total);
    ReadU32(rec, "beginrecord", begin);
    ReadU32(rec, "maxcount", max);
}

// Well-formed XML travels as nodes inside "data", anything else as its text.
void WriteData(XNode item, const std::wstring &data)
{
    XNode d = Child(item, "data");
    pugi::xml_document parsed;
    const std::string u8 = U8(data);
    if (!data.empty() && parsed.load_buffer(u8.data(), u8.size(), pugi::parse_default, pugi::encoding_utf8) &&
        parsed.first_child()) {
        for (XNode n = parsed.first_child(); n; n = n.next_sibling())
            d.append_copy(n);
    } else {
        d.append_child(pugi::node_pcdata).set_value(u8.c_str());
    }
}

std::uint64_t LoadData(const std::wstring &table, const std::list<std::wstring> &ids,
                       std::list<USER_CUSTOM_DATA> &items, bool match, std::uint32_t timeoutMs, std::wstring *end)
{
    RequestSpec r;
    r.code = 0x9004;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode t = Child(root.element(), "table");
            AttrText(t, "name", table);
            AttrText(t, "match", Bool2Str(match));
            XNode rec = Child(t, "record");
            for (const auto &id : ids) {
                XNode i = rec.append_child("item");
                AttrText(i, "oid", id);
                Child(i, "data");
            }
        },
        [&](Node &root) {
            items.clear();
            ReadItems(ReplyRecord(root), items, [](XNode i, USER_CUSTOM_DATA &d) {
                d.oid = ReadAttr(i, "oid");
                ReadInnerXml(i, "data", d.data);
            });
        });
}

std::uint32_t PerEntry(std::uint32_t given, std::size_t n)
{
    const std::uint64_t t = std::uint64_t(n) * 3000;
    return (given == 0 || given < t) ? std::uint32_t(std::min<std::uint64_t>(t, 0xFFFFFFFEu)) : given;
}

} // namespace

// --- Journals ---------------------------------------------------------------------------

std::uint64_t QueryUserlogSTL(const QUERY_USERLOG_PARAM &param, QUERYUSERLOGRESULT *result, unsigned timeoutMs,
                              std::wstring *end)
{
    return RecordForm(
        0x5004, AtLeast(timeoutMs, kLongQueryMs), end, [&](XNode rec) { WriteUserlogQuery(rec, param); },
        [&](Node &root) {
            if (!result)
                return;
            XNode rec = ReplyRecord(root);
            ReadCounts(rec, result->totalcount, result->beginrecord, result->maxcount);
            result->log.clear();
            ReadOwnedList(rec.child("log"), result->log, [](XNode i, USERLOG_INFO &l) {
                l.user = ReadAttr(i, "user");
                l.action = ReadText(i, "action");
                ReadU64(i, "status", l.status);
                l.starttime = ReadText(i, "starttime");
                l.endtime = ReadText(i, "endtime");
                l.where = ReadText(i, "where");
            });
        });
}

std::uint64_t QueryUserlogXmlSTL(const QUERY_USERLOG_PARAM &param, std::wstring *reply, unsigned timeoutMs)
{
    return DocumentForm(0x5004, AtLeast(timeoutMs, kLongQueryMs), reply,
                        [&](XNode rec) { WriteUserlogQuery(rec, param); });
}

std::uint64_t DeleteUserlogSTL(const QUERY_USERLOG_PARAM &param, unsigned timeoutMs, std::wstring *end)
{
    return RecordForm(0x5005, timeoutMs, end, [&](XNode rec) { WriteUserlogDelete(rec, param); }, {});
}

std::uint64_t DeleteUserlogXmlSTL(const QUERY_USERLOG_PARAM &param, std::wstring *reply, unsigned timeoutMs)
{
    return DocumentForm(0x5005, timeoutMs, reply, [&](XNode rec) { WriteUserlogDelete(rec, param); });
}

static void ReadEvent(XNode i, STU_EVENT_INFO &e)
{
    e.type = ReadAttrType(i);
    e.device = ReadAttr(i, "device");
    e.devid = ReadText(i, "devid");
    ReadU32(i, "slot", e.slot);
    e.time = ReadText(i, "time");
    ReadU32(i, "id", e.id);
    ReadU32(i, "code", e.code);
    e.desc = ReadText(i, "desc");
    e.data = ReadText(i, "data");
}

static void ReadWarn(XNode i, STU_WARN_INFO &w)
{
    w.type = ReadAttrType(i);
    w.device = ReadAttr(i, "device");
    w.time = ReadText(i, "time");
    ReadU32(i, "warnlevel", w.warnlevel);
    ReadU32(i, "code", w.code);
    w.desc = ReadText(i, "desc");
}

std::uint64_t QueryEventRec(const QUERY_EVENT_PARAM &param, QUERYEVENTRESULT *result, unsigned timeoutMs,
                            std::wstring *end)
{
    return RecordForm(
        0x5002, timeoutMs, end, [&](XNode rec) { WriteEventQuery(rec, param); },
        [&](Node &root) {
            if (!result)
                return;
            XNode rec = ReplyRecord(root);
            ReadCounts(rec, result->totalcount, result->beginrecord, result->maxcount);
            result->events.clear();
            ReadOwnedList(rec.child("event"), result->events, ReadEvent);
        });
}

std::uint64_t QueryEventRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs)
{
    return DocumentForm(0x5002, AtLeast(timeoutMs, kLongQueryMs), reply,
                        [&](XNode rec) { WriteEventQuery(rec, param); });
}

std::uint64_t QueryWarnRec(const QUERY_EVENT_PARAM &param, QUERYWARNRESULT *result, unsigned timeoutMs,
                           std::wstring *end)
{
    return RecordForm(
        0x5001, timeoutMs, end, [&](XNode rec) { WriteEventQuery(rec, param); },
        [&](Node &root) {
            if (!result)
                return;
            XNode rec = ReplyRecord(root);
            ReadCounts(rec, result->totalcount, result->beginrecord, result->maxcount);
            result->warnings.clear();
            ReadOwnedList(rec.child("warn"), result->warnings, ReadWarn);
        });
}

std::uint64_t QueryWarnRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs)
{
    return DocumentForm(0x5001, AtLeast(timeoutMs, kLongQueryMs), reply,
                        [&](XNode rec) { WriteEventQuery(rec, param); });
}

std::uint64_t DeleteEventRec(const QUERY_EVENT_PARAM &param, unsigned timeoutMs, std::wstring *end)
{
    return RecordForm(0x5007, timeoutMs, end, [&](XNode rec) { WriteEventDelete(rec, param); }, {});
}

std::uint64_t DeleteWarnRec(const QUERY_EVENT_PARAM &param, unsigned timeoutMs, std::wstring *end)
{
    return RecordForm(0x5003, timeoutMs, end, [&](XNode rec) { WriteEventDelete(rec, param); }, {});
}

std::uint64_t DeleteEventRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs)
{
    return DocumentForm(0x5007, timeoutMs, reply, [&](XNode rec) { WriteEventDelete(rec, param); });
}

std::uint64_t DeleteWarnRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs)
{
    return DocumentForm(0x5003, timeoutMs, reply, [&](XNode rec) { WriteEventDelete(rec, param); });
}

// --- Custom user data ------------------------------------------------------------------------

std::uint64_t SaveCustomData(const std::wstring &table, const std::list<USER_CUSTOM_DATA> &items, unsigned timeoutMs,
                             std::wstring *end)
{
    RequestSpec r;
    r.code = 0x9003;
    r.timeoutMs = items.empty() ? timeoutMs : PerEntry(timeoutMs, items.size());
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode t = Child(root.element(), "table");
                        AttrText(t, "name", table);
                        AttrText(t, "match", L"true");
                        XNode rec = Child(t, "record");
                        for (const auto &d : items) {
                            XNode i = rec.append_child("item");
                            AttrText(i, "oid", d.oid);
                            WriteData(i, d.data);
                        }
                    },
                    {});
}

std::uint64_t LoadCustomData(const std::wstring &table, const std::list<std::wstring> &ids,
                             std::list<USER_CUSTOM_DATA> *items, bool match, unsigned timeoutMs, std::wstring *end)
{
    std::list<USER_CUSTOM_DATA> local;
    std::list<USER_CUSTOM_DATA> &out = items ? *items : local;
    return LoadData(table, ids, out, match, ids.empty() ? timeoutMs : PerEntry(timeoutMs, ids.size()), end);
}

std::uint64_t RemoveCustomData(const std::wstring &table, const std::list<std::wstring> &ids)
{
    RequestSpec r;
    r.code = 0x9005;
    r.timeoutMs = 4000;
    return Exchange(r,
                    [&](Node &root) {
                        XNode t = Child(root.element(), "table");
                        AttrText(t, "name", table);
                        WriteStringList(t, "record", ids);
                    },
                    {});
}

std::uint64_t LoadSplitScreenWallCustomData(const std::wstring &wallId, BASE_SPLITSCREEN_INFOR *status, bool match,
                                            unsigned timeoutMs, std::wstring *end)
{
    const std::wstring key = L"SPLIT-SCREEN-" + wallId;
    std::list<USER_CUSTOM_DATA> items;
    const std::uint64_t result = LoadData(L"CUSTOM_DATA", {key}, items, match, PerEntry(timeoutMs, 1), end);
    if (!CarriesRecords(result) || !status)
        return result;
    auto same = [&](const std::wstring &a) {
        if (a.size() != key.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(key[i])))
                return false;
        return true;
    };
    for (const auto &d : items) {
        if (!same(d.oid))
            continue;
        Node doc;
        LoadWide(doc, d.data);
        XNode s = doc.element().child("wallSplitStatus");
        status->wallid = ReadText(s, "wallid");
        status->splitScreenID = ReadText(s, "splitScreenID");
        ReadU32(s, "topHeightDisable", status->topHeightDisable);
        ReadU32(s, "leftWidthDisable", status->leftWidthDisable);
        ReadU32(s, "rightWidthDisable", status->rightWidthDisable);
        ReadItems(s.child("list"), status->areas,
                  [](XNode i, TVK_RECT &rect) { client_codec::xml_read_rect(i.child("splitScreenArea"), rect); });
        break;
    }
    return result;
}
