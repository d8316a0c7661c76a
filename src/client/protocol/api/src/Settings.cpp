// User rights, matrix switching, LED colour-temperature plans, parameter
// files and wall partition options.
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "Exchange_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <vector>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

WALL_PARAM_FILE_INFO::WALL_PARAM_FILE_INFO(std::wstring n, std::wstring w, int32_t out)
    : name(std::move(n)), wallid(std::move(w)), output(out)
{}
WALL_PARAM_FILE_INFO::~WALL_PARAM_FILE_INFO() = default;

namespace {

struct RightEntry {
    int type = 0;
    USER_RIGHT_PTR right;
};

// One rights entry of the master's answer: "type", then "list" holding the
// wall areas or the resource ids as its items.
void ReadRightEntry(XNode item, RightEntry &entry)
{
    entry.type = ReadAttrType(item);
    if (entry.type == 0)
        return;
    XNode list = item.child("list");
    if (entry.type == RT_WALL) {
        auto wall = std::make_shared<WALL_RIGHT>();
        wall->type = entry.type;
        ReadItems(list, wall->areas, [](XNode a, WALL_AREA &area) {
            area.wallid = ReadAttr(a, "wallid");
            ReadU32(a, "startrow", area.startrow);
            ReadU32(a, "startcol", area.startcol);
            ReadU32(a, "endrow", area.endrow);
            ReadU32(a, "endcol", area.endcol);
        });
        entry.right = std::move(wall);
    } else {
        auto res = std::make_shared<RESOURCE_RIGHT>();
        res->type = entry.type;
        for (XNode i = list.child("item"); i; i = i.next_sibling("item"))
            res->oids.insert(W(i.text().get()));
        entry.right = std::move(res);
    }
}

void WriteRights(XNode item, const char *name, const std::list<USER_RIGHT_PTR> *rights)
{
    XNode list = Child(item, name);
    if (!rights)
        return;
    for (const auto &r : *rights)
        if (r)
            xml_write_user_right(list.append_child("item"), *r);
}

void WriteParamFile(XNode file, const WALL_PARAM_FILE_INFO &f, const WND_PARAM_FILE_INFO *wnd)
{
    AttrText(file, "name", f.name);
    WriteText(file, "wallid", f.wallid);
    AttrType(Child(file, "type"), f.type);
    AttrText(file, "output", SignalOutput2Str(f.output));
    WriteOptionList(file, "params", f.params);
    if (wnd) {
        WriteUnsigned(file, "handle", wnd->handle);
        WriteBoolText(file, "autoset", wnd->autoset);
    }
}

std::uint64_t ParamFileRequest(std::uint32_t code, const WALL_PARAM_FILE_INFO &f, const WND_PARAM_FILE_INFO *wnd,
                               std::wstring &end, std::uint32_t timeoutMs)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(r, [&](Node &root) { WriteParamFile(Child(root.element(), "file"), f, wnd); }, {});
}

std::uint64_t WindowFileRequest(std::uint32_t code, const std::wstring &wallId, const std::wstring &name,
                                unsigned handle, const std::list<DEVICE_OPTION_VALUE> *params, int type,
                                std::wstring &end, std::uint32_t timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    WND_PARAM_FILE_INFO f(name, wallId, 0);
    f.handle = handle;
    f.autoset = true;
    f.type = type;
    if (params)
        f.params = *params;
    return ParamFileRequest(code, f, &f, end, timeoutMs);
}

} // namespace

// --- User rights ----------------------------------------------------------------------------

namespace {

// The master takes at most 4 MiB in one rights request (its bound for
// requests that carry lists); the rights of one type may name every signal
// of a site, so a longer grant goes in parts. The estimate counts each
// character of an id as four bytes (a UTF-16 pair, or an escaped "&") and
// its item's tags, so a part stays under 2 MiB however the ids are spelt.
constexpr std::size_t kRightsPartBytes = std::size_t(2) << 20;
constexpr std::size_t kRightItemBytes = 4 * 16;

struct RightsPart {
    std::list<USER_RIGHT_PTR> add, del;
};

// The rights in parts of at most kRightsPartBytes each, the grants first;
// one part when they fit.
std::vector<RightsPart> SplitRights(const std::list<USER_RIGHT_PTR> *add, const std::list<USER_RIGHT_PTR> *del)
{
    std::vector<RightsPart> parts(1);
    std::size_t used = 0;
    const auto room = [&](std::size_t bytes) {
        if (used > 0 && used + bytes > kRightsPartBytes) {
            parts.emplace_back();
            used = 0;
        }
        used += bytes;
    };
    const auto spread = [&](const std::list<USER_RIGHT_PTR> *rights, bool grant) {
        if (!rights)
            return;
        for (const auto &r : *rights) {
            const auto *res = dynamic_cast<const RESOURCE_RIGHT *>(r.get());
            if (!res) {
                room(kRightItemBytes * 4); // a wall's areas: a few numbers each
                (grant ? parts.back().add : parts.back().del).push_back(r);
                continue;
            }
            std::shared_ptr<RESOURCE_RIGHT> piece;
            for (const auto &oid : res->oids) {
                const std::size_t before = parts.size();
                room(kRightItemBytes + 4 * oid.size());
                if (!piece || parts.size() != before) {
                    piece = std::make_shared<RESOURCE_RIGHT>();
                    piece->type = res->type;
                    (grant ? parts.back().add : parts.back().del).push_back(piece);
                }
                piece->oids.insert(oid);
            }
            if (!piece) // a right of no ids still goes as it was given
                (grant ? parts.back().add : parts.back().del).push_back(r);
        }
    };
    spread(add, true);
    spread(del, false);
    return parts;
}

} // namespace

std::uint64_t SetUserRight(const std::wstring *userId, TVK_RES_TYPE type, const std::list<USER_RIGHT_PTR> *add,
                           const std::list<USER_RIGHT_PTR> *del, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!userId)
        return kArgumentRefused;
    RequestSpec r;
    r.code = 0x1015;
    r.timeoutMs = timeoutMs;
    const auto send = [&](const std::list<USER_RIGHT_PTR> *a, const std::list<USER_RIGHT_PTR> *d) {
        return Exchange(r,
                        [&](Node &root) {
                            XNode item = Record(root).append_child("item");
                            AttrType(item, type);
                            AttrText(item, "user", *userId);
                            if (type == 0)
                                return; // no type, no rights
                            WriteRights(item, "add", a);
                            WriteRights(item, "del", d);
                        },
                        {});
    };
    if (type == 0)
        return send(add, del);
    // Each part is stored whole; the first that fails ends the change and is
    // answered (the parts before it stay stored).
    std::uint64_t result = kOk;
    for (const RightsPart &part : SplitRights(add, del)) {
        result = send(add ? &part.add : nullptr, del ? &part.del : nullptr);
        if (ResultStatus(result) != 0)
            break;
    }
    return result;
}

std::uint64_t GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &groupId,
                           USER_RIGHT_PTR *right, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    std::list<RightEntry> entries;
    RequestSpec r;
    r.code = 0x1014;
    r.timeoutMs = timeoutMs;
    const std::uint64_t result = Exchange(
        r,
        [&](Node &root) {
            XNode item = Record(root).append_child("item");
            AttrType(item, type);
            WriteText(item, "user", userId);
            WriteText(item, "groupid", groupId);
        },
        [&](Node &root) { ReadItems(ReplyRecord(root), entries, ReadRightEntry); });
    if (right && !entries.empty())
        *right = entries.front().right;
    return result;
}

// --- Matrix switching and LED colour-temperature plans ---------------------------------------

std::uint64_t SwitchMatrix(const std::list<MATRIX_SWITCH_PARAM> *switches, std::wstring *end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x1012;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        if (!switches)
                            return;
                        for (const auto &s : *switches) {
                            XNode item = rec.append_child("item");
                            AttrText(item, "oid", s.oid);
                            WriteUnsigned(item, "inport", std::uint32_t(s.inport));
                            XNode out = Child(item, "outport");
                            for (std::int32_t port : s.outport)
                                out.append_child("item")
                                    .append_child(pugi::node_pcdata)
                                    .set_value(std::to_string(std::uint32_t(port)).c_str());
                        }
                    },
                    {});
}

std::uint64_t GetLedColorTempraturePlan(std::wstring id, std::list<LED_COLORTEMPERATUE_PLAN> *plans, std::wstring *end,
                                        unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!plans)
        return kArgumentRefused;
    const TVK_RESOURCE asked(id, RT_SENDBOXCOLORTEMPRATURE, L"", 0);
    RequestSpec r;
    r.code = 0x6108;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { xml_write_resource_base(Record(root), asked); },
        [&](Node &root) {
            plans->clear();
            ReadItems(ReplyRecord(root), *plans, [](XNode i, LED_COLORTEMPERATUE_PLAN &plan) {
                auto read = std::dynamic_pointer_cast<LED_COLORTEMPERATUE_PLAN>(
                    xml_read_resource_record(i, true, RT_SENDBOXCOLORTEMPRATURE));
                if (read)
                    plan = *read;
            });
        });
}

std::uint64_t SetLedColorTempraturePlan(std::wstring id, std::wstring name, LED_COLORTEMPERATUE_PLAN *plan,
                                        std::wstring *end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!plan)
        return kArgumentRefused;
    plan->oid = std::move(id);
    plan->type = RT_SENDBOXCOLORTEMPRATURE;
    plan->name = std::move(name);
    RequestSpec r;
    r.code = 0x6109;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { xml_write_resource_record(Record(root), true, RT_SENDBOXCOLORTEMPRATURE, *plan); }, {});
}

// --- Parameter files --------------------------------------------------------------------------------

std::uint64_t EnumParamFile(const std::wstring &wallId, std::list<std::wstring> &names, unsigned timeoutMs,
                            std::wstring &end)
{
    RequestSpec r;
    r.code = 0x4008;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(
        r, [&](Node &root) { WriteText(root.element(), "wallid", wallId); },
        [&](Node &root) {
            names.clear();
            ReadItems(ReplyRecord(root), names, [](XNode i, std::wstring &n) { n = W(i.text().get()); });
        });
}

std::uint64_t DeleteParamFile(const std::wstring &wallId, const std::wstring &name, int output, unsigned timeoutMs,
                              std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    const WALL_PARAM_FILE_INFO f(name, wallId, output);
    return ParamFileRequest(0x4007, f, nullptr, end, timeoutMs);
}

std::uint64_t SaveParamFileEx(const std::wstring &wallId, const std::wstring &name, unsigned handle,
                              const std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end, unsigned timeoutMs)
{
    return WindowFileRequest(0x4005, wallId, name, handle, &params, 0, end, timeoutMs);
}

std::uint64_t SaveParamFile(const std::wstring &wallId, const std::wstring &name, unsigned handle, std::wstring &end,
                            TVK_RES_TYPE, unsigned timeoutMs)
{
    return WindowFileRequest(0x4005, wallId, name, handle, nullptr, 0, end, timeoutMs);
}

std::uint64_t LoadParamFileEx(const std::wstring &wallId, const std::wstring &name, unsigned handle, std::wstring &end,
                              int type, unsigned timeoutMs)
{
    return WindowFileRequest(0x4006, wallId, name, handle, nullptr, type, end, timeoutMs);
}

std::uint64_t LoadParamFile(const std::wstring &wallId, const std::wstring &name, unsigned handle, std::wstring &end,
                            unsigned timeoutMs)
{
    return WindowFileRequest(0x4006, wallId, name, handle, nullptr, 0, end, timeoutMs);
}

// --- Wall partition options --------------------------------------------------------------------------

std::uint64_t GetWallPartitionOption(const std::wstring &user, const std::wstring &wallId,
                                     const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                                     std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x1018;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            AttrText(rec, "user", user);
            AttrText(rec, "wallid", wallId);
            XNode option = Child(rec, "option");
            for (const auto &k : keys)
                AttrText(option.append_child("item"), "value", k);
        },
        [&](Node &root) {
            values.clear();
            ReadOptionList(root.element(), "record", values);
        });
}

std::uint64_t SetWallPartitionOption(const std::wstring &user, const std::wstring &wallId,
                                     const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                     unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x1017;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        AttrText(rec, "user", user);
                        AttrText(rec, "wallid", wallId);
                        WriteOptionList(rec, "value", options);
                    },
                    {});
}
