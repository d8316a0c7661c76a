// The LED manager's sending-box paths (see LedManager.h).
#include "LedManager.h"
#include "LedManager_p.h"

#include "LedBinary.h"
#include "LedProtocol.h"
#include "LedXml.h"
#include "SdkEnv.h"
#include "SdkFrame.h"

#include <cwchar>
#include <cwctype>
#include <functional>

namespace ledsdk {

using namespace mgr;

// Translates a sending box's named options into protocol exchanges, and their replies into
// documents or plain numbers. On the reading side GetSenderOption picks the exchange by key, and
// GetSenderOptionItem adds its answer and record to the caller's lists. SetSenderOption is the
// counterpart for writing: it parses the item's value, sends it, and passes wall creation and
// deletion to helpers that try a set of boxes. Both option paths report their status twice, as the
// return value and in the record. The one shared instance loads the colour temperature modes when
// it is constructed.
CLEDManager::CLEDManager() { ReloadColorTemperatureModes(); }

CLEDManager &CLEDManager::GetInstance()
{
    // The constructor, and with it the loading of the modes, runs once, on the first call.
    static CLEDManager manager;
    return manager;
}

// ---------------------------------------------------------------- union search

TVKRESULT CLEDManager::SearchDevUnion(std::list<LED_SENDER_INFO> &list)
{
    Bytes reply;
    TVKRESULT result = Result(0);
    // When the search fails, only status 25 is passed on as it is; other results become 24.
    if (!CLEDProtocol::GetInstance().BroadcastUnionSearch(reply, result, 1000))
        return result == Result(25) ? result : Result(24);
    // status, length, then the count and the 72-byte entries.
    if (reply.size() > 8) {
        // A reply of 8 bytes or less holds no count, and the caller's list is then left as it was.
        // A longer one replaces the list's content.
        const Cursor end = reply.data() + reply.size();
        Cursor p = reply.data() + 8;
        std::uint32_t count = 0;
        p = ReadUInt32(p, end, count);
        list.clear();
        // The count comes from the reply, so the bytes left are tested too. A count of 10 with 150
        // bytes behind it gives two entries, and the last 6 bytes are not read. The four reads
        // below must together use up the 72 bytes tested here.
        for (std::uint32_t i = 0; i < count && end - p >= 72; ++i) {
            LED_SENDER_INFO s;
            p = ReadTextField(p, end, kIdBytes, s.senderId);
            p = ReadTextField(p, end, kAddressBytes, s.ip);
            p = ReadUInt32(p, end, s.chanIn);
            p = ReadUInt32(p, end, s.chanOut);
            list.push_back(std::move(s));
        }
    }
    return result;
}

// ---------------------------------------------------------------- reading options

TVKRESULT CLEDManager::GetSenderOption(const std::wstring &deviceId, std::uint32_t commChannel,
                                       const std::wstring &address, const DEVICE_OPTION_VALUE &item,
                                       const std::list<DEVICE_OPTION_VALUE> &params, DEVICE_OPTION_VALUE &answer,
                                       OpStatTree &record)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    const std::wstring &key = item.oid;
    answer.oid = key;
    answer.value.clear();
    // Stays 0 for a key that no branch knows, so such a key returns status 0 with an empty value.
    TVKRESULT r = Result(0);
    std::wstring value;

    if (key == L"GetSenderUnion") {
        std::list<LED_SENDER_INFO> senders;
        // Only success or failure is read from this call and from GetVersion, so their error codes
        // are set here instead of coming from the protocol.
        if (protocol.GetSenderUnion(address, senders))
            value = WriteDocument(L"list", [&](Node &n) { WriteSenderUnion(n, senders); });
        else
            r = Result(0x1009, 0xA0002);
    } else if (key == L"GetVersion") {
        LED_DEVICE_VERSION v;
        if (protocol.GetVersion(address, deviceId, v))
            value = DataDocument(v);
        else
            r = Result(0x1008, 0xA0002);
    } else if (key == L"GetInputSignalProp") {
        // The signal type to ask for travels in the same request, as a parameter under the key of
        // the matching set option. Without it no exchange takes place.
        const DEVICE_OPTION_VALUE *type = FindParam(params, L"SetInputSignalType");
        if (!type) {
            r = Result(kStatusMissing);
        } else {
            LED_SIGNAL_PROP v;
            r = protocol.GetInputSignalProp(address, deviceId, static_cast<std::uint8_t>(DecimalOf(type->value)), v);
            if (StatusOf(r) == 0)
                value = DataDocument(v);
        }
    } else if (key == L"GetOutputSignalProp") {
        LED_OUTPUT_SIGNAL v;
        r = protocol.GetOutputSignalProp(address, deviceId, static_cast<std::uint8_t>(commChannel), v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetImageFF") {
        LED_IMAGE_FF v;
        r = protocol.GetImageFF(address, deviceId, commChannel, v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetSenderType") {
        std::uint32_t type = 0;
        r = protocol.GetSenderType(address, deviceId, type);
        // A lone number is answered as plain text, so type 3 becomes "3"; structures go out as
        // documents.
        if (StatusOf(r) == 0)
            value = std::to_wstring(type);
    } else if (key == L"GetSyncMode") {
        std::uint32_t mode = 0;
        r = protocol.GetSyncMode(address, deviceId, mode);
        // The mode goes into a document under the same name that SetSyncMode reads, so the setter
        // finds it when this text is written back.
        if (StatusOf(r) == 0)
            value = WriteDocument(L"data", [&](Node &n) { WriteU32(n, L"mode", mode); });
    } else if (key == L"GetSystemTime") {
        LED_SYSTEM_TIME v;
        r = protocol.GetSystemTime(address, deviceId, v.date, v.time);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetNetWork" || key == L"BCGetNetWork") {
        LED_NETWORK v;
        // Both keys share the structure and the document; only the protocol call differs.
        r = key == L"GetNetWork" ? protocol.GetNetWork(address, deviceId, v) : protocol.BCGetNetWork(address, deviceId, v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetTestPic") {
        LED_TEST_PIC v;
        r = WithChannelRetry(commChannel, [&](std::uint32_t channel) {
            // Emptied on each run of the lambda, so that a further attempt on another channel
            // cannot mix with what an earlier one left behind. The output location and the
            // receiving card zone below follow the same rule.
            v = {};
            return protocol.GetTestPic(address, SenderTarget(deviceId, channel), v);
        });
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetAllTestPic") {
        std::uint32_t first = 0;
        std::list<std::int32_t> types;
        r = protocol.GetAllTestPic(address, deviceId, first, types);
        // The call also fills first, but only the list of types reaches the document.
        if (StatusOf(r) == 0)
            value = WriteDocument(L"data", [&](Node &n) { WriteValueList(n, types); });
    } else if (key == L"GetOutputMode") {
        std::uint8_t mode = 0;
        r = protocol.GetOutputMode(address, deviceId, mode);
        // The 8-bit mode is promoted to int here, so 2 becomes the text "2" and not a character
        // with that code.
        if (StatusOf(r) == 0)
            value = std::to_wstring(mode);
    } else if (key == L"GetOutputLoc") {
        LED_OUTPUT_LOC v;
        r = WithChannelRetry(commChannel, [&](std::uint32_t channel) {
            v = {};
            return protocol.GetOutputLoc(address, deviceId, channel, v);
        });
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetRecvcardZone") {
        LED_RECVCARD_ZONE v;
        r = WithChannelRetry(commChannel, [&](std::uint32_t channel) {
            v = {};
            return protocol.GetRecvcardZone(address, deviceId, channel, v.lstLocation);
        });
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetCellConf") {
        LED_CELL_CONF v;
        r = protocol.GetCellConf(address, deviceId, v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetDefaultWallID") {
        std::uint32_t number = 0;
        // Needs the address only; the device id plays no part in this exchange.
        r = protocol.GetDefaultWallID(address, number);
        if (StatusOf(r) == 0)
            value = std::to_wstring(number);
    } else if (key == L"GetWallInfo") {
        // The wall number comes from a parameter of the same request. If that is absent, the
        // status is kStatusMissing and no box is asked.
        const DEVICE_OPTION_VALUE *wallId = FindParam(params, L"SetWallID");
        if (!wallId) {
            r = Result(kStatusMissing);
        } else {
            const auto number = static_cast<std::uint32_t>(DecimalOf(wallId->value));
            std::list<LED_WALL_DESC> walls;
            // A device id limits the question to the box at the given address. An empty id asks
            // the device list, and the address is then not used.
            if (!deviceId.empty()) {
                r = protocol.GetWallInfo(number, address, walls);
            } else {
                // Every sending box of the device list, the answers joined;
                // the last exchange decides.
                for (const auto &d : SdkFrame::Get().Devices()) {
                    // With no sending box in the list, r keeps its initial 0 and the answer is a
                    // document without items.
                    if (d.type != 1)
                        continue;
                    std::list<LED_WALL_DESC> more;
                    r = protocol.GetWallInfo(number, d.ip, more);
                    walls.splice(walls.end(), more);
                }
            }
            if (StatusOf(r) == 0)
                value = WriteDocument(L"data", [&](Node &n) {
                    for (const auto &w : walls) {
                        // Each wall gets its own child node, which takes over the version of its
                        // parent so that both are written in the same form.
                        Node item(n.element().append_child("item"), n.version());
                        Write(item, w);
                    }
                });
        }
    }
    // Assigned on every path, so a failed read gives an empty value and not a partly filled
    // structure.
    answer.value = value;
    // The record's identifier is not set here; GetSenderOptionItem fills in the address
    // afterwards.
    record.action = key;
    record.type = kTypeCube;
    record.subroutine.clear();
    record.status = r;
    return r;
}

TVKRESULT CLEDManager::GetSenderOptionItem(const std::wstring &deviceId, std::uint32_t commChannel,
                                           const std::wstring &address, const DEVICE_OPTION_VALUE &item,
                                           std::list<DEVICE_OPTION_VALUE> &params, std::list<OpStatTree> &records)
{
    DEVICE_OPTION_VALUE answer;
    OpStatTree record;
    const TVKRESULT r = GetSenderOption(deviceId, commChannel, address, item, params, answer, record);
    // The list serves as input and output: the read searches it for parameters, and the answer is
    // appended only afterwards. This happens on failure too, so every call adds one answer and one
    // record.
    params.push_back(std::move(answer));
    record.oid = address;
    records.push_back(std::move(record));
    return r;
}

// ---------------------------------------------------------------- writing options

TVKRESULT CLEDManager::SetSenderOption(const std::wstring &address, const std::wstring &deviceId,
                                       std::uint32_t commChannel, const DEVICE_OPTION_VALUE &item, OpStatTree &record)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    const std::wstring &key = item.oid;
    record.action = key;
    record.oid = address;
    record.type = kTypeCube;
    record.subroutine.clear();

    // Keys that cannot be sent without a value. They are checked before any exchange, so an empty
    // value gives kStatusMissing and the box is not contacted. A new key that depends on its value
    // belongs in this list as well; CreateWall is absent because it accepts an empty one.
    static const wchar_t *const kNeedValue[] = {L"SetOutputLoc", L"SetOutputSignalProp", L"SetImageFF",
                                                L"SetSyncMode",  L"SetSystemTime",       L"SetNetWork",
                                                L"BCSetNetWork", L"SetTestPic",          L"SetCellConf",
                                                L"ShowDigital",  L"ShowRecvcardID"};
    for (const wchar_t *k : kNeedValue) {
        if (key == k && item.value.empty()) {
            record.status = Result(kStatusMissing);
            return record.status;
        }
    }
    // Holds the item by reference, so it must not outlive this call. Each branch passes a callback
    // that fills its own structure from the document's node.
    auto readData = [&item](const std::function<void(Node &)> &read) { ReadDocument(item.value, read); };
    // A map with just this box, so that the wall helpers, which work on a set of boxes, can serve
    // a single one.
    const AddressMap one{{address, deviceId}};
    TVKRESULT r = Result(0);

    if (key == L"CreateWall") {
        LED_WALL_DESC wall;
        // An empty value is allowed: the parsing is skipped and the description is sent as
        // constructed.
        if (!item.value.empty())
            readData([&](Node &n) { Read(n, wall); });
        r = SendCreateWall(one, wall);
    } else if (key == L"DeleteWall") {
        r = SendDeleteWall(static_cast<std::uint32_t>(DecimalOf(item.value)), one);
    } else if (key == L"SetOutputLoc") {
        LED_OUTPUT_LOC loc;
        // Parsed once, outside the lambda, so each attempt on a channel sends the same data. The
        // other retried writes do the same.
        readData([&](Node &n) { Read(n, loc); });
        r = WithChannelRetry(commChannel, [&](std::uint32_t ch) { return protocol.SetOutputLoc(address, deviceId, ch, loc); });
    } else if (key == L"ShowOutputLoc" || key == L"ShowNormal") {
        const bool show = key == L"ShowOutputLoc";
        r = WithChannelRetry(commChannel, [&](std::uint32_t ch) {
            const LED_SENDER_MODE target = SenderTarget(deviceId, ch);
            return show ? protocol.ShowOutputLoc(address, target) : protocol.ShowNormal(address, target);
        });
    } else if (key == L"SetEdid") {
        // Values that the document does not fill are sent as 0. The channel read here is a field
        // of the request itself; commChannel only goes into the target.
        std::uint16_t channel = 0, width = 0, height = 0;
        readData([&](Node &n) {
            n.read_ushort(L"channel", channel);
            n.read_ushort(L"width", width);
            n.read_ushort(L"height", height);
        });
        r = protocol.SetEdid(address, SenderTarget(deviceId, commChannel), channel, width, height);
    } else if (key == L"SetSenderDefault") {
        r = protocol.SetSenderDefault(address, deviceId);
    } else if (key == L"SetInputSignalType") {
        r = protocol.SetInputSignalType(address, deviceId, static_cast<std::uint8_t>(DecimalOf(item.value)));
    } else if (key == L"SetOutputSignalProp") {
        LED_OUTPUT_SIGNAL v;
        readData([&](Node &n) { Read(n, v); });
        r = protocol.SetOutputSignalProp(address, deviceId, v);
    } else if (key == L"SetImageFF") {
        LED_IMAGE_FF v;
        readData([&](Node &n) { Read(n, v); });
        // The channel is passed straight on, without the retry used for SetOutputLoc or
        // SetTestPic. GetImageFF treats it the same way.
        r = protocol.SetImageFF(address, deviceId, commChannel, v);
    } else if (key == L"SetSyncMode") {
        std::uint32_t mode = 0;
        readData([&](Node &n) { n.read_uint(L"mode", mode); });
        r = protocol.SetSyncMode(address, deviceId, mode);
    } else if (key == L"StartSync") {
        r = protocol.StartSync(address, deviceId);
    } else if (key == L"SetSystemTime") {
        LED_SYSTEM_TIME v;
        readData([&](Node &n) { Read(n, v); });
        r = protocol.SetSystemTime(address, deviceId, v.date, v.time);
    } else if (key == L"SetNetWork" || key == L"BCSetNetWork") {
        LED_NETWORK v;
        readData([&](Node &n) { Read(n, v); });
        if (key == L"SetNetWork") {
            r = protocol.SetNetWork(address, deviceId, v);
            // The device list takes the new settings only after the box has accepted them; on
            // failure it keeps the old ones. The BCSetNetWork branch leaves the list unchanged.
            if (StatusOf(r) == 0)
                SdkFrame::Get().UpdateDeviceNetwork(deviceId, v);
        } else {
            r = protocol.BCSetNetWork(address, deviceId, v);
        }
    } else if (key == L"SetSenderType") {
        // This call takes the device id before the address, the reverse of its neighbours. Both
        // are strings, so swapping them would still compile.
        r = protocol.SetSenderType(deviceId, address, static_cast<std::uint8_t>(DecimalOf(item.value)));
    } else if (key == L"SetTestPic") {
        LED_TEST_PIC pic;
        readData([&](Node &n) { Read(n, pic); });
        r = WithChannelRetry(commChannel,
                             [&](std::uint32_t ch) { return protocol.SetTestPic(address, SenderTarget(deviceId, ch), pic); });
    } else if (key == L"SetOutputMode") {
        r = protocol.SetOutputMode(address, deviceId, static_cast<std::uint8_t>(DecimalOf(item.value)));
    } else if (key == L"SetCellConf") {
        LED_CELL_CONF v;
        readData([&](Node &n) { Read(n, v); });
        r = protocol.SetCellConf(address, deviceId, v);
    } else if (key == L"ShowDigital") {
        LED_VALUE_PAIR v;
        readData([&](Node &n) { Read(n, v); });
        r = WithChannelRetry(commChannel, [&](std::uint32_t ch) {
            return protocol.ShowDigital(address, SenderTarget(deviceId, ch), v.Value1, v.Value2);
        });
    } else if (key == L"ShowRecvcardID") {
        const auto card = static_cast<std::uint32_t>(DecimalOf(item.value));
        r = WithChannelRetry(commChannel, [&](std::uint32_t ch) {
            return protocol.ShowRecvcardID(address, SenderTarget(deviceId, ch), card);
        });
    }
    // The record and the caller get the same status. A key that no branch knows arrives here with
    // 0, and nothing was sent.
    record.status = r;
    return r;
}

// ---------------------------------------------------------------- monitoring of sending boxes

bool CLEDManager::SendSenderMonitorOpt(const std::wstring &senderId, std::uint32_t option, std::uint32_t &status)
{
    // The box's option goes in the card's form: only the identity differs.
    return CLEDProtocol::GetInstance().SetMfCardMonitorOpt(senderId, option, status);
}

bool CLEDManager::SendSenderWarn(const std::wstring &senderId, const std::list<std::uint32_t> &values,
                                 std::uint32_t &status)
{
    return CLEDProtocol::GetInstance().SetSenderWarn(senderId, values, status);
}

// ---------------------------------------------------------------- walls over a set of boxes

TVKRESULT CLEDManager::SendCreateWall(const AddressMap &addresses, const LED_WALL_DESC &wall)
{
    // With no box to ask, the status is 1. The tests behind this line can count on at least one
    // exchange.
    if (addresses.empty())
        return Result(1);
    TVKRESULT r = Result(1);
    for (const auto &[address, id] : addresses) {
        // Boxes are tried in the map's order until one accepts. If the second of three does, the
        // third is not contacted and the status is 0; if none does, the status of the last one is
        // returned. Only the address is used, not the id.
        r = CLEDProtocol::GetInstance().CreateWall(address, wall);
        if (StatusOf(r) == 0)
            break;
    }
    return r;
}

TVKRESULT CLEDManager::SendDeleteWall(std::uint32_t number, const AddressMap &addresses)
{
    if (addresses.empty())
        return Result(1);
    TVKRESULT r = Result(1);
    for (const auto &[address, id] : addresses) {
        // The same rule as for creating: the first box that accepts the deletion ends the loop, so
        // the boxes behind it are not told. The number comes before the address here.
        r = CLEDProtocol::GetInstance().DeleteWall(number, address);
        if (StatusOf(r) == 0)
            break;
    }
    return r;
}

} // namespace ledsdk
