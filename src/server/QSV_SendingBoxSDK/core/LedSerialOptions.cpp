// The serial RivuVeze options of walls behind the serial relay and of
// RivuVeze sending boxes, and the power of serial walls (LedManager.h).
#include "LedManager.h"

#include "EngineControl.h"
#include "LedDeviceDispatch.h"
#include "LedXml.h"
#include "NovaProtocols.h"
#include "SdkEnv.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <optional>

namespace ledsdk {

namespace {

// Status stored in a result record for an item whose write did not succeed; SerialRecord is its
// one user.
constexpr std::uint32_t kWriteFailed = 54;

// A read key and the parameter code handed to the protocol's Read. Keys with sendBoxOnly set are
// passed over by the wall read in GetSerialOption, while GetSendBoxOption takes them all without
// looking at the flag.
struct ReadKey {
    const wchar_t *key;
    std::int32_t code;
    bool sendBoxOnly;
};
constexpr ReadKey kReadKeys[] = {
    {L"GetBrightnesspct", 20, false},  {L"GetBrightnesspct_R", 9, false}, {L"GetBrightnesspct_G", 10, false},
    {L"GetBrightnesspct_B", 11, false}, {L"GetPort_1_4", 12, true},        {L"GetPort_5_8", 13, true},
    {L"GetPort_9_12", 14, true},        {L"GetPort_13_16", 15, true},
};

// Written keys: code, and whether a 660 box and a 1600/1260 box take it.
struct WriteKey {
    const wchar_t *key;
    // Codes of zero and up go to the protocol as they stand. The negative ones never reach it: -1
    // and -2 select a WriteColours sequence in the two Set methods.
    std::int32_t code;
    // Both flags are consulted for sending boxes alone; the wall path in SetSerialOption accepts
    // every key of the table.
    bool on660;
    bool on1600;
};
constexpr WriteKey kWriteKeys[] = {
    {L"Brightnesspct", 0, true, true},          {L"SetColorTemp", 0, true, true},
    {L"TestPattern", 1, true, true},            {L"BlankScreen", 2, true, true},
    {L"SetFreeze", 3, true, true},              {L"SaveNova600Param", 5, true, true},
    {L"SaveNovaParamToDevice", 21, false, true}, {L"Brightnesspct-R", 6, true, true},
    {L"Brightnesspct-G", 7, true, true},        {L"Brightnesspct-B", 8, true, true},
    {L"ColorTemp-ALL", -1, true, true},         {L"LED_SetColorTemperature", -2, true, true},
};

// Exact, case-sensitive lookup. The pointer refers to the static table, so it stays valid and must
// not be freed; null means the key is not a parameter read.
const ReadKey *FindReadKey(const std::wstring &key)
{
    for (const ReadKey &k : kReadKeys)
        if (key == k.key)
            return &k;
    return nullptr;
}
const WriteKey *FindWriteKey(const std::wstring &key)
{
    for (const WriteKey &k : kWriteKeys)
        if (key == k.key)
            return &k;
    return nullptr;
}

// COM3 gives 3: the number after the last of the letters C, O and M.
std::uint16_t ComNumber(const std::wstring &com)
{
    // find_last_of matches a single character of the set, not the word, so text before the port
    // name does no harm: in "COM12" the last match is the M at index 2 and "12" is parsed. Text
    // with none of these letters is parsed from its start.
    const std::size_t at = com.find_last_of(L"COMcom");
    return static_cast<std::uint16_t>(LeadingDecimal(at == std::wstring::npos ? com : com.substr(at + 1)));
}

// Keeps the low eight bits instead of clamping, so 255 stays 255 but 300 becomes 44.
std::uint8_t ValueByte(const std::wstring &text) { return static_cast<std::uint8_t>(LeadingDecimal(text) & 0xFF); }

// Folds the counts into one status: 0 when nothing failed, 1 when some items succeeded and some
// failed, 2 when all counted items failed. With nothing counted, as for an empty list, the result
// is 0.
TVKRESULT Overall(std::size_t ok, std::size_t failed)
{
    if (failed == 0)
        return Result(0);
    return Result(ok == 0 ? 2 : 1);
}

// Returns a copy of the first mode whose name matches, so the caller does not depend on the
// manager's list afterwards. An empty optional means no such mode.
std::optional<COLOR_TEMPERATURE_MODE> ModeNamed(const std::wstring &name)
{
    for (const COLOR_TEMPERATURE_MODE &m : CLEDManager::GetInstance().ColorTemperatureModes())
        if (TextEqualsNoCase(m.name, name))
            return m;
    return std::nullopt;
}

std::wstring ColorTempModeText() { return LoadXmlFileText(ColorTemperatureModeFilePath().wstring()); }

// One parameter read through the protocol of the target's kind.
bool ReadSerialParam(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value)
{
    switch (target.kind) {
    case 0: return CNovaProtocol::GetInstance().Read(target, code, value);
    // Kind 1 has no parameter to read: the call succeeds and leaves value empty, which
    // ReadParamInto counts as a success without text.
    case 1: return true;
    case 3: return CNova4IN1Protocol::GetInstance().Read(target, code, value);
    case 4: return CNova660Protocol::GetInstance().Read(target, code, value);
    case 5:
    case 6: return CNova1600Protocol::GetInstance().Read(target, code, value);
    // Kind 2 also lands here; it occurs in this code as a power target, not as a parameter target.
    default: return false;
    }
}

// A read whose value (when one came) becomes the item's decimal text,
// counted as succeeded or failed.
void ReadParamInto(const LED_SERIAL_TARGET &target, std::int32_t code, DEVICE_OPTION_VALUE &value, std::size_t &ok,
                   std::size_t &failed)
{
    std::optional<std::int32_t> v;
    if (!ReadSerialParam(target, code, v)) {
        ++failed;
        return;
    }
    ++ok;
    // A reading of zero becomes "0", which is not empty and so is still reported. Without a
    // reading the text stays empty and the callers leave the item out of the answer.
    if (v)
        value.value = std::to_wstring(*v);
}

// One parameter written to every target through the protocol of the first
// target's kind.
bool WriteSerialParam(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value)
{
    if (targets.empty())
        return false;
    // The whole list goes to one protocol in one call, so all targets must be of one kind. Both
    // Set methods keep to this: one derives the kind from the device for every target, the other
    // passes a single target.
    switch (targets.front().kind) {
    case 0: return CNovaProtocol::GetInstance().Write(targets, code, value);
    case 1: return true;
    case 3: return CNova4IN1Protocol::GetInstance().Write(targets, code, value);
    case 4: return CNova660Protocol::GetInstance().Write(targets, code, value);
    case 5:
    case 6: return CNova1600Protocol::GetInstance().Write(targets, code, value);
    default: return false;
    }
}

// The colour writes of "ColorTemp-ALL" and "LED_SetColorTemperature": codes
// 6, 7, 8, each followed by the pause.
bool WriteColours(const std::list<LED_SERIAL_TARGET> &targets, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                  int pauseMs)
{
    bool ok = true;
    const std::uint8_t values[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        // The write stands to the left of && so that it runs even after an earlier colour failed.
        // Swapping the operands would skip the remaining colours after the first failure. The
        // pause follows the last colour too, so 50 ms adds 150 ms per call.
        ok = WriteSerialParam(targets, 6 + i, values[i]) && ok;
        NovaPause(pauseMs);
    }
    return ok;
}

OpStatTree SerialRecord(const std::wstring &key, bool ok, const std::wstring &oid)
{
    OpStatTree r;
    r.action = key;
    r.status = Result(ok ? 0 : kWriteFailed);
    r.oid = oid;
    r.type = RT_CUBE;
    return r;
}

// The open parameters and protocol of a sending box; null for a model of
// no serial family.
CNovaLinkProtocol *SendBoxProtocol(const BASE_CUBE_RESOURCE &box, std::int32_t &kind)
{
    // The 660 test comes first and decides alone. kind is written only when a protocol is
    // returned, and the pointer refers to a shared singleton that the caller does not own.
    const wchar_t *model = box.dispModel.c_str();
    if (IsLedNova660Type(model)) {
        kind = 4;
        return &CNova660Protocol::GetInstance();
    }
    if (IsLedNova1600Type(model) || IsLedNova1260Type(model)) {
        // Kind 6 is left for models that match the 1260 test but not the 1600 test; a model
        // matching both gets 5. Both kinds use the same protocol object.
        kind = IsLedNova1260Type(model) && !IsLedNova1600Type(model) ? 6 : 5;
        return &CNova1600Protocol::GetInstance();
    }
    return nullptr;
}

// The target of a sending box: COM and setting behind the relay, the TCP
// port and host otherwise; sender 1.
LED_SERIAL_TARGET SendBoxTarget(const SendBoxCtrlInfo &ctrl, std::int32_t kind, const std::wstring &ports)
{
    LED_SERIAL_TARGET t;
    t.kind = kind;
    t.sender = 1;
    t.ports = ports;
    if (ctrl.relay) {
        t.com = static_cast<std::uint16_t>(ctrl.com);
        t.setting = ctrl.setting;
    } else {
        t.com = static_cast<std::uint16_t>(ctrl.port);
        t.setting = ctrl.host;
    }
    return t;
}

// The engine readings: "COM<n>" and "addr<n>" entries of the key list name
// the port and the engine address (the whole number); COM 1 for AC and DC,
// COM 0 for the rectifiers, address 1 for all three.
bool IsEngineKey(const std::wstring &key)
{
    return key == L"GetACParam" || key == L"GetRECTIParam" || key == L"GetDCParam";
}

bool ReadEngine(const std::wstring &key, const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &answer)
{
    std::int32_t com = key == L"GetRECTIParam" ? 0 : 1;
    std::int32_t address = 1;
    std::int32_t modules = 0;
    // The entire key list is scanned, so the settings may stand before or after the reading they
    // apply to, and the last of several wins. For example "GetDCParam", "COM3", "addr2" reads port
    // 3, address 2. The "num" entry matters to the rectifier reading alone.
    for (const std::wstring &entry : keys) {
        if (entry.rfind(L"COM", 0) == 0)
            com = LeadingDecimal(entry.substr(3));
        else if (entry.rfind(L"addr", 0) == 0)
            address = LeadingDecimal(entry.substr(4));
        else if (entry.rfind(L"num", 0) == 0)
            modules = LeadingDecimal(entry.substr(3));
    }
    CEngineControl &engine = CEngineControl::GetInstance();
    const auto port = static_cast<std::uint8_t>(com);
    if (key == L"GetACParam")
        return engine.GetACParam(port, address, answer);
    if (key == L"GetRECTIParam")
        return engine.GetRECTIParam(port, address, modules, answer);
    return engine.GetDCParam(port, address, answer);
}

} // namespace

// ---------------------------------------------------------------- relay devices

TVKRESULT CLEDManager::GetSerialOption(const std::wstring &setting, const LED_WALL_CONFIG &config,
                                       const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_RESULT> &values,
                                       const BASE_CUBE_RESOURCE &device, std::list<OpStatTree> & /*results*/)
{
    // One answer collects the values of all keys. Engine readings are appended to it directly by
    // ReadEngine, the others through the local value at the end of each round.
    DEVICE_OPTION_RESULT answer;
    answer.oid = device.oid;
    answer.type = RT_CUBE;
    std::size_t ok = 0, failed = 0;
    for (const std::wstring &key : keys) {
        DEVICE_OPTION_VALUE value;
        value.oid = key;
        const ReadKey *read = FindReadKey(key);
        const bool modeText = key == L"GetColorTemp_Xml";
        if (IsEngineKey(key)) {
            (ReadEngine(key, keys, answer.option) ? ok : failed)++;
        } else if ((read && !read->sendBoxOnly) || modeText) {
            if (config.senders.empty())
                return Result(0); // no serial port: the whole read ends here
            if (modeText) {
                value.value = ColorTempModeText();
                ++ok;
            } else {
                // Only the first sender entry, its first id and that id's first port switch are
                // read, so one value stands for the whole wall. An entry without ids counts
                // neither as success nor as failure.
                const LED_SENDER_CONFIG &port = config.senders.front();
                if (!port.senderIds.empty()) {
                    const LED_SENDER_ID &sender = port.senderIds.front();
                    LED_SERIAL_TARGET t;
                    t.com = ComNumber(port.com);
                    t.kind = IsLedNova4In1Type(port.sender.c_str()) ? 3 : 0;
                    t.model = device.model;
                    t.setting = setting;
                    t.sender = static_cast<std::uint8_t>(sender.senderId);
                    if (!sender.portSwitches.empty())
                        t.ports = std::to_wstring(sender.portSwitches.front().netPort);
                    // read cannot be null here: this branch is entered with an accepted read key
                    // or with modeText, and modeText was handled above.
                    ReadParamInto(t, read->code, value, ok, failed);
                }
            }
        }
        // Keys that gave no text are dropped, among them unknown keys and the "COM", "addr" and
        // "num" entries that merely configure an engine reading.
        if (!value.value.empty())
            answer.option.push_back(value);
    }
    values.push_back(answer);
    return Overall(ok, failed);
}

TVKRESULT CLEDManager::SetSerialOption(const std::wstring &setting, const LED_WALL_CONFIG &config,
                                       const std::list<DEVICE_OPTION_VALUE> &items, const BASE_CUBE_RESOURCE &device,
                                       std::list<OpStatTree> &results)
{
    results.clear();
    std::list<LED_SERIAL_TARGET> targets;
    for (const LED_SENDER_CONFIG &port : config.senders)
        for (const LED_SENDER_ID &sender : port.senderIds) {
            // One target per sender id, with its ports joined by commas: a sender on "COM3" with
            // net ports 1 and 2 gives com 3 and ports "1,2". The list is built once and reused for
            // every item.
            LED_SERIAL_TARGET &t = targets.emplace_back();
            t.com = ComNumber(port.com);
            t.kind = IsLedNova4In1Type(device.oid.c_str()) ? 3 : 0;
            t.model = device.model;
            t.setting = setting;
            t.sender = static_cast<std::uint8_t>(sender.senderId);
            for (const LED_PORT_SWITCH &ps : sender.portSwitches) {
                if (!t.ports.empty())
                    t.ports += L',';
                t.ports += std::to_wstring(ps.netPort);
            }
        }

    bool previous = true;
    std::size_t ok = 0, failed = 0;
    for (const DEVICE_OPTION_VALUE &item : items) {
        // Each item starts from the outcome of the one before it, and the first from success. An
        // item that no branch below decides therefore repeats that outcome in its record and in
        // the counts, which makes the order of items significant.
        bool done = previous;
        // Power does not use the targets built above; PowerSerialWall derives its own list from
        // the same configuration, down to the single switches.
        if (item.oid == L"CubePower") {
            // Exactly "ON" or "OFF"; anything else switches nothing.
            if (item.value == L"ON" || item.value == L"OFF")
                done = PowerSerialWall(setting, config, item.value == L"OFF");
            else
                done = false;
        } else if (const WriteKey *key = FindWriteKey(item.oid)) {
            const std::uint8_t value = ValueByte(item.value);
            if (key->code == -1) {
                // The one value goes to red, green and blue alike, so "80" writes 80 three times.
                // Without targets the item fails.
                done = !targets.empty() && WriteColours(targets, value, value, value, 50);
            } else if (key->code == -2) {
                if (const auto mode = ModeNamed(item.value))
                    done = !targets.empty() &&
                           WriteColours(targets, static_cast<std::uint8_t>(mode->red),
                                        static_cast<std::uint8_t>(mode->green), static_cast<std::uint8_t>(mode->blue), 50);
            } else if (!targets.empty()) {
                done = WriteSerialParam(targets, key->code, value);
            }
        }
        results.push_back(SerialRecord(item.oid, done, device.oid));
        (done ? ok : failed)++;
        previous = done;
    }
    return Overall(ok, failed);
}

// ---------------------------------------------------------------- sending boxes

TVKRESULT CLEDManager::GetSendBoxOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE &box,
                                        std::list<DEVICE_OPTION_RESULT> &values, std::list<OpStatTree> & /*results*/)
{
    if (box.type != RT_SENDBOX)
        return Result(1);
    SendBoxCtrlInfo ctrl;
    // The parsed control data serves twice: to open the link here and to address the box in
    // SendBoxTarget.
    ParseSendBoxCtrlString(box.ctrlstring, ctrl);
    std::int32_t kind = 0;
    CNovaLinkProtocol *protocol = SendBoxProtocol(box, kind);
    if (!protocol)
        return Result(1);
    kind = kind == 6 ? 5 : kind; // reads name the 1600 family by one kind
    // The protocol is a singleton shared by all boxes of its family, so the lock is taken before
    // Open and held until return. Released earlier, it would let another caller reopen the link
    // for a different box between two reads.
    std::lock_guard lock(protocol->Lock());
    const TVKRESULT opened = protocol->Open({ctrl.relay, ctrl.port, ctrl.com, ctrl.host, ctrl.setting});
    // A failed open returns its own status before any key is read, and values gets no entry.
    if (StatusOf(opened) != 0)
        return opened;

    DEVICE_OPTION_RESULT answer;
    answer.oid = box.oid;
    answer.type = RT_SENDBOX;
    std::size_t ok = 0, failed = 0;
    // Reads address port "0" for every key, so one target serves the whole loop; writes build one
    // per item instead.
    const LED_SERIAL_TARGET target = SendBoxTarget(ctrl, kind, L"0");
    for (const std::wstring &key : keys) {
        DEVICE_OPTION_VALUE value;
        value.oid = key;
        if (key == L"GetColorTemp_Xml") {
            value.value = ColorTempModeText();
            ++ok;
        } else if (IsEngineKey(key)) {
            (ReadEngine(key, keys, answer.option) ? ok : failed)++;
        } else if (const ReadKey *read = FindReadKey(key)) {
            ReadParamInto(target, read->code, value, ok, failed);
        }
        if (!value.value.empty())
            answer.option.push_back(value);
    }
    values.push_back(answer);
    return Overall(ok, failed);
}

TVKRESULT CLEDManager::SetSendBoxOption(const BASE_CUBE_RESOURCE &box, const std::list<DEVICE_OPTION_VALUE> &items,
                                        std::list<OpStatTree> &results)
{
    if (box.type != RT_SENDBOX)
        return Result(1);
    SendBoxCtrlInfo ctrl;
    ParseSendBoxCtrlString(box.ctrlstring, ctrl);
    std::int32_t kind = 0;
    CNovaLinkProtocol *protocol = SendBoxProtocol(box, kind);
    if (!protocol)
        return Result(1);
    std::lock_guard lock(protocol->Lock());
    const TVKRESULT opened = protocol->Open({ctrl.relay, ctrl.port, ctrl.com, ctrl.host, ctrl.setting});
    if (StatusOf(opened) != 0)
        return opened;

    // Cleared only once the link is open, so after a wrong type, an unknown model or a failed open
    // the caller's list is unchanged.
    results.clear();
    const bool is660 = kind == 4;
    const int pauseMs = is660 ? 50 : 0;
    bool previous = true;
    std::size_t ok = 0, failed = 0;
    for (const DEVICE_OPTION_VALUE &item : items) {
        bool done = previous;
        const WriteKey *key = FindWriteKey(item.oid);
        // The key must be listed and also allowed for this family: "SaveNovaParamToDevice" is
        // written to the 1600 and 1260 boxes but not to a 660. A key that is turned away keeps the
        // carried outcome in done.
        if (key && (is660 ? key->on660 : key->on1600)) {
            // Built anew for each item because portlink, the ports to write to, belongs to the
            // item.
            const std::list<LED_SERIAL_TARGET> targets{SendBoxTarget(ctrl, kind, item.portlink)};
            const std::uint8_t value = ValueByte(item.value);
            if (key->code == -1) {
                done = WriteColours(targets, value, value, value, pauseMs);
            } else if (key->code == -2) {
                // A known mode name takes precedence; otherwise the item's own three colour fields
                // are written, each reduced to a byte.
                if (const auto mode = ModeNamed(item.value))
                    done = WriteColours(targets, static_cast<std::uint8_t>(mode->red),
                                        static_cast<std::uint8_t>(mode->green), static_cast<std::uint8_t>(mode->blue),
                                        pauseMs);
                else
                    done = WriteColours(targets, ValueByte(item.color_r), ValueByte(item.color_g),
                                        ValueByte(item.color_b), pauseMs);
            } else {
                done = WriteSerialParam(targets, key->code, value);
            }
        }
        OpStatTree record = SerialRecord(item.oid, done, box.oid);
        results.push_back(record);
        (done ? ok : failed)++;
        previous = done;
    }
    return Overall(ok, failed);
}

// ---------------------------------------------------------------- power

bool CLEDManager::PowerSerialWall(const std::wstring &setting, const LED_WALL_CONFIG &config, bool off)
{
    std::list<LED_POWER_TARGET> targets;
    for (const LED_SENDER_CONFIG &port : config.senders)
        for (const LED_SENDER_ID &sender : port.senderIds)
            for (const LED_PORT_SWITCH &ps : sender.portSwitches) {
                // A port without switches yields no target, so a wall with no switches at all ends
                // in an empty list, which PowerSerialTargets reports as success.
                if (ps.switches.empty())
                    continue;
                LED_POWER_TARGET &t = targets.emplace_back();
                t.com = ComNumber(port.com);
                // Sender 0 together with net port 0 marks a target for the engine control (kind 2)
                // instead of a sender card. The 4-in-1 test comes afterwards and overrides either
                // choice.
                t.kind = sender.senderId == 0 && ps.netPort == 0 ? 2 : 0;
                if (IsLedNova4In1Type(port.sender.c_str()))
                    t.kind = 3;
                t.setting = setting;
                t.sender = static_cast<std::uint8_t>(sender.senderId);
                t.netPort = static_cast<std::uint8_t>(ps.netPort);
                t.board = 0;
                for (std::int32_t s : ps.switches) {
                    if (!t.switches.empty())
                        t.switches += L',';
                    t.switches += std::to_wstring(s);
                }
                // Only the low 16 bits of the delay are kept: 70000 would become 4464.
                t.delayMs = static_cast<std::uint16_t>(port.delayTime & 0xFFFF);
                t.sn = static_cast<std::uint16_t>(ps.sn);
            }
    // The value is inverted with respect to power: 1 switches off, 0 switches on.
    return PowerSerialTargets(targets, off ? 1 : 0);
}

bool CLEDManager::PowerSerialTargets(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value)
{
    if (targets.empty())
        return true;
    // The returns sit inside the loop, so the first target whose kind has a power operation picks
    // the class, and that class receives the complete list in one call. Later targets are not
    // dispatched by their own kind.
    for (const LED_POWER_TARGET &t : targets) {
        switch (t.kind) {
        case 0: return CNovaProtocol::GetInstance().PowerControl(targets, value);
        case 1:
        case 2: return CEngineControl::GetInstance().PowerControl(targets, value);
        case 3: return CNova4IN1Protocol::GetInstance().PowerControl(targets, value);
        case 4: return CNova660Protocol::GetInstance().PowerControl(targets, value);
        default: break; // kinds 5 and 6 have no power operation
        }
    }
    // Reached when no target in the list has a kind with a power operation. Lists from
    // PowerSerialWall never get here, as they hold kinds 0, 2 and 3 only.
    return false;
}

} // namespace ledsdk
