// Online systems of a processor's answer: see PS_OnlineSystems.h.
#include "PS_OnlineSystems.h"

#include "PS_Fields.h"
#include "PS_ProcessorSDKInstance.h"

#include <set>

namespace psdk {

bool FieldReader::Consume(const std::wstring &key, std::wstring &value)
{
    for (std::size_t i = at_; i < fields_.size(); ++i)
        if (fields_[i].name == key) {
            value = fields_[i].value;
            at_ = i + 1;
            return true;
        }
    at_ = fields_.size();
    return false;
}

std::int64_t FieldReader::Number(const std::wstring &key)
{
    std::wstring value;
    return Consume(key, value) ? ReadNumberText(value) : 0;
}

std::wstring ReplaceLastDottedPart(const std::wstring &text, std::int64_t number)
{
    const auto dot = text.rfind(L'.');
    if (dot == std::wstring::npos)
        return text;
    return text.substr(0, dot + 1) + std::to_wstring(static_cast<std::uint64_t>(number) & 0xFFu);
}

std::wstring MakeBoardAddress(const std::wstring &deviceId, const std::wstring &slot)
{
    return L"192.168." + deviceId + L"." + slot;
}

namespace {

using Records = std::list<PRO_ONLINESYS>;

std::uint32_t U32(std::int64_t v) { return static_cast<std::uint32_t>(v); }

// Cube k of a wall with `columns` columns; a wall without a column count
// puts every cube in column 0 of row k.
void Place(PRO_DISPLAY_CHANNEL &out, std::uint32_t k, std::uint32_t columns)
{
    out.row = columns == 0 ? k : k / columns;
    out.column = columns == 0 ? 0 : k % columns;
}

std::uint32_t SlotChannel(std::int64_t slot, std::int64_t channel)
{
    return (static_cast<std::uint32_t>(slot) & 0xFFu) * 256u + (static_cast<std::uint32_t>(channel) % 256u);
}

void ReadSize(FieldReader &r, PRO_ONLINESYS &s, bool rowsFirst)
{
    if (rowsFirst) {
        s.row = U32(r.Number(L"wallRow"));
        s.column = U32(r.Number(L"wallCol"));
        s.width = U32(r.Number(L"cubeWidth"));
        s.height = U32(r.Number(L"cubeHeight"));
    } else {
        s.width = U32(r.Number(L"cubeWidth"));
        s.height = U32(r.Number(L"cubeHeight"));
        s.row = U32(r.Number(L"wallRow"));
        s.column = U32(r.Number(L"wallCol"));
    }
}

void NodeWalls(FieldReader &r, const std::wstring &version, Records &out)
{
    std::wstring id;
    while (r.Consume(L"SysId", id)) {
        PRO_ONLINESYS s;
        s.sysid = id;
        s.protocolVer = version;
        const std::int64_t nodes = r.Number(L"NodeNum");
        ReadSize(r, s, true);
        for (std::int64_t node = 0; node < nodes && !r.Empty(); ++node) {
            const std::int64_t count = r.Number(L"NodeChannelNum");
            const std::int64_t active = r.Number(L"NodeActiveChannel");
            for (std::int64_t i = 0; i < count && !r.Empty(); ++i) {
                PRO_DISPLAY_CHANNEL c;
                c.column = U32(r.Number(L"NodeCol"));
                c.row = U32(r.Number(L"NodeRow"));
                r.Consume(L"DspIp", c.display);
                c.channel = U32(r.Number(L"DspChannel"));
                (i == active ? s.display : s.displaybackup).push_back(std::move(c));
            }
            std::wstring ignored;
            for (std::int64_t i = count; i < 8 && !r.Empty(); ++i)
                r.Consume(L"NodeCol", ignored);
        }
        out.push_back(std::move(s));
    }
}

void DualOutputWalls(FieldReader &r, const std::wstring &version, Records &out)
{
    std::wstring id;
    while (r.Consume(L"SysId", id)) {
        PRO_ONLINESYS s;
        s.sysid = id;
        s.protocolVer = version;
        s.row = U32(r.Number(L"wallRow"));
        s.column = U32(r.Number(L"wallCol"));
        s.height = U32(r.Number(L"cubeHeight"));
        s.width = U32(r.Number(L"cubeWidth"));
        const std::int64_t nodes = r.Number(L"NodeNum");
        for (std::int64_t node = 0; node < nodes && !r.Empty(); ++node) {
            PRO_DISPLAY_CHANNEL c;
            c.row = U32(r.Number(L"NodeRow"));
            c.column = U32(r.Number(L"NodeCol"));
            r.Consume(L"DspIp", c.display);
            c.channel = U32(r.Number(L"DspChannel"));
            s.display.push_back(c);
            c.display.clear();
            r.Consume(L"DspIp", c.display);
            c.channel = U32(r.Number(L"DspChannel"));
            if (c.display != L"0.0.0.0")
                s.displaybackup.push_back(std::move(c));
        }
        out.push_back(std::move(s));
    }
}

void DeviceIdCubes(FieldReader &r, const std::wstring &version, bool withAddresses, Records &out)
{
    PRO_ONLINESYS s;
    s.protocolVer = version;
    ReadSize(r, s, true);
    std::set<std::int64_t> devices;
    for (std::uint32_t k = 0; !r.Empty(); ++k) {
        std::wstring device, slot, channel;
        if (!r.Consume(L"SysDevId", device) || !r.Consume(L"ouputSlotId", slot) || !r.Consume(L"ouputChnlId", channel))
            break;
        devices.insert(ReadNumberText(device));
        const std::int64_t slotByte = ReadNumberText(slot) & 0xFF;
        PRO_DISPLAY_CHANNEL c;
        if (withAddresses) {
            c.display = MakeBoardAddress(device, std::to_wstring(slotByte));
            c.processor = MakeBoardAddress(device, L"9");
        }
        Place(c, k, s.column);
        c.channel = SlotChannel(slotByte, ReadNumberText(channel));
        s.display.push_back(std::move(c));
    }
    if (devices.size() == 1) {
        s.sysid = MakeBoardAddress(std::to_wstring(*devices.begin()), L"9");
    } else {
        for (std::int64_t d : devices)
            s.sysid += (s.sysid.empty() ? L"" : L"-") + std::to_wstring(d);
    }
    out.push_back(std::move(s));
}

void MultiWallCubes(FieldReader &r, const std::wstring &version, Records &out)
{
    const std::int64_t walls = r.Number(L"wallNum");
    for (std::int64_t wall = 0; wall < walls && !r.Empty(); ++wall) {
        PRO_ONLINESYS &s = out.emplace_back();
        s.protocolVer = version;
        if (!r.Consume(L"SysId", s.sysid))
            continue;
        ReadSize(r, s, true);
        const std::int64_t cubes = r.Number(L"cubeNum");
        for (std::int64_t k = 0; k < cubes && !r.Empty(); ++k) {
            std::wstring device, slot, channel;
            if (!r.Consume(L"SysDevId", device) || !r.Consume(L"ouputSlotId", slot) ||
                !r.Consume(L"ouputChnlId", channel))
                break;
            const std::int64_t slotByte = ReadNumberText(slot) & 0xFF;
            if (slotByte == 0)
                continue;
            PRO_DISPLAY_CHANNEL c;
            c.display = MakeBoardAddress(device, std::to_wstring(slotByte));
            c.processor = MakeBoardAddress(device, L"9");
            Place(c, static_cast<std::uint32_t>(k), s.column);
            c.channel = SlotChannel(slotByte, ReadNumberText(channel));
            s.display.push_back(std::move(c));
        }
    }
}

// Cubes of one wall by slot, addressed from `address`; `maxCubes` 0 reads
// while fields remain.
void SlotCubes(FieldReader &r, PRO_ONLINESYS &s, const std::wstring &address, bool skipSlot0, std::int64_t maxCubes)
{
    for (std::int64_t k = 0; (maxCubes == 0 || k < maxCubes) && !r.Empty(); ++k) {
        std::wstring slot, channel;
        if (!r.Consume(L"ouputSlotId", slot) || !r.Consume(L"ouputChnlId", channel))
            break;
        const std::int64_t slotByte = ReadNumberText(slot) & 0xFF;
        if (skipSlot0 && slotByte == 0)
            continue;
        PRO_DISPLAY_CHANNEL c;
        c.display = ReplaceLastDottedPart(address, slotByte);
        c.processor = address;
        Place(c, static_cast<std::uint32_t>(k), s.column);
        c.channel = SlotChannel(slotByte, ReadNumberText(channel));
        s.display.push_back(std::move(c));
    }
}

void SingleWall(FieldReader &r, const std::wstring &version, bool skipSlot0, Records &out)
{
    PRO_ONLINESYS s;
    s.protocolVer = version;
    if (!r.Consume(L"SysId", s.sysid))
        return;
    ReadSize(r, s, true);
    SlotCubes(r, s, s.sysid, skipSlot0, 0);
    out.push_back(std::move(s));
}

void TwoCubeWall(FieldReader &r, const std::wstring &version, Records &out)
{
    PRO_ONLINESYS s;
    s.protocolVer = version;
    if (!r.Consume(L"SysId", s.sysid))
        return;
    ReadSize(r, s, false);
    SlotCubes(r, s, s.sysid, true, 2);
    out.push_back(std::move(s));
}

void MainSystemWalls(FieldReader &r, const std::wstring &version, Records &out)
{
    std::wstring main;
    if (!r.Consume(L"SysId", main))
        return;
    const std::int64_t walls = r.Number(L"wallNum");
    for (std::int64_t wall = 0; wall < walls && !r.Empty(); ++wall) {
        PRO_ONLINESYS s;
        s.protocolVer = version;
        if (!r.Consume(L"SysId", s.sysid))
            continue;
        ReadSize(r, s, true);
        const std::int64_t cubes = r.Number(L"cubeNum");
        if (cubes > 0)
            SlotCubes(r, s, main, true, cubes);
        out.push_back(std::move(s));
    }
}

void NamedWall(FieldReader &r, const std::wstring &version, bool suffix, Records &out)
{
    PRO_ONLINESYS s;
    s.protocolVer = version;
    r.Consume(L"SysId", s.sysid);
    if (!suffix)
        r.Consume(L"ProcessorName", s.name);
    ReadSize(r, s, false);
    if (suffix) {
        r.Consume(L"ProcessorName", s.name);
        s.sysid += L".V";
    }
    out.push_back(std::move(s));
}

void NamedWalls(FieldReader &r, Records &out)
{
    const std::int64_t walls = r.Number(L"NodeNum");
    for (std::int64_t wall = 0; wall < walls && !r.Empty(); ++wall) {
        PRO_ONLINESYS s;
        s.protocolVer = L"V1.0";
        if (!r.Consume(L"SysId", s.sysid) || !r.Consume(L"wallName", s.name))
            return;
        s.column = U32(r.Number(L"wallCol"));
        s.row = U32(r.Number(L"wallRow"));
        s.width = U32(r.Number(L"cubeWidth"));
        s.height = U32(r.Number(L"cubeHeight"));
        out.push_back(std::move(s));
    }
}

} // namespace

bool ParseOnlineSystems(std::vector<ResultItem> fields, std::list<PRO_ONLINESYS> &systems)
{
    std::wstring type, version;
    if (!TakeResultPair(fields, L"Main.ProcessorType", type))
        return false;
    TakeResultPair(fields, L"Main.ProtocolVersion", version);
    FieldReader r(std::move(fields));
    if (type == L"pyrn")
        NodeWalls(r, version, systems);
    else if (type == L"zylo")
        DualOutputWalls(r, version, systems);
    else if (type == L"noxa300" || type == L"noxa3000")
        DeviceIdCubes(r, version, type == L"noxa3000", systems);
    else if (type == L"noxa3000(MP)")
        MultiWallCubes(r, version, systems);
    else if (type == L"noxa700")
        SingleWall(r, version, true, systems);
    else if (type == L"noxa1200" || type == L"noxa100")
        SingleWall(r, version, false, systems);
    else if (type == L"dova5000" || type == L"barvo")
        NamedWall(r, version, false, systems);
    else if (type == L"TirVo")
        NamedWall(r, version, true, systems);
    else if (type == L"tessik")
        NamedWalls(r, systems);
    else if (type == L"noxa5000")
        MainSystemWalls(r, version, systems);
    else if (type == L"rask-41")
        TwoCubeWall(r, version, systems);
    return true;
}

} // namespace psdk
