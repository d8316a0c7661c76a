// The ZAD Y6 manager: packets, discovery, option reading and option setting
// (see ZadY6Manager.h).
#include "ZadY6Manager.h"

#include "LedXml.h"
#include "SdkEnv.h"
#include "SdkFrame.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Interfaces.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cwchar>
#include <thread>

namespace ledsdk {

// ---------------------------------------------------------------- packets

namespace {

// Command byte, 0, total length, three zero bytes, then the rest.
ZadBytes Y6Packet(std::uint8_t command, std::size_t length, std::initializer_list<std::uint8_t> from6)
{
    ZadBytes p(length, 0);
    p[0] = command;
    p[2] = static_cast<std::uint8_t>(length);
    std::size_t i = 6;
    for (std::uint8_t b : from6)
        p[i++] = b;
    return p;
}

void PutU32Le(ZadBytes &p, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

ZadBytes BuildDiscoveryPacket() { return {0xEB, 0x00, 0x00, 0x09, 0x01, 0x55, 0xEE, 0xCC, 0x00}; }

ZadBytes BuildGetBrightPacket()
{
    ZadBytes p = Y6Packet(0x01, 17, {0xFF, 0xFF, 0xFF});
    p[14] = 0x01;
    p[16] = 0x16;
    return p;
}

ZadBytes BuildSetBrightPacket(float brightness)
{
    ZadBytes p = Y6Packet(0x21, 20, {0xFF, 0xFF, 0xFF});
    PutU32Le(p, 16, std::bit_cast<std::uint32_t>(brightness));
    return p;
}

ZadBytes BuildSetTempPacket(std::uint16_t temperature)
{
    ZadBytes p = Y6Packet(0x22, 18, {0x00, 0x00, 0xFF});
    p[16] = static_cast<std::uint8_t>(temperature);
    p[17] = static_cast<std::uint8_t>(temperature >> 8);
    return p;
}

ZadBytes BuildTestModePacket(std::uint8_t mode)
{
    ZadBytes p = Y6Packet(0x32, 23, {0xFF, 0xFF, 0xFF});
    p[16] = mode;
    return p;
}

ZadBytes BuildSaveParamPacket()
{
    ZadBytes p = Y6Packet(0x10, 17, {0xFF, 0xFF, 0xFF});
    p[16] = 0x01;
    return p;
}

ZadBytes BuildNetEnablePacket(bool enable)
{
    ZadBytes p = Y6Packet(0x8D, 24, {0xFF, 0xFF});
    p[16] = enable ? 0x00 : 0xFF;
    return p;
}

// ---------------------------------------------------------------- the manager

namespace {

std::string Narrow(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// The first answer of a brightness query, when it holds one: 0xF1 first and
// long enough for the colour temperature at bytes 39 and 40.
bool ReadBrightAnswer(const ZadUdpRequest &request, float &brightness, std::uint16_t &temperature)
{
    if (request.answers.empty())
        return false;
    const ZadBytes &a = request.answers.front().bytes;
    if (a.size() < 41 || a[0] != 0xF1)
        return false;
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<std::uint32_t>(a[23 + i]) << (8 * i);
    brightness = std::bit_cast<float>(raw);
    temperature = static_cast<std::uint16_t>(a[39] | (a[40] << 8));
    return true;
}

// "%d" of the value; false when it does not start with a number.
bool ScanInt(const std::wstring &text, int &out) { return std::swscanf(text.c_str(), L"%d", &out) == 1; }

// "<address>-<number>": false without "-".
bool SplitAddressNumber(const std::wstring &value, std::wstring &address, int &number)
{
    const auto dash = value.find(L'-');
    if (dash == std::wstring::npos)
        return false;
    address = value.substr(0, dash);
    number = static_cast<int>(std::wcstol(value.c_str() + dash + 1, nullptr, 10));
    return true;
}

// The master/slave switch-over delay: "Zad_MS_DelayTime" of "COBCONFIG.ini",
// else the default.
int ReadZadDelayMs()
{
    const std::string text =
        plexa::os::IniReadString(HostProgramFolder() / "COBCONFIG.ini", "COBCFG", "Zad_MS_DelayTime");
    int ms = 0;
    if (!text.empty() && std::sscanf(text.c_str(), "%d", &ms) == 1 && ms >= 0)
        return ms;
    return Waits().masterSlaveMs.load();
}

bool EqualsNoCase(const std::wstring &a, const wchar_t *b) { return TextEqualsNoCase(a, std::wstring(b)); }

} // namespace

CLEDY6UDPManager &CLEDY6UDPManager::GetInstance()
{
    static CLEDY6UDPManager manager;
    return manager;
}

ZadUdpClientPtr CLEDY6UDPManager::MainClient()
{
    std::lock_guard lock(mu_);
    if (!main_)
        main_ = MakeZadUdpClient(SdkFrame::Get().Runtime());
    return main_;
}

ZadUdpClientPtr CLEDY6UDPManager::AdapterClient(const std::string &localIp)
{
    std::lock_guard lock(mu_);
    auto &client = adapters_[localIp];
    if (!client)
        client = MakeZadUdpClient(SdkFrame::Get().Runtime());
    return client;
}

void CLEDY6UDPManager::ReleaseSockets()
{
    ZadUdpClientPtr main;
    std::map<std::string, ZadUdpClientPtr> adapters;
    {
        std::lock_guard lock(mu_);
        main.swap(main_);
        adapters.swap(adapters_);
    }
    // Released here, outside the lock: the last owner closes and releases.
}

void CLEDY6UDPManager::ResetForTests()
{
    ReleaseSockets();
    std::lock_guard lock(mu_);
    boxes_.clear();
    modes_.clear();
}

std::vector<std::wstring> CLEDY6UDPManager::DiscoveredBoxes() const
{
    std::lock_guard lock(mu_);
    return boxes_;
}

std::list<LED_MODE_VALUE> CLEDY6UDPManager::Modes() const
{
    std::lock_guard lock(mu_);
    return modes_;
}

namespace {
void FillRequest(ZadUdpRequest &request, const std::wstring &name)
{
    request.name = name;
    if (name == L"GetBrightValue")
        request.payload = BuildGetBrightPacket();
    else if (name == L"GetZadIpList")
        request.payload = BuildDiscoveryPacket();
    else
        request.payload.clear();
    request.payloadLength = static_cast<std::uint32_t>(request.payload.size());
    request.answers.clear();
}
} // namespace

VResult CLEDY6UDPManager::RequestBox(ZadUdpRequest &request, const std::wstring &box, bool broadcast,
                                     const std::wstring &name)
{
    FillRequest(request, name);
    return MainClient()->SendRequest(request, "", Narrow(box), kZadUdpPort, broadcast);
}

VResult CLEDY6UDPManager::RequestOnAllAdapters(ZadUdpRequest &request, const std::wstring &remote, bool broadcast,
                                               const std::wstring &name)
{
    std::vector<plexa::os::InterfaceAddress> interfaces;
    plexa::os::ListInterfaceAddresses(interfaces);
    VResult result = VAsyncError(VASYNC_NOT_CONNECTED);
    const std::string target = Narrow(remote);
    for (const auto &itf : interfaces) {
        if (!itf.up || itf.loopback || itf.address == 0)
            continue;
        const std::string local = plexa::os::FormatIPv4(itf.address);
        // A limited broadcast leaves by the default route whatever address
        // the socket is bound to; the network's own broadcast address takes
        // it out of this network's interface.
        const std::string to = target == "255.255.255.255" ? plexa::os::FormatIPv4(itf.address | ~itf.netmask) : target;
        FillRequest(request, name);
        result = AdapterClient(local)->SendRequest(request, local, to, kZadUdpPort, broadcast);
        if (!request.answers.empty())
            break;
    }
    return result;
}

std::wstring CLEDY6UDPManager::CollectBoxAddresses(const ZadUdpRequest &request)
{
    std::vector<std::wstring> found;
    for (const auto &a : request.answers) {
        // A short answer names no box.
        if (a.bytes.size() < 13 || a.bytes[0] != 0xEA)
            continue;
        found.push_back(std::to_wstring(a.bytes[9]) + L"." + std::to_wstring(a.bytes[10]) + L"." +
                        std::to_wstring(a.bytes[11]) + L"." + std::to_wstring(a.bytes[12]));
    }
    std::lock_guard lock(mu_);
    boxes_.insert(boxes_.end(), found.begin(), found.end());
    std::wstring text;
    for (const auto &b : boxes_)
        text += (text.empty() ? L"" : L"-") + b;
    return text;
}

TVKRESULT CLEDY6UDPManager::GetZadOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE *cube,
                                         std::list<DEVICE_OPTION_VALUE> &values, std::list<OpStatTree> &results)
{
    if (keys.empty()) {
        results.push_back(CubeRecord(cube, 0));
        return Result(0);
    }
    std::wstring lastKey, lastValue;
    bool discoveryFailed = false;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const std::wstring &key = *it;
        if (key == L"LED_GetSendCardCount") {
            {
                std::lock_guard lock(mu_);
                boxes_.clear();
            }
            ZadUdpRequest request;
            RequestOnAllAdapters(request, L"255.255.255.255", true, L"GetZadIpList");
            if (request.answers.empty()) {
                lastValue = L"NET-0";
                ZadLog("ZAD Discovery count =0");
                discoveryFailed = true;
            } else {
                ZadLog("ZAD Discovery success");
                const std::wstring text = CollectBoxAddresses(request);
                lastValue = L"NET-" + std::to_wstring(request.answers.size()) + L"-" + text;
                discoveryFailed = false;
            }
            lastKey = key;
        } else if (key == L"LED_GetColorTempInfo") {
            const std::wstring text = LoadXmlFileText(ColorTempModeReadPath().wstring());
            std::list<LED_MODE_VALUE> modes;
            ParseModeValueList(text, modes);
            {
                std::lock_guard lock(mu_);
                modes_ = std::move(modes);
            }
            lastKey = key;
            lastValue = text;
        } else if (key == L"LED_GetRealTimeBright") {
            if (std::next(it) == keys.end())
                break;
            const std::wstring &box = *++it;
            if (box.empty())
                continue;
            ZadUdpRequest request;
            RequestBox(request, box, false, L"GetBrightValue");
            float brightness = 0;
            std::uint16_t temperature = 0;
            if (!ReadBrightAnswer(request, brightness, temperature)) {
                results.push_back(CubeRecord(cube, 53));
                return Result(53);
            }
            lastKey = key;
            lastValue = std::to_wstring(static_cast<int>(static_cast<double>(brightness) * 100)) + L"-" +
                        std::to_wstring(temperature);
        }
        // The counts and the input signal have nothing to read on these boxes.
    }
    DEVICE_OPTION_VALUE value;
    value.oid = lastKey;
    value.value = lastValue;
    values.push_back(value);
    OpStatTree record = CubeRecord(cube, discoveryFailed ? 41 : 0);
    OpStatTree child;
    child.action = lastKey;
    child.status = Result(0);
    record.subroutine.push_back(child);
    results.push_back(record);
    return record.status;
}

// ---------------------------------------------------------------- option setting

std::list<LED_SENDER_MODE> CLEDY6UDPManager::StoredSenders() const
{
    std::list<LED_SENDER_MODE> senders;
    ParseSenderModeList(SdkFrame::Get().HostData(kZadSenderListCategory, kZadSenderListKey), senders);
    return senders;
}

bool CLEDY6UDPManager::SendToBox(const std::wstring &box, const std::wstring &name, const ZadBytes &packet)
{
    ZadUdpRequest request;
    request.name = name;
    request.payload = packet;
    request.payloadLength = static_cast<std::uint32_t>(packet.size());
    return VSucceeded(MainClient()->SendRequest(request, "", Narrow(box), kZadUdpPort, false));
}

TVKRESULT CLEDY6UDPManager::SetZadOption(const std::wstring &wallId, const std::list<DEVICE_OPTION_VALUE> &options,
                                         const BASE_CUBE_RESOURCE *cube, std::list<OpStatTree> &results)
{
    results.clear();
    auto finish = [&](std::uint32_t code) {
        results.push_back(CubeRecord(cube, code));
        return Result(code);
    };
    if (options.empty())
        return finish(39);

    bool anyDone = false;
    // Sends each packet to each box; an option counts as done when at least
    // one request was handed to the socket (a failed send is not done).
    auto sendAll = [&](const std::vector<std::wstring> &boxes,
                       std::initializer_list<std::pair<const wchar_t *, ZadBytes>> requests) {
        for (const auto &box : boxes)
            for (const auto &[name, packet] : requests)
                if (SendToBox(box, name, packet))
                    anyDone = true;
    };
    // The wall's senders of one role (1 master, 2 slave), in stored order.
    auto wallRole = [&](const std::list<LED_SENDER_MODE> &senders, int role) {
        std::vector<std::wstring> boxes;
        for (const auto &s : senders)
            if (s.WallID == wallId && s.nMSMode == role)
                boxes.push_back(s.senderIP);
        return boxes;
    };

    for (const auto &option : options) {
        const std::wstring &key = option.oid;
        const std::wstring &value = option.value;
        if (key == L"LEDUsbBrightness") {
            int percent = 0;
            ScanInt(value, percent);
            std::vector<std::wstring> boxes = DiscoveredBoxes();
            if (boxes.empty()) {
                const auto senders = StoredSenders();
                if (senders.empty())
                    return finish(49);
                for (const auto &s : senders)
                    if (s.WallID == wallId && (s.nMSMode == 1 || s.nMSMode == 2))
                        boxes.push_back(s.senderIP);
                if (boxes.empty())
                    return finish(52);
            }
            sendAll(boxes, {{L"SetBright", BuildSetBrightPacket(percent / 100.0f)}});
        } else if (key == L"LED_Save_All_Param") {
            const auto boxes = DiscoveredBoxes();
            if (boxes.empty())
                return finish(52);
            sendAll(boxes, {{L"SaveParam", BuildSaveParamPacket()}});
        } else if (key == L"LED_SetBrightColorTempSingle" || key == L"LED_SetColorTemperatureSingle" ||
                   key == L"LED_SetTestingMode") {
            std::wstring box;
            int number = 0;
            if (!SplitAddressNumber(value, box, number))
                continue;
            if (key == L"LED_SetBrightColorTempSingle")
                sendAll({box}, {{L"SetBright", BuildSetBrightPacket(number / 100.0f)}});
            else if (key == L"LED_SetColorTemperatureSingle")
                sendAll({box}, {{L"SetTemp", BuildSetTempPacket(static_cast<std::uint16_t>(number))}});
            else
                sendAll({box}, {{L"SetTemp", BuildTestModePacket(static_cast<std::uint8_t>(number))}});
        } else if (key == L"LED_SetColorTemperatureAll") {
            int temperature = -1;
            ScanInt(value, temperature);
            const auto boxes = DiscoveredBoxes();
            if (boxes.empty())
                return finish(52);
            sendAll(boxes, {{L"SetTemp", BuildSetTempPacket(static_cast<std::uint16_t>(temperature))}});
        } else if (key == L"LED_SetTestingModeAll") {
            const int mode = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
            sendAll(DiscoveredBoxes(), {{L"SetTemp", BuildTestModePacket(static_cast<std::uint8_t>(mode))}});
        } else if (key.rfind(L"Zad_", 0) == 0 && key.size() > 6 && (key[4] == L'M' || key[4] == L'S') &&
                   key[5] == L'_' && (key.substr(6) == L"Bright_Set" || key.substr(6) == L"Temp_Set" ||
                                      key.substr(6) == L"Testing_Set")) {
            const auto senders = StoredSenders();
            if (senders.empty())
                return finish(49);
            const auto boxes = wallRole(senders, key[4] == L'M' ? 1 : 2);
            int number = 0;
            // A value that is no number sends nothing rather than a made-up level.
            if (!ScanInt(value, number))
                continue;
            if (boxes.empty()) {
                anyDone = true; // a wall without boxes of that role has nothing to do
                continue;
            }
            const std::wstring what = key.substr(6);
            if (what == L"Bright_Set")
                sendAll(boxes, {{L"SetBright", BuildSetBrightPacket(number / 100.0f)}, {L"SaveParam", BuildSaveParamPacket()}});
            else if (what == L"Temp_Set")
                sendAll(boxes, {{L"SetTemp", BuildSetTempPacket(static_cast<std::uint16_t>(number))},
                                {L"SaveParam", BuildSaveParamPacket()}});
            else
                sendAll(boxes, {{L"SetTemp", BuildTestModePacket(static_cast<std::uint8_t>(number))}});
        } else if (key == L"ZAD_MSMode_Set") {
            const auto senders = StoredSenders();
            if (senders.empty())
                return finish(49);
            const bool mMode = EqualsNoCase(value, L"Zad_M_Mode"), sMode = EqualsNoCase(value, L"Zad_S_Mode");
            if (mMode || sMode) {
                std::vector<LED_SENDER_MODE> ordered(senders.begin(), senders.end());
                std::stable_sort(ordered.begin(), ordered.end(),
                                 [](const LED_SENDER_MODE &a, const LED_SENDER_MODE &b) { return a.senderIP < b.senderIP; });
                for (const auto &s : ordered) {
                    if (s.nMSMode != 1 && s.nMSMode != 2)
                        continue;
                    const bool enable = (s.nMSMode == 1) == mMode;
                    sendAll({s.senderIP}, {{L"SetNetEnable", BuildNetEnablePacket(enable)}});
                }
            } else if (EqualsNoCase(value, L"Zad_A_Mode")) {
                const auto masters = wallRole(senders, 1);
                const auto slaves = wallRole(senders, 2);
                if (!masters.empty()) {
                    sendAll(masters, {{L"SetNetEnable", BuildNetEnablePacket(true)}});
                    sendAll(slaves, {{L"SetNetEnable", BuildNetEnablePacket(false)}});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(ReadZadDelayMs()));
                sendAll(slaves, {{L"SetNetEnable", BuildNetEnablePacket(true)}});
            }
        } else if (key == L"LED_SetCustomData") {
            std::lock_guard lock(mu_);
            if (SaveCustomMode(modes_, value))
                anyDone = true;
        }
        // "LED_SetInputTypeSingleSC", "LED_SetInputType", "LED_SetOutputEnable"
        // and keys outside the table do nothing on these boxes.
    }
    return finish(anyDone ? 0 : 39);
}

} // namespace ledsdk
