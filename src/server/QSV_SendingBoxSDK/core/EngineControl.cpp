// The power-engine link and its readings (EngineControl.h).
#include "EngineControl.h"

#include "NovaProtocols.h"
#include "SdkFrame.h"

#include <pugixml.hpp>

#include <QSV_Wire/XmlProtocolNode.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace ledsdk {

namespace {

constexpr std::uint8_t kVersion = 0x21;
constexpr std::uint8_t kStart = 0x7E;
constexpr std::uint8_t kEnd = 0x0D;
constexpr std::uint8_t kAc = 0x40;
constexpr std::uint8_t kRect = 0x41;
constexpr std::uint8_t kDc = 0x42;
constexpr std::size_t kReplyLimit = 4096;
constexpr int kReplyTimeoutMs = 3000;

char EngineHexDigit(unsigned n) { return static_cast<char>(n < 10 ? 0x30 + n : 0x37 + n); }

// A reply that holds `count` characters from `at`.
bool EngineHas(const Bytes &reply, std::size_t at, std::size_t count) { return at + count <= reply.size(); }

// ---- records ------------------------------------------------------------------------------

struct AcAnalog {
    std::int32_t v[3] = {};
};
struct AcAlarm {
    std::uint8_t b[8] = {};
};
struct EngineAc {
    std::uint8_t analogCount = 0;
    std::vector<AcAnalog> analog;
    std::uint8_t alarmCount = 0;
    std::vector<AcAlarm> alarms;
    std::int32_t upper = 0, lower = 0;
};
struct RectModule {
    std::int32_t v[3] = {};
};
struct RectState {
    std::uint8_t b[5] = {};
};
struct RectAlarm {
    std::uint8_t b[9] = {};
};
struct EngineRect {
    std::uint8_t byteCount = 0;
    std::vector<std::uint8_t> bytes;
    std::int32_t output = 0;
    std::uint8_t moduleCount = 1;
    std::vector<RectModule> modules;
    std::uint8_t stateCount = 0;
    std::vector<RectState> states;
    std::uint8_t alarmCount = 0;
    std::vector<RectAlarm> alarms;
};
struct EngineDc {
    std::uint8_t analogCount = 0;
    std::int32_t volBC = 0, currentA = 0, currentB = 0, currentC = 0;
    std::uint8_t roads = 0, screens = 0;
    std::vector<std::int32_t> analogValues;
    std::uint8_t alarmCount = 0;
    std::uint8_t alarm[5] = {};
    std::vector<std::uint8_t> alarmBytes;
    std::int32_t upper = 0, lower = 0;
    std::uint8_t paramCount = 0;
    std::vector<std::int32_t> params;
};

// ---- XML: a named value is found or appended, then gets a text node ----------------------

pugi::xml_node EngineChild(pugi::xml_node parent, const char *name)
{
    pugi::xml_node c = parent.child(name);
    return c ? c : parent.append_child(name);
}
void EngineValue(pugi::xml_node parent, const char *name, long long v)
{
    EngineChild(parent, name).append_child(pugi::node_pcdata).set_value(std::to_string(v).c_str());
}
template <class T> void EngineNumberList(pugi::xml_node parent, const char *name, const std::vector<T> &values)
{
    pugi::xml_node list = EngineChild(parent, name);
    for (T v : values)
        list.append_child("item").append_child(pugi::node_pcdata).set_value(std::to_string(static_cast<long long>(v)).c_str());
}

void WriteAcXml(pugi::xml_node data, const EngineAc &r)
{
    pugi::xml_node analog = EngineChild(data, "Analog");
    EngineValue(analog, "roads", r.analogCount);
    pugi::xml_node list = EngineChild(analog, "value");
    for (const AcAnalog &a : r.analog) {
        pugi::xml_node item = list.append_child("item");
        EngineValue(item, "volAB", a.v[0]);
        EngineValue(item, "volBC", a.v[1]);
        EngineValue(item, "volCA", a.v[2]);
        EngineValue(item, "fre", 0);
    }
    for (const char *n : {"currentA", "currentB", "currentC"})
        EngineValue(analog, n, 0);
    pugi::xml_node params = EngineChild(data, "params");
    EngineValue(params, "currUpper", r.upper);
    EngineValue(params, "currLower", r.lower);
    pugi::xml_node warns = EngineChild(data, "warns");
    EngineValue(warns, "screens", r.alarmCount);
    list = EngineChild(warns, "value");
    static const char *names[8] = {"volAB", "volBC", "volCA", "fre", "roads", "userNo", "item", "item"};
    for (const AcAlarm &a : r.alarms) {
        pugi::xml_node item = list.append_child("item");
        for (int i = 0; i < 8; ++i)
            EngineValue(item, names[i], a.b[i]);
    }
    for (const char *n : {"currentA", "currentB", "currentC"})
        EngineValue(warns, n, 0);
}

void WriteRectXml(pugi::xml_node data, const EngineRect &r)
{
    pugi::xml_node bytes = EngineChild(data, "item");
    EngineValue(bytes, "roads", r.byteCount);
    EngineNumberList(bytes, "value", r.bytes);
    pugi::xml_node analog = EngineChild(data, "Analog");
    EngineValue(analog, "volBC", r.output);
    EngineValue(analog, "roads", r.moduleCount);
    pugi::xml_node list = EngineChild(analog, "value");
    for (const RectModule &m : r.modules) {
        pugi::xml_node item = list.append_child("item");
        EngineValue(item, "currentA", m.v[0]);
        EngineValue(item, "currentB", m.v[1]);
        EngineValue(item, "volAB", m.v[2]);
    }
    pugi::xml_node params = EngineChild(data, "params");
    EngineValue(params, "roads", r.stateCount);
    list = EngineChild(params, "value");
    static const char *stateNames[5] = {"poweron", "currUpper", "value", "currentA", "currentB"};
    for (const RectState &s : r.states) {
        pugi::xml_node item = list.append_child("item");
        for (int i = 0; i < 5; ++i)
            EngineValue(item, stateNames[i], s.b[i]);
    }
    pugi::xml_node warns = EngineChild(data, "warns");
    EngineValue(warns, "roads", r.alarmCount);
    list = EngineChild(warns, "value");
    static const std::pair<const char *, int> alarmNames[9] = {{"item", 6},     {"roads", 1},    {"scan", 5},
                                                               {"volAB", 3},    {"volBC", 0},    {"volCA", 2},
                                                               {"currentA", 7}, {"currentB", 4}, {"currentC", 8}};
    for (const RectAlarm &a : r.alarms) {
        pugi::xml_node item = list.append_child("item");
        for (const auto &[name, index] : alarmNames)
            EngineValue(item, name, a.b[index]);
    }
}

void WriteDcXml(pugi::xml_node data, const EngineDc &r)
{
    pugi::xml_node analog = EngineChild(data, "Analog");
    EngineValue(analog, "roads", r.analogCount);
    pugi::xml_node item = EngineChild(analog, "value").append_child("item");
    EngineValue(item, "volBC", r.volBC);
    EngineValue(item, "currentA", r.currentA);
    EngineValue(item, "roads", r.roads);
    EngineValue(item, "currentB", r.currentB);
    EngineValue(item, "currentC", r.currentC);
    EngineValue(item, "screens", r.screens);
    EngineNumberList(item, "value", r.analogValues);
    pugi::xml_node warns = EngineChild(data, "warns");
    EngineValue(warns, "roads", r.alarmCount);
    item = EngineChild(warns, "value").append_child("item");
    EngineValue(item, "volBC", r.alarm[0]);
    EngineValue(item, "currentA", r.alarm[2]);
    EngineValue(item, "currentB", r.alarm[3]);
    EngineValue(item, "roads", r.alarm[1]);
    EngineNumberList(item, "value", r.alarmBytes);
    pugi::xml_node params = EngineChild(data, "params");
    EngineValue(params, "currUpper", r.upper);
    EngineValue(params, "currLower", r.lower);
    EngineValue(params, "roads", r.paramCount);
    EngineNumberList(params, "value", r.params);
}

// The reading's document: "VResource" version 1, "data" written by `write`.
template <class W> std::wstring EngineDocument(W write)
{
    wire::xmlprotocol_node root;
    root.create_root(L"VResource");
    write(root.find_or_append(L"data"));
    std::wstring text;
    root.save_to_string(text);
    return text;
}

void AppendEngineAnswer(std::list<DEVICE_OPTION_VALUE> &result, const wchar_t *key, std::wstring document)
{
    DEVICE_OPTION_VALUE v;
    v.oid = key;
    v.value = std::move(document);
    result.push_back(std::move(v));
}

} // namespace

// ---------------------------------------------------------------- frame and decoding

std::uint16_t EngineFrameChecksum(const std::string &chars)
{
    std::uint32_t sum = 0;
    for (unsigned char c : chars)
        sum += c;
    return static_cast<std::uint16_t>(0x10000u - (sum & 0xFFFFu));
}

Bytes BuildEngineFrame(const Bytes &header)
{
    std::string chars;
    for (std::uint8_t b : header) {
        chars += EngineHexDigit(b >> 4);
        chars += EngineHexDigit(b & 0x0F);
    }
    const std::uint16_t sum = EngineFrameChecksum(chars);
    for (int shift = 12; shift >= 0; shift -= 4)
        chars += EngineHexDigit((sum >> shift) & 0x0F);
    Bytes frame(chars.size() + 2);
    frame.front() = kStart;
    std::copy(chars.begin(), chars.end(), frame.begin() + 1);
    frame.back() = kEnd;
    return frame;
}

std::uint8_t EngineHexByte(const Bytes &reply, std::size_t at)
{
    auto nibble = [](std::uint8_t c) -> unsigned {
        if (c <= 0x30)
            return 0;
        if (c < 0x41)
            return c - 0x30u;
        return c - 0x37u;
    };
    if (!EngineHas(reply, at, 2))
        return 0;
    return static_cast<std::uint8_t>((nibble(reply[at]) << 4) + nibble(reply[at + 1]));
}

std::int32_t EngineFloat(const Bytes &reply, std::size_t at)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t>(EngineHexByte(reply, at + 2 * i)) << (8 * i);
    const std::uint32_t exponent = (word >> 23) & 0xFF;
    if (exponent == 0xFF)
        return 0;
    float f = 0;
    static_assert(sizeof f == sizeof word);
    std::memcpy(&f, &word, sizeof f);
    const double v = std::trunc(static_cast<double>(f));
    if (v >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// ---------------------------------------------------------------- link

CEngineControl &CEngineControl::GetInstance()
{
    static CEngineControl instance;
    return instance;
}

CEngineControl::CEngineControl() : setting_(SdkFrame::Get().Settings().defaultBaudrate) {}

void CEngineControl::ReplaceEngineSetting(const std::string &setting)
{
    std::lock_guard lock(mu_);
    setting_ = setting;
}

Bytes CEngineControl::ReceiveReply(std::uint16_t port)
{
    Bytes reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (;;) {
        const int waitMs = reply.empty() ? 1000 : 50;
        if (!serial_.ReceiveSome(port, reply, waitMs))
            return reply; // silence (or a 50 ms gap) ends the reply
        // A device that never stops: the command failed.
        if (reply.size() >= kReplyLimit || std::chrono::steady_clock::now() >= deadline)
            return {};
    }
}

Bytes CEngineControl::Command(std::uint8_t deviceType, std::uint8_t command, const Bytes &info)
{
    Bytes header{kVersion, static_cast<std::uint8_t>(address_), deviceType, command};
    if (info.empty()) {
        header.push_back(0x00);
        header.push_back(0x00);
    } else if (info.size() == 1) {
        header.push_back(0xE0);
        header.push_back(0x02);
    } else {
        header.push_back(0xC0);
        header.push_back(0x04);
    }
    header.insert(header.end(), info.begin(), info.end());
    // What is left of an earlier answer must not start this one.
    Bytes stale;
    for (int i = 0; i < 64 && serial_.ReceiveSome(com_, stale, 1); ++i)
        stale.clear();
    serial_.Send(com_, BuildEngineFrame(header), setting_);
    Bytes reply = ReceiveReply(com_);
    if (reply.empty() || !EngineHas(reply, 5, 4) || EngineHexByte(reply, 5) != deviceType ||
        EngineHexByte(reply, 7) != 0)
        return {};
    return reply;
}

bool CEngineControl::PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value)
{
    std::lock_guard lock(mu_);
    bool allSent = true;
    for (const LED_POWER_TARGET &t : targets) {
        const Bytes header{kVersion, static_cast<std::uint8_t>(t.sn), kRect, 0x45, 0xC0, 0x04,
                           static_cast<std::uint8_t>(value == 0 ? 0xE5 : 0xE6), 0x00};
        const Bytes frame = BuildEngineFrame(header);
        if (StatusOf(serial_.Send(t.com, frame, setting_)) != 0)
            allSent = false;
        // Through the relay every command goes out twice.
        if (!CLEDSDKSerialClient::IsDirectPort(t.com) && StatusOf(serial_.Send(t.com, frame, setting_)) != 0)
            allSent = false;
        NovaPause(t.delayMs);
        ReceiveReply(t.com);
    }
    return allSent;
}

// ---------------------------------------------------------------- readings

bool CEngineControl::GetACParam(std::uint8_t com, std::int32_t address, std::list<DEVICE_OPTION_VALUE> &result)
{
    std::lock_guard lock(mu_);
    com_ = com;
    address_ = address;
    EngineAc r;
    bool any = false;
    // Analog values: the count as received; one or two entries.
    if (Bytes reply = Command(kAc, 0x41, {0x00}); !reply.empty()) {
        r.analogCount = EngineHexByte(reply, 15);
        const int entries = r.analogCount == 1 || r.analogCount == 2 ? r.analogCount : 2;
        if (EngineHas(reply, 17 + 34 * static_cast<std::size_t>(entries - 1), 24)) {
            for (int k = 0; k < entries; ++k) {
                const std::size_t s = 17 + 34 * static_cast<std::size_t>(k);
                r.analog.push_back({{EngineFloat(reply, s), EngineFloat(reply, s + 8), EngineFloat(reply, s + 16)}});
            }
            any = true;
        } else {
            r.analogCount = 0;
        }
    }
    NovaPause(1);
    if (Bytes reply = Command(kAc, 0x46, {}); EngineHas(reply, 21, 8)) {
        r.upper = EngineFloat(reply, 13);
        r.lower = EngineFloat(reply, 21);
        any = true;
    }
    NovaPause(1);
    if (Bytes reply = Command(kAc, 0x44, {0x00}); !reply.empty()) {
        std::uint8_t count = EngineHexByte(reply, 15);
        if (count == 0 || count > 2)
            count = 2;
        if (EngineHas(reply, 17 + 26 * static_cast<std::size_t>(count - 1), 20)) {
            r.alarmCount = count;
            static const int offsets[8] = {0, 2, 4, 6, 8, 10, 16, 18};
            for (int k = 0; k < count; ++k) {
                AcAlarm a;
                for (int i = 0; i < 8; ++i)
                    a.b[i] = EngineHexByte(reply, 17 + 26 * static_cast<std::size_t>(k) + offsets[i]);
                r.alarms.push_back(a);
            }
            any = true;
        }
    }
    AppendEngineAnswer(result, L"GetACParam", EngineDocument([&](pugi::xml_node data) { WriteAcXml(data, r); }));
    return any;
}

bool CEngineControl::GetRECTIParam(std::uint8_t com, std::int32_t address, std::int32_t /*moduleCount*/,
                                   std::list<DEVICE_OPTION_VALUE> &result)
{
    std::lock_guard lock(mu_);
    com_ = com;
    address_ = address;
    EngineRect r;
    bool any = false;
    auto limited = [](std::uint8_t n) -> std::uint8_t { return n == 0 || n > 12 ? 5 : n; };
    if (Bytes reply = Command(kRect, 0xE1, {}); EngineHas(reply, 13, 2)) {
        const std::uint8_t count = EngineHexByte(reply, 13);
        if (EngineHas(reply, 15, 2 * static_cast<std::size_t>(count))) {
            r.byteCount = count;
            for (std::size_t k = 0; k < count; ++k)
                r.bytes.push_back(EngineHexByte(reply, 15 + 2 * k));
            any = true;
        }
    }
    NovaPause(1);
    if (Bytes reply = Command(kRect, 0x41, {}); EngineHas(reply, 23, 2)) {
        const std::uint8_t count = limited(EngineHexByte(reply, 23));
        if (EngineHas(reply, 25 + 66 * static_cast<std::size_t>(count - 1), 26)) {
            r.output = EngineFloat(reply, 15);
            r.moduleCount = count;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t s = 25 + 66 * k;
                r.modules.push_back({{EngineFloat(reply, s), EngineFloat(reply, s + 10), EngineFloat(reply, s + 18)}});
            }
            any = true;
        }
    }
    NovaPause(1);
    if (Bytes reply = Command(kRect, 0x44, {}); EngineHas(reply, 15, 2)) {
        const std::uint8_t count = EngineHexByte(reply, 15);
        if (EngineHas(reply, 17 + 18 * static_cast<std::size_t>(count), 0)) {
            r.alarmCount = count;
            for (std::size_t k = 0; k < count; ++k) {
                RectAlarm a;
                for (std::size_t i = 0; i < 9; ++i)
                    a.b[i] = EngineHexByte(reply, 17 + 18 * k + 2 * i);
                r.alarms.push_back(a);
            }
            any = true;
        }
    }
    NovaPause(1);
    if (Bytes reply = Command(kRect, 0x43, {}); EngineHas(reply, 15, 2)) {
        const std::uint8_t count = limited(EngineHexByte(reply, 15));
        if (EngineHas(reply, 17 + 12 * static_cast<std::size_t>(count - 1), 12)) {
            r.stateCount = count;
            static const int offsets[5] = {0, 2, 4, 8, 10};
            for (std::size_t k = 0; k < count; ++k) {
                RectState st;
                for (int i = 0; i < 5; ++i)
                    st.b[i] = EngineHexByte(reply, 17 + 12 * k + offsets[i]);
                r.states.push_back(st);
            }
            any = true;
        }
    }
    AppendEngineAnswer(result, L"GetRECTIParam", EngineDocument([&](pugi::xml_node data) { WriteRectXml(data, r); }));
    return any;
}

bool CEngineControl::GetDCParam(std::uint8_t com, std::int32_t address, std::list<DEVICE_OPTION_VALUE> &result)
{
    std::lock_guard lock(mu_);
    com_ = com;
    address_ = address;
    EngineDc r;
    bool any = false;
    if (Bytes reply = Command(kDc, 0x41, {}); EngineHas(reply, 55, 160)) {
        r.analogCount = EngineHexByte(reply, 15);
        r.volBC = EngineFloat(reply, 17);
        r.currentA = EngineFloat(reply, 25);
        r.screens = EngineHexByte(reply, 33);
        r.currentB = EngineFloat(reply, 35);
        r.currentC = EngineFloat(reply, 43);
        r.roads = EngineHexByte(reply, 51);
        for (std::size_t k = 0; k < 20; ++k)
            r.analogValues.push_back(EngineFloat(reply, 55 + 8 * k));
        any = true;
    }
    NovaPause(1);
    if (Bytes reply = Command(kDc, 0x44, {}); EngineHas(reply, 27, 78)) {
        r.alarmCount = 1;
        for (std::size_t i = 0; i < 5; ++i)
            r.alarm[i] = EngineHexByte(reply, 17 + 2 * i);
        for (std::size_t k = 0; k < 39; ++k)
            r.alarmBytes.push_back(EngineHexByte(reply, 27 + 2 * k));
        any = true;
    }
    NovaPause(1);
    if (Bytes reply = Command(kDc, 0x46, {}); EngineHas(reply, 31, 176)) {
        r.upper = EngineFloat(reply, 13);
        r.lower = EngineFloat(reply, 21);
        r.paramCount = EngineHexByte(reply, 29);
        for (std::size_t k = 0; k < 22; ++k)
            r.params.push_back(EngineFloat(reply, 31 + 8 * k));
        any = true;
    }
    AppendEngineAnswer(result, L"GetDCParam", EngineDocument([&](pugi::xml_node data) { WriteDcXml(data, r); }));
    return any;
}

} // namespace ledsdk
