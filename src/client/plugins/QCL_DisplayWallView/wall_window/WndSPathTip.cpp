// The signal-path tip text (see WndSPathTip.h).
#include "WndSPathTip.h"

#include "../WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/WindowUtils.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cwctype>

namespace wallview {

namespace {

// Builds the text that tells which devices and ports a wall window's picture passes through.
// SetWindow only stores the record; the next Text() call runs BuildText, which sends each road
// through Road. Road looks the hops up and collects their port links in maps keyed by device id,
// so that several roads through one device end up in one entry. AppendDeviceLines then writes the
// maps out, while network details go into the text during the walk and so stand first. Audio and
// video-processing windows take a shorter way and show just a command. The text, the maps and the
// line count are members that one build shares.
constexpr int kLineLimit = 35;
// Used as a mask and as the value to match: a processor port code with all four top bits set
// yields no port text.
constexpr std::uint32_t kIgnoreChannel = 0xF0000000u;
constexpr int RT_DVS_TYPE = 4099, RT_MATRIX_TYPE = 4097, RT_PROCESSOR_TYPE = 4102, RT_CUBE_TYPE = 4103;
constexpr int RT_NDECOLLATOR_TYPE = 4100, RT_CUBEINTERFACE_TYPE = 61442, RT_CUBENDECOLLATOR_TYPE = 61446,
              RT_PROCNDECOLLATOR_TYPE = 61447;

// Turns a null name into an empty string, so an unknown signal type gives "3()" for port 3 and no
// null pointer reaches the formatting.
std::wstring Name(int signalType)
{
    const wchar_t *n = SignalOutput2Str(signalType);
    return n ? n : L"";
}

std::wstring SlotPort(int slot, int port, int signalType)
{
    return fmt::format(L"{}:{}({})", slot, port, Name(signalType));
}

std::wstring Port(int port, int signalType) { return fmt::format(L"{}({})", port, Name(signalType)); }

std::wstring ModelOf(const TVK_RESOURCE &device)
{
    if (const auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&device))
        return d->model;
    return L"";
}

bool IsDevice(const TVK_RESOURCE &device) { return dynamic_cast<const BASE_DEVICE_RESOURCE *>(&device) != nullptr; }

// A "%s" format of the language texts applied to one value.
std::wstring ApplyFormat(const std::wstring &format, const std::wstring &value)
{
    std::wstring out = format;
    const auto at = out.find(L"%s");
    if (at != std::wstring::npos)
        out.replace(at, 2, value);
    return out;
}

} // namespace

WND_SPATH_TIP::WND_SPATH_TIP()
{
    lookups.find = [](int type, const std::wstring &id) {
        std::shared_ptr<TVK_RESOURCE> out;
        FindLocalResourceByID(type, id, out);
        return out;
    };
    lookups.findDetail = [](int type, const std::wstring &id) {
        std::shared_ptr<TVK_RESOURCE> out;
        FindLocalResourceDetailByID(type, id, out);
        return out;
    };
    lookups.text = [](const std::wstring &key) { return getLangDesc(kModuleName, key); };
    // The conversion works on whole maps and returns one keyed by display name. A single entry
    // with a dummy value is passed in and only the resulting key is read; no result gives an empty
    // name, which is later left out.
    lookups.extraName = [](const std::wstring &key) {
        std::map<std::wstring, std::wstring> one{{key, L"-"}};
        std::map<std::wstring, ExtraDataRef> byName;
        TransformExtraData(one, byName);
        return byName.empty() ? std::wstring() : byName.begin()->first;
    };
}

// Does no look-ups itself; it marks the text as stale, so a record that is replaced before anyone
// asks for the tip costs nothing.
void WND_SPATH_TIP::SetWindow(const TVK_WINDOW &w, const std::wstring &wall)
{
    window = w;
    wallId = wall;
    rebuild = true;
}

// Returns a reference to the member, so its content changes with the next rebuild. The text is
// cleared here because BuildText mostly appends to it.
const std::wstring &WND_SPATH_TIP::Text()
{
    if (rebuild) {
        text.clear();
        BuildText();
        rebuild = false;
    }
    return text;
}

void WND_SPATH_TIP::BuildText()
{
    // The window's own command wins; if it is empty, the "command" value of the first road's
    // signal is used. With neither, the text stays empty.
    if (window.type == WT_DAP || window.type == WT_DVP) {
        const std::wstring format = lookups.text(L"IDS_STR_COMMAND");
        if (!window.command.empty()) {
            text = ApplyFormat(format, window.command);
        } else if (!window.spathroad.empty()) {
            const auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(
                lookups.findDetail(RT_SIGNAL, window.spathroad.front().src.oid));
            if (s)
                if (const auto it = s->extra.find(L"command"); it != s->extra.end())
                    text = ApplyFormat(format, it->second);
        }
        return;
    }
    // The count and the maps are left from the previous window and must be reset, or its devices
    // would show up in this tip.
    lines = 1;
    processors.clear();
    codecs.clear();
    matrices.clear();
    units.clear();
    // Signals already described in this build, so that several roads from one network signal give
    // its details once.
    std::set<std::wstring> described;
    for (const auto &road : window.spathroad)
        Road(road, described);
    AppendDeviceLines(processors, lookups.text(L"IDS_STR_PROCESSOR"));
    AppendDeviceLines(units, lookups.text(L"IDS_STR_CUBE"));
    AppendDeviceLines(matrices, lookups.text(L"IDS_STR_MATRIX"));
    AppendDeviceLines(codecs, lookups.text(L"IDC_PLUGIN_NAME_PDX"));
}

// Works in two steps: for windows that are not of a cube type it records the port on the road's
// processor, then it goes through the routing hops and records their in and out ports.
void WND_SPATH_TIP::Road(const WND_SPATH_NODE &road, std::set<std::wstring> &described)
{
    if (!IsCubeWndType(window.type)) {
        // The road's processor: its end, else its first processor hop.
        std::wstring id;
        std::uint32_t code = 0;
        int signalType = 0;
        if (road.dest.type == RT_PROCESSOR_TYPE) {
            id = road.dest.oid;
            code = road.dest.channel;
            signalType = road.dest.channeloutput;
        } else {
            for (const auto &hop : road.routing)
                if (hop.type == RT_PROCESSOR_TYPE) {
                    id = hop.oid;
                    code = hop.inport;
                    signalType = hop.inportoutput;
                    break;
                }
        }
        if (!id.empty())
            if (const auto device = lookups.find(RT_PROCESSOR_TYPE, id)) {
                int slot = 0, port = 0;
                DecodeDSPChannel(static_cast<int>(code), &slot, &port);
                std::wstring in;
                const int n = IsDevice(*device) ? GetBILXChannels(ModelOf(*device)) : 0;
                // A slot other than 0 and 255 is used as it stands. Otherwise the port counts
                // through all boards and is split by the n channels of each: with n = 4, port 6
                // gives 2:2 and port 8 gives 2:4, since a remainder of 0 means the last channel.
                // Without a channel count the bare port is shown.
                if (slot != 0 && slot != 255)
                    in = SlotPort(slot, port, signalType);
                else if (n > 0)
                    in = SlotPort((port - 1) / n + 1, port % n == 0 ? n : port % n, signalType);
                else
                    in = Port(port, signalType);
                // There is no out port here, so the line shows the in port alone. If a hop below
                // gives the same in text, its out ports join this entry.
                AddPortLink(*device, in, L"", processors);
            }
    }
    bool firstProcessor = true, firstUnit = true, hasCodec = false;
    for (const auto &hop : road.routing) {
        // A hop whose device is not found is left out of the tip; the rest of the road is still
        // shown.
        auto device = lookups.find(hop.type, hop.oid);
        if (!device)
            continue;
        if (window.type == WT_DNP) {
            if (hop.type == RT_DVS_TYPE) {
                // Set only for a codec that was found. A network window whose codec is unknown
                // therefore still gets its signal's details below.
                hasCodec = true;
                FormatHop(*device, hop, codecs);
            } else if (hop.type == RT_PROCESSOR_TYPE && firstProcessor) {
                firstProcessor = false;
                FormatHop(*device, hop, processors);
            }
            continue;
        }
        switch (hop.type) {
        case RT_MATRIX_TYPE:
            FormatHop(*device, hop, matrices);
            break;
        case RT_DVS_TYPE:
            FormatHop(*device, hop, codecs);
            break;
        // Of the processors on a road only the first one found is formatted; the flag drops even
        // if its ports gave no text. Matrices and codecs are all formatted.
        case RT_PROCESSOR_TYPE:
            if (firstProcessor)
                FormatHop(*device, hop, processors);
            firstProcessor = false;
            break;
        case RT_NDECOLLATOR_TYPE:
        case RT_CUBENDECOLLATOR_TYPE:
        case RT_PROCNDECOLLATOR_TYPE:
            if (firstUnit)
                FormatHop(*device, hop, units);
            firstUnit = false;
            break;
        default:
            break;
        }
    }
    // The insert comes last in the condition, so a signal is marked as described only when its
    // details are really written; second is false for a repeat.
    if (window.type == WT_DNP && !hasCodec && described.insert(road.src.oid).second)
        AppendNetworkDetails(road.src.oid);
}

void WND_SPATH_TIP::AppendNetworkDetails(const std::wstring &signalId)
{
    const auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(lookups.findDetail(RT_SIGNAL, signalId));
    if (!s)
        return;
    text += ApplyFormat(lookups.text(L"IDS_STR_SIGNALNETWORK"), s->name);
    if (!s->model.empty()) {
        // Without a display name for the model, the raw model text is shown.
        const wchar_t *model = GetIpVidelModelEx(s->model);
        text += fmt::format(L"\n{}:\t{}", lookups.text(L"IDS_STR_MODEL"), model ? model : s->model.c_str());
    }
    // In the order of the display names; secrets never reach a tip.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> byName;
    // Sorting by display name has a side effect: if two keys share a name, the later key replaces
    // the earlier one.
    for (const auto &[key, value] : s->extra)
        if (!key.empty())
            byName[lookups.extraName(key)] = {key, value};
    for (const auto &[name, entry] : byName) {
        const auto &[key, value] = entry;
        if (name.empty() || value.empty())
            continue;
        // The stored key is compared, not the localised name, so the same entries are left out in
        // every language.
        if (IsSameTextNoCase(key, L"passwd") || IsSameTextNoCase(key, L"password") || IsSameTextNoCase(key, L"data_define"))
            continue;
        text += fmt::format(L"\n{}:\t{}", name, value);
    }
    text += L"\n";
}

// Formats both ends of a hop with one helper and records the link only if both give a text.
void WND_SPATH_TIP::FormatHop(const TVK_RESOURCE &device, const WND_SPATH_ROUTE &hop,
                              std::map<std::wstring, BASE_SPATH_DEVICE_DATA> &map)
{
    auto side = [&](std::uint32_t code, int signalType) -> std::wstring {
        switch (hop.type) {
        case RT_MATRIX_TYPE:
        case RT_DVS_TYPE: {
            const std::wstring model = ModelOf(device);
            const int n = IsDevice(device) ? GetBILXChannels(model) : 0;
            if (n <= 0)
                return Port(static_cast<int>(code), signalType);
            // These models pack the slot above the low eight bits and the port into them: 0x0305
            // gives 3:5. For the one model named below, the slot part is replaced by a board text.
            if (IsBILX1000(model.c_str())) {
                if (IsSameTextNoCase(model, L"Moravik BILX1000F")) {
                    std::wstring board;
                    FormatBILX1000FChannel(code >> 8, board);
                    return board + fmt::format(L":{}({})", code & 0xFF, Name(signalType));
                }
                return SlotPort(static_cast<int>(code >> 8), static_cast<int>(code & 0xFF), signalType);
            }
            // Other models number their ports from 1 across all boards: with n = 8, code 9 gives
            // 2:1 and code 16 gives 2:8.
            const int c = static_cast<int>(code);
            return SlotPort((c - 1) / n + 1, c % n == 0 ? n : c % n, signalType);
        }
        case RT_PROCESSOR_TYPE: {
            if ((code & kIgnoreChannel) == kIgnoreChannel)
                return L"";
            int slot = 0, port = 0;
            DecodeDSPChannel(static_cast<int>(code), &slot, &port);
            // Slot 0 or 255 is left out and only the port is shown.
            return slot != 0 && slot != 255 ? SlotPort(slot, port, signalType) : Port(port, signalType);
        }
        case RT_CUBEINTERFACE_TYPE:
            if (hop.inportoutput == 22)
                return L"";
            [[fallthrough]];
        case RT_CUBENDECOLLATOR_TYPE: {
            int pair[2] = {0, 0};
            bool flag = false;
            // Only the low byte of the decoded channel is shown, so 0x0102 gives port 2; the pair
            // and the flag are needed just for the call.
            const int channel = DecodeLSPChannel(code, pair, &flag);
            return Port(channel & 0xFF, signalType);
        }
        default:
            return L"";
        }
    };
    const std::wstring in = side(hop.inport, hop.inportoutput);
    const std::wstring out = side(hop.outport, hop.outportoutput);
    // An empty side means the port cannot be shown, and half a link is not recorded.
    if (!in.empty() && !out.empty())
        AddPortLink(device, in, out, map);
}

void WND_SPATH_TIP::AddPortLink(const TVK_RESOURCE &device, const std::wstring &in, const std::wstring &out,
                                std::map<std::wstring, BASE_SPATH_DEVICE_DATA> &map)
{
    // The name is worked out only when a device first appears; later links find the entry and just
    // add ports.
    auto it = map.find(device.oid);
    if (it == map.end()) {
        BASE_SPATH_DEVICE_DATA data;
        data.name = device.name;
        if (device.type == RT_CUBE_TYPE)
            if (const auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(lookups.find(RT_WALL, wallId)))
                for (const auto &cell : wall->lsp)
                    if (cell.oid == device.oid) {
                        // A display unit is named by its place on the wall, y before x: y 1 and x
                        // 3 give "01-03". If the wall or the cell is not found, the device's own
                        // name stays.
                        data.name = fmt::format(L"{:02d}-{:02d}", cell.index.y, cell.index.x);
                        break;
                    }
        it = map.emplace(device.oid, std::move(data)).first;
    }
    // Creates the in port even when there is no out port. The set drops repeated out ports and
    // sorts them as text, so "10" comes before "2".
    auto &outs = it->second.ports[in];
    if (!out.empty())
        outs.insert(out);
}

void WND_SPATH_TIP::AppendDeviceLines(const std::map<std::wstring, BASE_SPATH_DEVICE_DATA> &map,
                                      const std::wstring &label)
{
    for (const auto &[id, device] : map) {
        text += fmt::format(L"{}:{}: ", label, device.name);
        for (const auto &[in, outs] : device.ports) {
            text += L"   " + in;
            if (!outs.empty()) {
                text += L"-->";
                int n = 0;
                for (const auto &o : outs) {
                    text += o;
                    // Breaks the line after every fifth out port: with 12 of them, after the 5th
                    // and the 10th.
                    if (++n % 5 == 0)
                        text += L"\n   ";
                }
            }
            text += L"\n";
        }
        // Counts in ports, not printed lines, and is tested only after a whole device is written.
        // Starting from 1, a device with 20 ports gives 21 and the list goes on; 14 more give 35
        // and it stops, even if that was the last device.
        lines += static_cast<int>(device.ports.size());
        if (lines >= kLineLimit) {
            // Later maps still write their first device, then stop too.
            text += L"......\n......\n";
            return;
        }
    }
}

} // namespace wallview
