// System options, SDK configuration, LED walls, device options and queries,
// window options and parameters, device channel parameters, optical mode
// names and adjustable parameter descriptions.
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "Exchange_p.h"
#include "Internal_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <cwctype>
#include <mutex>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

// Guards g_audioModels. GetSysOption swaps in a finished set under this lock and
// GetAudioDeviceModels copies the set out under it, so callers on different threads see either the
// old set or the new one whole.
std::mutex g_audioLock;
// Process-wide cache of the values listed in the last SupportAudio option that GetSysOption came
// across. It stays empty until then, and no other function here fills it.
std::set<std::wstring> g_audioModels;

// Compares character by character through towlower, so the result for letters outside ASCII
// depends on the current C locale.
bool EqualsIgnoringCase(const std::wstring &a, const wchar_t *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    // The loop stops at the end of the shorter string, so both ends are checked here. For
    // "supportaudio2" against "SupportAudio" it stops at i = 12 with b at its terminator, but a
    // has 13 characters, so the result is false.
    return i == a.size() && b[i] == 0;
}

// Names a single device through attributes of a device element, for requests about one device. A
// null flag leaves the flag attribute out, while an empty one is still handed to AttrText.
// EnumDeviceOption is the caller that supplies a flag.
void WriteDeviceRef(XNode rec, const std::wstring &oid, int type, const std::wstring &ip, const std::wstring *flag)
{
    XNode d = Child(rec, "device");
    AttrText(d, "oid", oid);
    AttrType(d, type);
    AttrText(d, "ip", ip);
    if (flag)
        AttrText(d, "flag", *flag);
}

void WriteOptionParam(XNode e, const DEVICE_OPTION_PARAM &p) { xml_write_record_value(e, p); }

// Time-out of n entries at `each` ms apiece, unless the caller's is larger.
std::uint32_t PerEntry(std::uint32_t given, std::size_t n, std::uint32_t each)
{
    // The product is taken in 64 bits because a long list could overflow 32 bits and wrap round to
    // a very short time-out.
    const std::uint64_t t = std::uint64_t(n) * each;
    // With no entries there is nothing to scale by, so the caller's value goes through unchanged,
    // even when it is 0.
    if (n == 0)
        return given;
    // With 4 entries at 3000 ms the product is 12000: a given 0 or 5000 becomes 12000, and a given
    // 20000 is kept. The product is compared before it is capped at 0xFFFFFFFE, so the cap applies
    // just to the computed value, not to one the caller chose.
    return (given == 0 || given < t) ? std::uint32_t(std::min<std::uint64_t>(t, 0xFFFFFFFEu)) : given;
}

// Sends option values to one device. The set calls for wall devices, KVM devices and optical modes
// share this layout and differ in the code and the ids they pass. The empty last argument to
// Exchange means that no reply content is decoded here; callers get the result and, if they passed
// one, end.
std::uint64_t RequestDeviceOptions(std::uint32_t code, const std::wstring &wallId, const std::wstring &deviceId,
                                   int type, const std::wstring &ip, const std::list<DEVICE_OPTION_VALUE> &options,
                                   std::wstring *end, std::uint32_t timeoutMs, unsigned *requestId)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    r.requestId = requestId;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        // The wallid element is written even for callers without a wall, which
                        // pass an empty string, so the record keeps the same shape for each code.
                        WriteText(rec, "wallid", wallId);
                        WriteDeviceRef(rec, deviceId, type, ip, nullptr);
                        WriteOptionList(rec, "option", options);
                    },
                    {});
}

// Counterpart of RequestDeviceOptions for reading: it sends option names instead of values and
// decodes one DEVICE_OPTION_ITEM per item in the reply. GetDeviceOption and GetWallOpticalModeName
// both build on it.
std::uint64_t GetDeviceOptionItems(std::uint32_t code, const std::wstring &wallId, const std::wstring &deviceId,
                                   int type, const std::wstring &ip, const std::list<std::wstring> &keys,
                                   std::list<DEVICE_OPTION_ITEM> &devices, std::wstring *end, std::uint32_t timeoutMs,
                                   unsigned *requestId)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    r.requestId = requestId;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteText(rec, "wallid", wallId);
            WriteDeviceRef(rec, deviceId, type, ip, nullptr);
            WriteStringList(rec, "option", keys);
        },
        [&](Node &root) {
            // Clearing happens inside the reader, so the caller's list is replaced just when a
            // reply gets decoded. If the exchange ends before that, the list keeps its earlier
            // content, and the result has to be checked before the list is used.
            devices.clear();
            ReadDeviceOptionItems(ReplyRecord(root), devices);
        });
}

// Common request behind the status and version queries, for one device or several. The devices
// travel as items below one device element, unlike WriteDeviceRef, which puts a single device into
// attributes.
std::uint64_t QueryVersionStatus(const std::wstring &wallId, const std::list<DEVICE_OPTION_PARAM> &devices,
                                 std::list<DEVICE_OPTION_ITEM> &out, std::wstring &end, const std::wstring &flag,
                                 std::uint32_t timeoutMs)
{
    RequestSpec r;
    r.code = 0x5008;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteText(rec, "wallid", wallId);
            // The flag is written once for the whole record. The callers here leave the flag
            // member of each DEVICE_OPTION_PARAM unset, so this element is what carries the
            // caller's choice.
            WriteText(rec, "flag", flag);
            XNode list = Child(rec, "device");
            for (const auto &d : devices)
                WriteOptionParam(list.append_child("item"), d);
        },
        [&](Node &root) {
            out.clear();
            ReadDeviceOptionItems(ReplyRecord(root), out);
        });
}

} // namespace

namespace plexa::protocol::api {

// Sends options that belong to no particular device: each becomes an item directly under the
// record, without a wall id or device reference. An empty list still sends a record, so a caller
// that wants to avoid that must test for it first, as SetSysOption does.
std::uint64_t RequestOptions(std::uint32_t code, const std::list<DEVICE_OPTION_VALUE> &options, std::wstring *end,
                             std::uint32_t timeoutMs)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        for (const auto &o : options)
                            WriteOptionItem(rec.append_child("item"), o);
                    },
                    {});
}

// Decodes items that each carry an oid, a type and a nested option list. The callers in this file
// clear the list or pass a fresh one, so that old entries can't mix with the reply.
void ReadDeviceOptionItems(pugi::xml_node record, std::list<DEVICE_OPTION_ITEM> &out)
{
    ReadItems(record, out, [](XNode i, DEVICE_OPTION_ITEM &d) {
        d.oid = ReadAttr(i, "oid");
        d.type = ReadAttrType(i);
        ReadOptionList(i, "option", d.options);
    });
}

} // namespace plexa::protocol::api

// Returns a copy, because a reference would outlive the lock and could be read while GetSysOption
// replaces the set. It sends no request; the content is as recent as the last GetSysOption call
// that found a SupportAudio option.
std::set<std::wstring> GetAudioDeviceModels()
{
    std::lock_guard<std::mutex> g(g_audioLock);
    return g_audioModels;
}

// --- System options, SDK configuration, LED walls ------------------------------------

std::uint64_t GetSysOptionXmlUI(std::wstring &xmlUi, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x9006;
    r.timeoutMs = timeoutMs;
    // The request has no content of its own, hence the empty builder. The record's inner XML is
    // handed over as text, without being interpreted here.
    return Exchange(r, {}, [&](Node &root) { ReadInnerXml(root.element(), "record", xmlUi); });
}

std::uint64_t SetSysOption(const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end, unsigned timeoutMs)
{
    // Tested before the empty list, so that a call made before initialisation reports
    // kNotInitialised even when there is nothing to set.
    if (!Initialised())
        return kNotInitialised;
    // Nothing to change counts as success: no request is sent and end keeps the value the caller
    // gave it.
    if (options.empty())
        return kOk;
    return RequestOptions(0x9002, options, &end, timeoutMs);
}

// Besides returning the options, this call refreshes the audio model cache as a side effect. The
// refresh depends on SupportAudio being among the options, so a query for other keys leaves the
// cache as it was.
std::uint64_t GetSysOption(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &options,
                           std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x9001;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    const std::uint64_t result = Exchange(
        r, [&](Node &root) { WriteStringList(root.element(), "record", keys); },
        [&](Node &root) {
            options.clear();
            ReadOptionList(root.element(), "record", options);
        });
    // This is the one result that skips the cache step. Any other result goes on to the scan
    // below, and it is returned unchanged at the end, whatever the scan finds.
    if (result == kNotInitialised)
        return result;
    for (const auto &o : options) {
        if (!EqualsIgnoringCase(o.oid, L"SupportAudio"))
            continue;
        // Built as a local set so that the XML is parsed without holding the lock. It stays empty
        // when the option value is empty or doesn't load as XML, and storing it then clears the
        // models cached earlier.
        std::set<std::wstring> models;
        if (!o.value.empty()) {
            Node doc;
            if (LoadWide(doc, o.value)) {
                // The option value is itself an XML document with a device element below its root.
                // Items there with the values A, B and A give the set A, B, since duplicates
                // collapse.
                XNode device = doc.element().child("device");
                if (device.first_child())
                    for (XNode i = device.child("item"); i; i = i.next_sibling())
                        models.insert(ReadAttr(i, "value"));
            }
        }
        std::lock_guard<std::mutex> g(g_audioLock);
        g_audioModels = std::move(models);
        // The first matching option decides; a second SupportAudio entry in the same list is not
        // looked at.
        break;
    }
    return result;
}

// The type and param elements sit directly below the root element, not inside a record as in most
// requests here, so the Record helper must not be used for this code.
std::uint64_t SetSDKConfiguration(const std::wstring &type, const std::wstring &param, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x9008;
    r.timeoutMs = timeoutMs;
    return Exchange(r,
                    [&](Node &root) {
                        WriteText(root.element(), "type", type);
                        WriteText(root.element(), "param", param);
                    },
                    {});
}

std::uint64_t GetSDKConfiguration(const std::wstring &type, std::wstring &configuration, unsigned timeoutMs)
{
    return RequestText(0x9007, type, configuration, nullptr, timeoutMs);
}

std::uint64_t LedSetWallOption(const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end, unsigned timeoutMs)
{
    // The caller's time-out counts per option: 2000 ms with 3 options gives 6000 ms. The product
    // is formed in 64 bits and capped at the 32-bit maximum, so a large value can't wrap round to
    // a short one.
    const std::uint64_t t = std::uint64_t(timeoutMs) * options.size();
    return RequestOptions(0x6006, options, &end, std::uint32_t(std::min<std::uint64_t>(t, 0xFFFFFFFFu)));
}

// The port is only sent, never written back, although it is taken by non-const reference.
std::uint64_t LedSearchDevice(unsigned &port, std::list<LED_DEVICE_INFO> &devices, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x6003;
    r.timeoutMs = timeoutMs;
    return Exchange(
        r, [&](Node &root) { WriteUnsigned(Record(root), "port", port); },
        [&](Node &root) {
            devices.clear();
            ReadItems(ReplyRecord(root), devices, [](XNode i, LED_DEVICE_INFO &d) {
                // Both descriptions are kept as raw inner XML, which leaves their interpretation
                // to the caller.
                d.deviceInfo = InnerXml(i.child("deviceInfo"));
                d.networkInfo = InnerXml(i.child("networkInfo"));
            });
        });
}

// --- Device options and queries ----------------------------------------------------------

std::uint64_t SetDeviceOption(const std::wstring &wallId, const std::wstring &deviceId, TVK_RES_TYPE type,
                              const std::wstring &ip, const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                              unsigned timeoutMs, unsigned *requestId)
{
    return RequestDeviceOptions(0x4011, wallId, deviceId, type, ip, options, &end, OrDefault(timeoutMs, 4000),
                                requestId);
}

// Uses the same record layout as SetDeviceOption, with another code and an empty wall id, since
// the caller names no wall.
std::uint64_t SetKvmDeviceOption(TVK_RES_TYPE type, const std::wstring &deviceId, const std::wstring &ip,
                                 const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end, unsigned timeoutMs)
{
    return RequestDeviceOptions(0x8003, L"", deviceId, type, ip, options, &end, OrDefault(timeoutMs, 4000), nullptr);
}

std::uint64_t GetDeviceOption(const std::wstring &wallId, const std::wstring &deviceId, TVK_RES_TYPE type,
                              const std::wstring &ip, const std::list<std::wstring> &keys,
                              std::list<DEVICE_OPTION_ITEM> &devices, std::wstring &end, unsigned timeoutMs,
                              unsigned *requestId)
{
    return GetDeviceOptionItems(0x4010, wallId, deviceId, type, ip, keys, devices, &end, OrDefault(timeoutMs, 4000),
                                requestId);
}

// Here options works in both directions: on entry it holds what is asked for, and after a decoded
// reply it holds the answer.
std::uint64_t GetKvmDeviceOption(TVK_RES_TYPE type, const std::wstring &deviceId, const std::wstring &ip,
                                 std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x8004;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = &end;
    // A separate copy is sent because the reader clears options. With the copy, filling the answer
    // can't disturb the list that the builder writes.
    const std::list<DEVICE_OPTION_VALUE> asked = options;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteText(rec, "wallid", L"");
            WriteDeviceRef(rec, deviceId, type, ip, nullptr);
            WriteOptionList(rec, "option", asked);
        },
        [&](Node &root) {
            options.clear();
            // The option list is read straight from the record element and not from per-device
            // items, which is why this call returns plain values where GetDeviceOption returns
            // items.
            ReadOptionList(root.element(), "record", options);
        });
}

// Collects option names into a set. The set is not cleared first, so names from several calls
// accumulate and duplicates collapse; a caller that wants just this reply must pass an empty set.
std::uint64_t EnumDeviceOption(const std::wstring &wallId, const std::wstring &deviceId, TVK_RES_TYPE type,
                               const std::wstring &ip, const std::wstring &flag, std::set<std::wstring> &names,
                               unsigned timeoutMs, std::wstring &end, unsigned *requestId)
{
    RequestSpec r;
    r.code = 0x4009;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    r.requestId = requestId;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteText(rec, "wallid", wallId);
            WriteDeviceRef(rec, deviceId, type, ip, &flag);
        },
        [&](Node &root) {
            for (XNode i = ReplyRecord(root).child("item"); i; i = i.next_sibling("item"))
                names.insert(W(i.text().get()));
        });
}

// Applies one list of options to several devices in a single request. The type is an attribute of
// the record and so holds for all the devices; devices of different types need separate calls.
std::uint64_t Multi_SetDeviceOption(const std::wstring &wallId, TVK_RES_TYPE type,
                                    const std::list<DEVICE_OPTION_VALUE> &devices,
                                    const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                    unsigned timeoutMs, unsigned *requestId)
{
    RequestSpec r;
    r.code = 0x4015;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = &end;
    r.requestId = requestId;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        WriteText(rec, "wallid", wallId);
                        AttrType(rec, type);
                        WriteOptionList(rec, "devid", devices);
                        WriteOptionList(rec, "option", options);
                    },
                    {});
}

std::uint64_t GetDeviceOptionXmlUI(TVK_RES_TYPE type, const std::wstring &oid, const std::wstring &flag,
                                   std::wstring &xmlUi, std::wstring ip, unsigned timeoutMs, const std::wstring &sysid,
                                   unsigned *requestId)
{
    // Leaves before the assignment to xmlUi below, so an uninitialised call doesn't touch the
    // caller's string.
    if (!Initialised())
        return kNotInitialised;
    DEVICE_OPTION_PARAM p;
    p.type = type;
    p.oid = oid;
    p.ip = ip;
    p.flag = flag;
    p.sysid = sysid;
    GET_DEVICE_OPTION_PARAM reply;
    RequestSpec r;
    r.code = 0x4012;
    r.timeoutMs = timeoutMs;
    r.requestId = requestId;
    const std::uint64_t result = Exchange(
        r, [&](Node &root) { WriteOptionParam(Record(root), p); },
        [&](Node &root) { xml_read_get_device_option_param(ReplyRecord(root), reply); });
    // Assigned whatever the result is, so after a failed exchange the caller's earlier text is
    // gone. This differs from the list readers, which keep the old content when no reply is
    // decoded.
    xmlUi = reply.param;
    return result;
}

// Asks about one device and replaces resources with the entries of the reply, once a reply is
// decoded.
std::uint64_t UpdateKvmboxProperty(const TVK_RES_TYPE &type, const std::wstring &oid, const std::wstring &ip,
                                   std::list<TVK_RESOURCE_PTR> &resources, std::wstring &end, unsigned timeoutMs,
                                   unsigned *requestId)
{
    DEVICE_OPTION_PARAM p;
    p.type = type;
    p.oid = oid;
    p.ip = ip;
    RequestSpec r;
    r.code = 0x8001;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = &end;
    r.requestId = requestId;
    return Exchange(
        r, [&](Node &root) { WriteOptionParam(Record(root), p); },
        [&](Node &root) {
            resources.clear();
            ReadItems(ReplyRecord(root), resources, [](XNode i, TVK_RESOURCE_PTR &res) {
                // Each item gets its own TVK_RESOURCE, because the list holds shared pointers and
                // its elements start out null. The object is filled by the base reader first and
                // then moved into the list element.
                auto h = std::make_shared<TVK_RESOURCE>();
                xml_read_resource_base(i, *h);
                res = std::move(h);
            });
        });
}

// Sends the setting as one item whose attributes carry the wall id and the words true or false.
// The attribute name Hd is written with a capital, and XML names are case-sensitive, so its
// spelling is part of the format.
std::uint64_t SetWallEcho(const std::wstring &wallId, bool hd, std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x4016;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode i = Record(root).append_child("item");
                        AttrText(i, "wallid", wallId);
                        AttrText(i, "Hd", hd ? L"true" : L"false");
                    },
                    {});
}

std::uint64_t QueryDeviceStatusSTL(const std::wstring &wallId, const std::wstring &deviceId, TVK_RES_TYPE type,
                                   const std::wstring &ip, std::list<DEVICE_OPTION_ITEM> &devices, std::wstring &end,
                                   std::wstring flag, unsigned timeoutMs)
{
    DEVICE_OPTION_PARAM p;
    p.type = type;
    p.oid = deviceId;
    p.ip = ip;
    // The single device becomes a list of one, so that it shares the request layout with the
    // multi-device calls. The time-out is passed on as given, without the per-device scaling used
    // there.
    return QueryVersionStatus(wallId, {p}, devices, end, flag, timeoutMs);
}

// Sends exactly the same request as the status query. Whether status or version is meant can be
// told just from the flag the caller passes, so that flag has to be chosen accordingly.
std::uint64_t QueryDeviceVersionSTL(const std::wstring &wallId, const std::wstring &deviceId, TVK_RES_TYPE type,
                                    const std::wstring &ip, std::list<DEVICE_OPTION_ITEM> &devices, std::wstring &end,
                                    std::wstring flag, unsigned timeoutMs)
{
    return QueryDeviceStatusSTL(wallId, deviceId, type, ip, devices, end, std::move(flag), timeoutMs);
}

// Each input entry is used as a pair: its oid becomes the device id and its value the IP address.
// One type applies to the whole list.
std::uint64_t Multi_QueryDeviceStatusSTL(const std::wstring &wallId, const std::list<DEVICE_OPTION_VALUE> &devices,
                                         TVK_RES_TYPE type, std::list<DEVICE_OPTION_ITEM> &result, std::wstring &end,
                                         std::wstring flag, unsigned timeoutMs)
{
    std::list<DEVICE_OPTION_PARAM> params;
    for (const auto &d : devices) {
        DEVICE_OPTION_PARAM p;
        p.type = type;
        p.oid = d.oid;
        p.ip = d.value;
        params.push_back(p);
    }
    // Each device adds 3000 ms: for 5 devices a given 10000 is raised to 15000, while 20000 stays.
    // An empty list keeps the caller's value and still sends the request.
    return QueryVersionStatus(wallId, params, result, end, flag, PerEntry(timeoutMs, devices.size(), 3000));
}

std::uint64_t Multi_QueryDeviceVersionSTL(const std::wstring &wallId, const std::list<DEVICE_OPTION_VALUE> &devices,
                                          TVK_RES_TYPE type, std::list<DEVICE_OPTION_ITEM> &result, std::wstring &end,
                                          std::wstring flag, unsigned timeoutMs)
{
    return Multi_QueryDeviceStatusSTL(wallId, devices, type, result, end, std::move(flag), timeoutMs);
}

// --- Window options and parameters -----------------------------------------------------

namespace {

// Serves both the single-window and the multi-window call. The record always has a handle
// attribute and a list element; the single call leaves the list empty, and the multi call puts -1
// into the attribute and the real handles into the list.
std::uint64_t WindowOption(const std::wstring &wallId, int handle, const std::list<int> &handles,
                           const DEVICE_OPTION_VALUE &option, std::wstring *end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x3011;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        AttrText(rec, "wallid", wallId);
                        // Handles are written as unsigned 32-bit numbers, so the -1 from
                        // SetWindowOptionSTLEx goes out as 4294967295. The list entries below get
                        // the same conversion.
                        AttrUnsigned(rec, "handle", std::uint32_t(handle));
                        XNode list = Child(rec, "list");
                        for (int h : handles)
                            list.append_child("item")
                                .append_child(pugi::node_pcdata)
                                .set_value(std::to_string(std::uint32_t(h)).c_str());
                        WriteOptionItem(Child(rec, "option"), option);
                    },
                    {});
}

// Addresses a window through attributes on the record itself. Reading, writing and describing
// window parameters all start with it, so a change here alters three different requests.
void WriteWndParam(XNode rec, const std::wstring &wallId, int handle, const std::wstring &device)
{
    AttrText(rec, "wallid", wallId);
    AttrUnsigned(rec, "handle", std::uint32_t(handle));
    AttrText(rec, "device", device);
}

} // namespace

std::uint64_t SetWindowOptionSTL(const std::wstring &wallId, int handle, const DEVICE_OPTION_VALUE &option,
                                 unsigned timeoutMs)
{
    return WindowOption(wallId, handle, {}, option, nullptr, timeoutMs);
}

std::uint64_t SetWindowOptionSTLEx(const std::wstring &wallId, const std::list<int> &handles,
                                   const DEVICE_OPTION_VALUE &option, std::wstring &end, unsigned timeoutMs)
{
    return WindowOption(wallId, -1, handles, option, &end, timeoutMs);
}

std::uint64_t GetWndParam(const std::wstring &wallId, const std::wstring &device, int handle,
                          const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &params,
                          unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    // The reply goes into a local list that replaces params afterwards. If no reply is decoded,
    // the caller ends up with an empty list and not with old values, except when the library is
    // uninitialised, where params is left alone.
    std::list<DEVICE_OPTION_VALUE> got;
    RequestSpec r;
    r.code = 0x3012;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    const std::uint64_t result = Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteWndParam(rec, wallId, handle, device);
            WriteStringList(rec, "param", keys);
        },
        [&](Node &root) { ReadOptionList(ReplyRecord(root), "param", got); });
    params = std::move(got);
    return result;
}

namespace {

// Shared by SetWndParam and SetWndParamEx, which differ in whether the caller receives end; a null
// pointer stands for a caller that doesn't ask for it.
std::uint64_t WndParamWrite(const std::wstring &wallId, const std::wstring &device, int handle,
                            const std::list<DEVICE_OPTION_VALUE> &params, std::wstring *end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x3008;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        WriteWndParam(rec, wallId, handle, device);
                        WriteOptionList(rec, "param", params);
                    },
                    {});
}

} // namespace

std::uint64_t SetWndParam(const std::wstring &wallId, const std::wstring &device, int handle,
                          const std::list<DEVICE_OPTION_VALUE> &params, unsigned timeoutMs)
{
    return WndParamWrite(wallId, device, handle, params, nullptr, timeoutMs);
}

std::uint64_t SetWndParamEx(const std::wstring &wallId, const std::wstring &device, int handle,
                            const std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end, unsigned timeoutMs)
{
    return WndParamWrite(wallId, device, handle, params, &end, timeoutMs);
}

std::uint64_t GetWndParamXmlUI(const std::wstring &wallId, const std::wstring &device, int handle, std::wstring &xmlUi,
                               unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    std::wstring xml;
    RequestSpec r;
    r.code = 0x3007;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    const std::uint64_t result = Exchange(
        r, [&](Node &root) { WriteWndParam(Record(root), wallId, handle, device); },
        [&](Node &root) { ReadInnerXml(ReplyRecord(root), "xml", xml); });
    // As in GetWndParam, the local text replaces the caller's in every case past the
    // initialisation check, so xmlUi becomes empty when no reply is decoded.
    xmlUi = xml;
    return result;
}

// --- Device channel parameters ------------------------------------------------------------

namespace {

// Puts the channel address on the element it is given: the record for reading and setting values,
// an item below device for the XML description. Negative channel or handle values wrap to large
// unsigned numbers, for example -1 to 4294967295.
void WriteChannelAttrs(XNode e, const std::wstring &oid, int type, int channel, int handle)
{
    AttrText(e, "oid", oid);
    AttrType(e, type);
    AttrUnsigned(e, "channel", std::uint32_t(channel));
    AttrUnsigned(e, "handle", std::uint32_t(handle));
}

} // namespace

std::uint64_t SetDevChannelParam(const std::wstring &oid, const TVK_RES_TYPE &type, int channel, int handle,
                                 const std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x4002;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = &end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        WriteChannelAttrs(rec, oid, type, channel, handle);
                        WriteOptionList(rec, "option", params);
                    },
                    {});
}

std::uint64_t GetDevChannelParam(const std::wstring &oid, const TVK_RES_TYPE &type, int channel, int handle,
                                 const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &params,
                                 std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x4013;
    r.timeoutMs = OrDefault(timeoutMs, 4000);
    r.end = &end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteChannelAttrs(rec, oid, type, channel, handle);
            WriteStringList(rec, "option", keys);
        },
        [&](Node &root) {
            std::list<DEVICE_OPTION_ITEM> items;
            ReadDeviceOptionItems(ReplyRecord(root), items);
            // The reply is a list of items, but the caller gets one flat option list. The last
            // item supplies it, so with two items the options of the first are dropped, and
            // without items params ends up empty.
            params.clear();
            if (!items.empty())
                params = items.back().options;
        });
}

std::uint64_t GetDevChannelParamXmlUI(const std::wstring &oid, const TVK_RES_TYPE &type, int channel, int handle,
                                      std::wstring &xmlUi, std::wstring &end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x4001;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode item = Child(Record(root), "device").append_child("item");
            WriteChannelAttrs(item, oid, type, channel, handle);
        },
        [&](Node &root) {
            std::list<GET_CHANNEL_XML_PROPERTY_PARAM> entries;
            ReadItems(ReplyRecord(root), entries, [](XNode i, GET_CHANNEL_XML_PROPERTY_PARAM &p) {
                p.oid = ReadAttr(i, "oid");
                p.type = ReadAttrType(i);
                ReadAttrI32(i, "channel", p.channel);
                ReadAttrI32(i, "handle", p.handle);
                ReadInnerXml(i, "xml_ui", p.xml_ui);
            });
            // The last entry wins here too, but a reply without entries leaves xmlUi as the caller
            // passed it, unlike GetDevChannelParam, which clears its output.
            if (!entries.empty())
                xmlUi = entries.back().xml_ui;
        });
}

// --- Optical mode names -------------------------------------------------------------------

std::uint64_t SwitchWallOpticalModeName(const std::wstring &wallId, const std::uint8_t &index, std::wstring &end,
                                        unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    // Valid indices are 0 for the default mode and 1 to 10 for the custom ones. The type is
    // unsigned, so no lower bound needs testing.
    if (index > 10)
        return kArgumentRefused;
    DEVICE_OPTION_VALUE o;
    o.oid = L"OpticsModeSwitch";
    // Index 0 gives OpticsMode.Default and index 3 gives OpticsMode.Custom3. The 8-bit index is
    // promoted to int by to_wstring, so it appears as a number and not as a character.
    o.value = index == 0 ? L"OpticsMode.Default" : L"OpticsMode.Custom" + std::to_wstring(index);
    // A switch gets twice the caller's time-out, so 5000 becomes 10000. The 64-bit product and the
    // cap below keep the doubling from wrapping.
    const std::uint64_t t = std::uint64_t(timeoutMs) * 2;
    // The device id and IP address are left empty, so the request names the wall and the type
    // RT_CUBE but no single device.
    return RequestDeviceOptions(0x4011, wallId, L"", RT_CUBE, L"", {o}, &end,
                                std::uint32_t(std::min<std::uint64_t>(t, 0xFFFFFFFFu)), nullptr);
}

std::uint64_t SetWallOpticalModeName(const std::wstring &wallId, const std::uint8_t &index, const std::wstring &name,
                                     std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    // Index 0 is refused here although SwitchWallOpticalModeName accepts it: just the custom modes
    // 1 to 10 can be given a name.
    if (index < 1 || index > 10)
        return kArgumentRefused;
    DEVICE_OPTION_VALUE o;
    // The index is part of the option's oid and the new name is its value, so renaming mode 4 sets
    // OpticsModeNameSet_Custom4.
    o.oid = L"OpticsModeNameSet_Custom" + std::to_wstring(index);
    o.value = name;
    return RequestDeviceOptions(0x4011, wallId, L"", RT_CUBE, L"", {o}, &end, timeoutMs, nullptr);
}

// Reads the name of one custom mode, or of all modes when index is 0. It needs a device id, unlike
// the two calls above, which address the wall as a whole.
std::uint64_t GetWallOpticalModeName(const std::wstring &wallId, const std::wstring &deviceId,
                                     const std::uint8_t &index, std::list<std::wstring> &names, std::wstring &end,
                                     unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (index > 10 || deviceId.empty())
        return kArgumentRefused;
    std::list<std::wstring> keys;
    if (index == 0) {
        // Index 0 asks for 11 keys, the default mode first and then the custom modes 1 to 10. The
        // names are returned without their keys, so a caller can match them to modes just by their
        // order in the reply.
        keys.push_back(L"OpticsMode.Default");
        for (int i = 1; i <= 10; ++i)
            keys.push_back(L"OpticsModeNameGet_Custom" + std::to_wstring(i));
    } else {
        keys.push_back(L"OpticsModeNameGet_Custom" + std::to_wstring(index));
    }
    // Minimum time-out, larger for the query that asks for all modes. A given 5000 is raised to
    // 30000 for index 0 but kept for index 4.
    const std::uint32_t floor = index == 0 ? 30000 : 3000;
    std::list<DEVICE_OPTION_ITEM> items;
    const std::uint64_t result = GetDeviceOptionItems(0x4010, wallId, deviceId, RT_CUBE, L"", keys, items, &end,
                                                      timeoutMs < floor ? floor : timeoutMs, nullptr);
    // Values are appended to names without clearing it, and those of several items run together in
    // one list. If no reply is decoded, items is empty and names stays unchanged.
    for (const auto &i : items)
        for (const auto &o : i.options)
            names.push_back(o.value);
    return result;
}

// --- Adjustable parameters -----------------------------------------------------------------

std::uint64_t GetMultiAdjustableParamXmlUISTL(const std::set<unsigned> &handles,
                                              std::list<ADJUSTABLE_WINDOW_PARAM> &windows, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x4014;
    r.timeoutMs = timeoutMs;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            // The handles come from a set, so they are sent in ascending order without duplicates:
            // 7, 3 and 7 go out as 3 and 7.
            for (unsigned h : handles)
                rec.append_child("item").append_child(pugi::node_pcdata).set_value(std::to_string(h).c_str());
        },
        [&](Node &root) {
            windows.clear();
            ReadItems(ReplyRecord(root), windows, [](XNode i, ADJUSTABLE_WINDOW_PARAM &w) {
                ReadAttrI32(i, "handle", w.handle);
                // Each window holds a nested list of devices, decoded by the inner reader. Every
                // device gets its own shared object, which stays valid when the list is moved
                // elsewhere, as GetAdjustableParamXmlUISTL does.
                ReadItems(i.child("list"), w.devices, [](XNode d, std::shared_ptr<ADJUSTABLE_DEVICE_PARAM> &p) {
                    auto a = std::make_shared<ADJUSTABLE_DEVICE_PARAM>();
                    a->devid = ReadAttr(d, "devid");
                    a->type = ReadAttrType(d);
                    ReadAttrI32(d, "inport", a->inport);
                    // The value sits in an attribute named output on a child element also named
                    // output, and is converted from its text form. The temporary string lives
                    // until the end of the full expression, so passing its c_str is valid.
                    a->output = Str2SignalOutput(ReadAttr(d.child("output"), "output").c_str());
                    a->xml_ui = ReadText(d, "xml_ui");
                    p = std::move(a);
                });
            });
        });
}

std::uint64_t GetAdjustableParamXmlUISTL(unsigned handle, std::list<std::shared_ptr<ADJUSTABLE_DEVICE_PARAM>> &devices,
                                         unsigned timeoutMs)
{
    std::list<ADJUSTABLE_WINDOW_PARAM> windows;
    const std::uint64_t result = GetMultiAdjustableParamXmlUISTL({handle}, windows, timeoutMs);
    // Just the first window is used, since one handle was asked for. On a non-zero status or an
    // empty reply devices keeps what the caller had, so the result must be checked before the list
    // is used.
    if (ResultStatus(result) == 0 && !windows.empty())
        devices = std::move(windows.front().devices);
    return result;
}
