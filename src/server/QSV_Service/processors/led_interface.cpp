// The LED wall interface (see led_interface.h).
#include "led_interface.h"

#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <plexa_os/Library.h>

#include <algorithm>

namespace qsv {

namespace {

// Turns LED wall requests into calls on a library loaded at run time, and keeps the data that
// belongs to those calls. Bind fills a function table by export name, starts the library and
// publishes both as one shared binding; later calls load that binding, test the entry and jump
// through the table. The XML readers at the top supply SetWallConfiguration, which caches a wall's
// sender list before saving it, and SetWallOption, which broadcasts walls created or deleted. The
// partition methods use neither table nor cache: they read and write texts in the resource
// database under a key made from user and wall.
constexpr std::uint64_t kLedModule = 0xA0001;
constexpr std::uint32_t kStatusNotBound = 0x1018;
constexpr std::uint32_t kStatusEntryMissing = 0xC;
const wchar_t *const kCustomData = L"CUSTOM_DATA";

// Packs the module into the high 32 bits and the status into the low 32, so LedResult(0xC) is
// 0x000A00010000000C, written {0xC, 0xA0001} in the comments.
constexpr TVKRESULT LedResult(std::uint32_t status) { return (kLedModule << 32) | status; }

std::wstring Text(const pugi::xml_node &e, const char *name) { return FromUtf8(e.child(name).text().get()); }
std::wstring Attr(const pugi::xml_node &e, const char *name) { return FromUtf8(e.attribute(name).value()); }

// A 16-bit field read as unsigned and kept in 16 bits.
std::uint16_t U16Of(const pugi::xml_node &e, const char *name)
{
    // The cast keeps the low 16 bits and does not clamp: a text of 70000 is stored as 70000 -
    // 65536 = 4464. A missing element reads as 0.
    return static_cast<std::uint16_t>(e.child(name).text().as_uint(0));
}

void ReadRowCol(const pugi::xml_node &e, std::uint16_t &row, std::uint16_t &col)
{
    row = U16Of(e, "row");
    col = U16Of(e, "col");
}

// A text field that may come nested one level deeper ("senderId" holding
// "id", as the LED library writes it) or flat (its own text).
std::wstring NestedText(const pugi::xml_node &e, const char *name, const char *inner)
{
    // A missing element gives a null node, whose children and text are empty in pugixml, so absent
    // input ends as an empty string without a separate test.
    pugi::xml_node n = e.child(name);
    if (pugi::xml_node nested = n.child(inner))
        return FromUtf8(nested.text().get());
    return FromUtf8(n.text().get());
}

void ReadSenderLink(const pugi::xml_node &e, LED_SENDER_LINK &link)
{
    // The sender id is looked for in three places, in this order: senderId/id, the text of
    // senderId, then a plain id child. The last is read only when the first two gave nothing.
    link.senderId = NestedText(e, "senderId", "id");
    if (link.senderId.empty())
        link.senderId = Text(e, "id");
    link.ip = Text(e, "ip");
    link.commChannel = e.child("commChannel").text().as_uint(0);
}

// Resizes to the number of "item" children of the element, then reads each.
template <class T, class Read> void ReadItems(const pugi::xml_node &list, std::vector<T> &out, Read read)
{
    // Items are built in a local vector and moved over the output at the end, so old contents are
    // replaced rather than extended. A missing list has no items and therefore leaves the output
    // empty.
    std::vector<T> items;
    for (pugi::xml_node item = list.child("item"); item; item = item.next_sibling("item")) {
        // Each element is value-initialised before the reader sees it, so a field the reader does
        // not assign keeps its type's default. The reference passed on is used only during that
        // call, before the vector can grow again.
        items.emplace_back();
        read(item, items.back());
    }
    out = std::move(items);
}

// A value holding an XML document: its "data" element (empty when the
// value does not parse).
pugi::xml_node DataOf(pugi::xml_document &doc, const std::wstring &value)
{
    // The returned node points into doc, so the caller must keep doc alive for as long as it uses
    // the node; both callers declare it just before the call.
    const std::string text = ToUtf8(value);
    if (!doc.load_buffer(text.data(), text.size()))
        return {};
    // The data element may be the top element itself or a direct child of it; the top-level one
    // wins.
    pugi::xml_node data = doc.child("data");
    return data ? data : doc.document_element().child("data");
}

} // namespace

// ---- LED wall data ----------------------------------------------------------------

void ReadLedWall(const pugi::xml_node &data, LED_WALL_DESC &out)
{
    // Number, name, card, scale and size keep their earlier values when their element is absent,
    // so a caller can pass a partly filled record. Once an element such as resol is present, a
    // missing child inside it reads as 0 instead.
    out.number = data.child("number").text().as_uint(out.number);
    if (pugi::xml_node n = data.child("name"))
        out.name = FromUtf8(n.text().get());
    if (pugi::xml_node mf = data.child("mfcard")) {
        out.mfcardId = NestedText(mf, "mfcardid", "id");
        if (out.mfcardId.empty())
            out.mfcardId = Text(mf, "id");
        out.mfcardIp = Text(mf, "ip");
    }
    if (pugi::xml_node scale = data.child("scale"))
        ReadRowCol(scale, out.rows, out.cols);
    if (pugi::xml_node resol = data.child("resol")) {
        out.width = resol.child("width").text().as_uint(0);
        out.height = resol.child("height").text().as_uint(0);
    }
    std::vector<LED_RECVCARD> cards;
    ReadItems(data.child("lstRecvcard"), cards, [](const pugi::xml_node &item, LED_RECVCARD &card) {
        pugi::xml_node id = item.child("recvcardid");
        // The card id is accepted as recvcardid/id, as the text of recvcardid, or as a plain id
        // child of the item. The plain form is used only when there is no recvcardid element at
        // all, not when it is empty.
        if (pugi::xml_node nested = id.child("id"))
            id = nested;
        card.recvcardId = (id ? id : item.child("id")).text().as_ullong(0);
        if (pugi::xml_node location = item.child("location"))
            ReadRowCol(location, card.row, card.col);
        ReadSenderLink(item.child("mainSender"), card.mainSender);
        ReadSenderLink(item.child("backupSender"), card.backupSender);
    });
    // The cards are read into a vector because ReadItems fills one, then copied into the record's
    // own container. This runs even without lstRecvcard, which empties the list.
    out.recvcards.assign(cards.begin(), cards.end());
}

void ReadLedSenderConfigList(const pugi::xml_node &data, std::vector<LED_SENDER_CONFIG> &out)
{
    // The lists nest four deep: configuration, sender, port, switch value. Each level goes through
    // ReadItems, so a level without items gives an empty vector at that depth and leaves its
    // siblings alone.
    ReadItems(data, out, [](const pugi::xml_node &item, LED_SENDER_CONFIG &config) {
        config.com = Attr(item, "Com");
        config.delayTime = item.attribute("DelayTime").as_uint(0);
        config.sender = Attr(item, "strSender");
        ReadItems(item.child("SenderID"), config.senderIds, [](const pugi::xml_node &s, LED_SENDER_ID &sender) {
            sender.senderId = s.attribute("SenderID").as_int(0);
            ReadItems(s.child("PortSwitch"), sender.portSwitches, [](const pugi::xml_node &p, LED_PORT_SWITCH &port) {
                port.netPort = p.attribute("NetPort").as_int(-1);
                // An absent SN becomes 0xFFFFFFFF, which keeps it distinct from an SN written as
                // 0. NetPort marks absence with -1 in the same way.
                port.sn = p.attribute("SN") ? p.attribute("SN").as_uint(0) : 0xFFFFFFFFu;
                ReadItems(p.child("Switch"), port.switches,
                          [](const pugi::xml_node &v, std::int32_t &value) { value = v.attribute("value").as_int(0); });
            });
        });
    });
}

// ---- the binding ------------------------------------------------------------------

CTAMSISDKDll &CTAMSISDKDll::GetInstance()
{
    static CTAMSISDKDll instance;
    return instance;
}

CTAMSISDKDll::CTAMSISDKDll() = default;
CTAMSISDKDll::~CTAMSISDKDll() = default;

bool CTAMSISDKDll::Bind(const std::filesystem::path &file)
{
    constexpr const char *kWhere = "CTAMSISDKDll::Bind";
    // The old binding goes first, so a failure further down leaves nothing bound rather than the
    // previous library.
    Unbind();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        ServiceLog(LogLevel::Info, kWhere, "the LED sending-box library is not present: " + file.string());
        return false;
    }
    // SDKInitialize is passed as a required export, which is why it can be fetched and called
    // below without a null test. The optional exports are looked up one by one instead.
    plexa::os::LoadResult loaded = plexa::os::LoadCheckedLibrary(file, {ledsdk::kSDKInitialize});
    if (!loaded.library)
        return false; // the loader wrote its one line naming the file and why
    // The nine entries the master calls, by the library's export names; an
    // export the library lacks leaves its entry empty.
    static const std::pair<Entry, const char *> kNames[] = {
        {kSDKUninitialize, ledsdk::kSDKUninitialize},
        {kSearchDevice, ledsdk::kSearchDevice},
        {kConnectDevice, ledsdk::kConnectDevice},
        {kEnumLEDTypeList, ledsdk::kEnumLEDTypeList},
        {kSetDeviceOption, ledsdk::kSetDeviceOption},
        {kGetDeviceOption, ledsdk::kGetDeviceOption},
        {kSaveLEDConfiguration, ledsdk::kSaveLEDConfiguration},
        {kSetWallOption, ledsdk::kSetWallOption},
        {kEnumLedComList, ledsdk::kEnumLedComList},
    };
    // The table is filled in a private object that no other thread can see yet. The slots not
    // named above stay null from the array's initialiser, and Usable turns them away.
    auto binding = std::make_shared<Binding>();
    for (const auto &[entry, name] : kNames)
        binding->table[entry] = loaded.library->Symbol(name);
    auto initialize = loaded.library->Function<ledsdk::SDKInitializeFn>(ledsdk::kSDKInitialize);
    const TVKRESULT started = initialize();
    // Both tests are needed for the rule that only status 0 counts as started: the second also
    // rejects a nonzero low word that ResultFailed does not class as a failure.
    if (ResultFailed(started) || (started & 0xFFFFFFFFu) != 0) {
        ServiceLog(LogLevel::Error, kWhere,
                   "the LED sending-box library did not start, code=" + FormatHex(started) + ": " + file.string());
        return false; // the library is freed with `loaded`
    }
    // The library must be in the binding before the store below, since readers may use the binding
    // from that moment and rely on it to keep the code behind the table loaded.
    binding->library = std::move(loaded.library);
    m_binding.store(binding);
    // BoundEntries reads the published binding, so this line has to follow the store; before it
    // the count would be 0.
    ServiceLog(LogLevel::Info, kWhere,
               "the LED sending-box library is bound (" + std::to_string(BoundEntries()) + " entries): " + file.string());
    return true;
}

void CTAMSISDKDll::Unbind()
{
    // The exchange takes the binding out in one step, so of two concurrent callers only one gets
    // it and runs SDKUninitialize; the other sees null and does nothing.
    const std::shared_ptr<const Binding> binding = m_binding.exchange(nullptr);
    if (binding && binding->table[kSDKUninitialize])
        reinterpret_cast<ledsdk::SDKUninitializeFn>(binding->table[kSDKUninitialize])();
    // The library is freed with the last reference: here, or when a call
    // still inside it returns.
}

// Defined here because the header only forward-declares SharedLibrary, and the unique_ptr member
// needs the complete type to delete it.
CTAMSISDKDll::Binding::~Binding() = default;

bool CTAMSISDKDll::Usable(const Binding *binding, Entry entry, TVKRESULT &why)
{
    // The answer tells two cases apart by module as well as status: no binding gives the master's
    // code, an empty slot the LED module's. Callers must read why only when this returns false.
    if (!binding) {
        why = MakeMasterResult(kStatusNotBound);
        return false;
    }
    // The range test comes first so that an entry of 79 or more never indexes the table.
    if (entry >= kTableEntries || !binding->table[entry]) {
        why = LedResult(kStatusEntryMissing);
        return false;
    }
    return true;
}

// The answer holds only for the moment of the test, because the reference is dropped on return.
// Call therefore loads and tests the binding again instead of relying on an earlier check.
TVKRESULT CTAMSISDKDll::CheckEntry(Entry entry) const
{
    const std::shared_ptr<const Binding> binding = m_binding.load();
    TVKRESULT why = 0;
    return Usable(binding.get(), entry, why) ? MakeMasterResult(kStatusOk) : why;
}

std::size_t CTAMSISDKDll::BoundEntries() const
{
    const std::shared_ptr<const Binding> binding = m_binding.load();
    std::size_t n = 0;
    if (binding)
        for (void *e : binding->table)
            n += e != nullptr;
    return n;
}

TVKRESULT CTAMSISDKDll::SearchDevice(std::list<svc::SCP_SEARCHDEVICE_RESULT> &found)
{
    return Call<ledsdk::SearchDeviceFn>(kSearchDevice, &found);
}

TVKRESULT CTAMSISDKDll::ConnectDevice(std::uint32_t number, const std::wstring &text, bool connect)
{
    return Call<ledsdk::ConnectDeviceFn>(kConnectDevice, number, text, connect ? 1 : 0);
}

void CTAMSISDKDll::EnumLedComList(std::list<std::wstring> &ports)
{
    // This repeats the steps of Call by hand, because the method has no result to return. The
    // reason in why is dropped, and ports stays as it was when the entry cannot be used.
    const std::shared_ptr<const Binding> binding = m_binding.load();
    TVKRESULT why = 0;
    if (Usable(binding.get(), kEnumLedComList, why))
        reinterpret_cast<ledsdk::EnumLedComListFn>(binding->table[kEnumLedComList])(ports);
}

TVKRESULT CTAMSISDKDll::SetDeviceOption(const std::wstring &wallId, const BASE_CUBE_RESOURCE *device,
                                        const std::list<DEVICE_OPTION_VALUE> &options, std::list<::OpStatTree> &results)
{
    if (TVKRESULT r = CheckEntry(kSetDeviceOption); ResultFailed(r))
        return r;
    // The configuration path needs the option to stand alone. With a second option beside it, the
    // whole list goes to the library's general entry, and the cache is not touched.
    if (options.size() == 1 && options.front().oid == L"SetWallConfiguration")
        return SetWallConfiguration(wallId, options);
    // A null device is sent as RT_CUBE, as is a record of any type other than RT_SENDBOX.
    const std::int32_t type = device && device->type == RT_SENDBOX ? RT_SENDBOX : RT_CUBE;
    return Call<ledsdk::SetDeviceOptionFn>(kSetDeviceOption, wallId, type, device, options, results);
}

TVKRESULT CTAMSISDKDll::GetDeviceOption(const std::wstring &wallId, const BASE_CUBE_RESOURCE *device,
                                        const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_RESULT> &answers,
                                        std::list<::OpStatTree> &results)
{
    if (!device)
        return 1; // {1, 0}
    return Call<ledsdk::GetDeviceOptionFn>(kGetDeviceOption, wallId, device->type, device, keys, answers, results);
}

TVKRESULT CTAMSISDKDll::EnumLedModels(std::list<LED_CELL_MODEL> &models)
{
    return Call<ledsdk::EnumLEDTypeListFn>(kEnumLEDTypeList, &models);
}

TVKRESULT CTAMSISDKDll::SetWallConfiguration(const std::wstring &wallId, const std::list<DEVICE_OPTION_VALUE> &options)
{
    auto option = std::find_if(options.begin(), options.end(),
                               [](const DEVICE_OPTION_VALUE &o) { return o.oid == L"SetWallConfiguration"; });
    if (option == options.end())
        return LedResult(kStatusOk);
    std::vector<LED_SENDER_CONFIG> senders;
    pugi::xml_document doc;
    if (pugi::xml_node data = DataOf(doc, option->value))
        ReadLedSenderConfigList(data, senders);
    LED_WALL_CONFIG config;
    {
        // The cache follows the request even while nothing is bound.
        std::lock_guard lock(m_cacheLock);
        // Indexing creates the wall's entry on first use. Only the senders are replaced, so the
        // other fields of a cached configuration survive, and the copy taken under the same lock
        // carries them to the library.
        m_cache[wallId].senders = senders;
        config = m_cache[wallId];
    }
    // The library is called after the lock is released, with a map holding just this wall, so a
    // slow save does not block readers of the cache.
    const std::map<std::wstring, LED_WALL_CONFIG> one{{wallId, config}};
    return Call<ledsdk::SaveLEDConfigurationFn>(kSaveLEDConfiguration, one);
}

bool CTAMSISDKDll::CachedConfiguration(const std::wstring &wallId, LED_WALL_CONFIG &out) const
{
    std::lock_guard lock(m_cacheLock);
    auto it = m_cache.find(wallId);
    if (it == m_cache.end())
        return false;
    // Copied under the lock, so the caller's record does not change when a later request replaces
    // the cached one. For an unknown wall, out is left untouched.
    out = it->second;
    return true;
}

TVKRESULT CTAMSISDKDll::SetWallOption(const std::list<DEVICE_OPTION_VALUE> &options, std::list<::OpStatTree> &details)
{
    std::map<std::wstring, std::uint32_t> results;
    // Unbound or without the entry, the map stays empty and nothing is told.
    const TVKRESULT result = Call<ledsdk::SetWallOptionFn>(kSetWallOption, options, results, details);
    for (const auto &[key, value] : results) {
        // Only a reported value of 0 counts as success, and the two keys must match exactly here.
        // The option lookup below ignores case, so an option sent as "createwall" is still found
        // for the result key CreateWall.
        if (value != 0 || (key != L"CreateWall" && key != L"DeleteWall"))
            continue;
        auto option = std::find_if(options.begin(), options.end(),
                                   [&key = key](const DEVICE_OPTION_VALUE &o) { return EqualsNoCase(o.oid, key); });
        if (option == options.end())
            continue;
        if (key == L"DeleteWall") {
            auto msg = std::make_shared<LED_DELETEWALL_MSG>(0x20003);
            msg->value = static_cast<std::uint32_t>(LeadingInt(option->value));
            BroadcastMessage(std::move(msg));
        } else {
            auto msg = std::make_shared<LED_CREATEWALL_MSG>(0x20002);
            pugi::xml_document doc;
            if (pugi::xml_node data = DataOf(doc, option->value))
                ReadLedWall(data, msg->value);
            BroadcastMessage(std::move(msg));
        }
    }
    return result;
}

// ---- wall partitions --------------------------------------------------------------

std::wstring CTAMSISDKDll::PartitionKey(const std::wstring &userId, const std::wstring &wallId)
{
    // The length keeps joined ids apart: user "ab" with wall "c" gives LED-PART-2:abc, while user
    // "a" with wall "bc" gives LED-PART-1:abc.
    return L"LED-PART-" + shared::DecimalText16(userId.size()) + L":" + userId + wallId;
}

TVKRESULT CTAMSISDKDll::SetPartition(const std::wstring &userId, const std::wstring &wallId,
                                     const std::list<DEVICE_OPTION_VALUE> &options, std::list<::OpStatTree> &results)
{
    // Only the first option decides whether the list is run. The early return comes before the
    // clear, so results then keeps what the caller had in it.
    if (options.empty() || (options.front().oid != L"SetPartition" && options.front().oid != L"DelPartition"))
        return LedResult(0);
    results.clear();
    CTVKResourceMgr &resources = CTVKResourceMgr::GetInstance();
    const std::wstring key = PartitionKey(userId, wallId);
    std::size_t succeeded = 0;
    for (const auto &option : options) {
        // A failed option does not stop the loop; later ones still run, and each records its own
        // status.
        TVKRESULT r;
        if (option.oid == L"SetPartition") {
            r = resources.UpdateDataInResDB(kCustomData, {{key, option.value}});
        } else if (option.oid == L"DelPartition") {
            std::list<std::wstring> names{key};
            r = resources.DeleteDataInResDB(kCustomData, names);
        } else {
            // Neither stores nor deletes anything: refused, so the request
            // does not read as a full success.
            r = MakeMasterResult(kStatusRefusedValue);
        }
        ::OpStatTree op;
        op.action = option.oid;
        op.detail = option.value;
        op.status = r;
        results.push_back(std::move(op));
        succeeded += !ResultFailed(r);
    }
    // With three options, three successes give status 0, one or two give 1, and none gives 2.
    return LedResult(succeeded == options.size() ? 0 : succeeded > 0 ? 1 : 2);
}

TVKRESULT CTAMSISDKDll::GetPartition(const std::wstring &userId, const std::wstring &wallId,
                                     const std::list<DEVICE_OPTION_VALUE> &options, std::list<DEVICE_OPTION_VALUE> &out)
{
    if (options.empty() || options.front().oid != L"GetPartition")
        return LedResult(0);
    // The pair goes in with an empty text, and the read fills in the second half. An option is
    // appended to out even when the read fails, so callers must look at the result to tell a
    // failure from an empty text.
    TEXT_PAIR_LIST pairs{{PartitionKey(userId, wallId), L""}};
    const TVKRESULT r = CTVKResourceMgr::GetInstance().GetDataFromResDB(kCustomData, pairs, true);
    DEVICE_OPTION_VALUE value;
    value.oid = L"GetPartition";
    if (!ResultFailed(r) && !pairs.empty())
        value.value = pairs.front().second;
    out.push_back(std::move(value));
    return r;
}

} // namespace qsv
