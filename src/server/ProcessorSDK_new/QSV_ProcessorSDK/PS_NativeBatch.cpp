// Natively built packets of the processor types 700, 3000, 3500, 5000 and
// 50000: see PS_NativeBatch.h.
#include "PS_NativeBatch.h"

#include "PS_Fields.h"
#include "PS_Protocol.h"

#include <pugixml.hpp>

#include <algorithm>

namespace psdk {

namespace {

// ---------------------------------------------------------------------------
// Little-endian writing and reading inside a packet
// ---------------------------------------------------------------------------

void Put(Packet &out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutAt(Packet &out, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t GetAt(const Packet &in, std::size_t at, int width)
{
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

// The length field counts every byte after itself.
void SetLength(PacketRun &run, std::size_t lengthAt)
{
    PutAt(run.bytes, run.openAt + lengthAt, run.bytes.size() - run.openAt - lengthAt - 4, 4);
}

const std::wstring *Find(const ValuesMap &values, const wchar_t *key)
{
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

std::int32_t Number(const ValuesMap &values, const wchar_t *key, std::int32_t fallback)
{
    const std::wstring *v = Find(values, key);
    return v ? ParseNumberText(*v) : fallback;
}

bool TrueText(const std::wstring &v) { return v == L"1" || EqualsNoCase(v, L"true"); }

// A channel number: bits 8-15 the board slot, bits 0-7 the channel.
struct Channel {
    int slot = 0;
    int channel = 0;
};
bool ReadChannel(const ValuesMap &values, const wchar_t *key, Channel &c)
{
    const std::wstring *v = Find(values, key);
    if (!v)
        return false;
    const std::int32_t n = ParseNumberText(*v);
    c.slot = (n >> 8) & 0xFF;
    c.channel = n & 0xFF;
    return true;
}

bool IsIpVideoType(const ValuesMap &values)
{
    const std::wstring *type = Find(values, L"type");
    return type && (*type == L"IPVIDEO" || *type == L"IPVIDEO-4K");
}

// The OEM text of an on-screen display: one length byte, then the bytes. A
// longer text is cut to 255 bytes so the length byte tells the truth.
void AppendOsdText(Packet &out, const std::wstring *text)
{
    std::string bytes = text ? FromWideText(*text, CodePage::Ansi) : std::string();
    if (bytes.size() > 255)
        bytes.resize(255);
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// Signal parameter items of the type-700 packet
// ---------------------------------------------------------------------------

struct TextValue {
    const wchar_t *text;
    int value;
};

struct SignalItem {
    int id;
    const wchar_t *name;
    int lengthByte;
    std::vector<TextValue> table;
    // Bytes after the value byte: for the value 0, for the value 1, or (when
    // `always`) whatever the value.
    std::vector<const wchar_t *> whenZero, whenOne, always;
    int zeroBytes = 0; // zero bytes for the value 0 (instead of named bytes)
};

const std::vector<SignalItem> &SignalItems()
{
    static const std::vector<SignalItem> items = {
        {1, L"SignalBrightness", 1, {}, {}, {}, {}},
        {2, L"SignalContrast", 1, {}, {}, {}, {}},
        {3, L"SignalSaturation", 1, {}, {}, {}, {}},
        {4, L"SignalTone", 1, {}, {}, {}, {}},
        {5, L"SignalAcutance", 1, {}, {}, {}, {}},
        {6,
         L"SignalHue",
         1,
         {{L"AUTO", 0},
          {L"(M,J)NTSC", 1},
          {L"(B,D,G,H,I,N)PAL", 2},
          {L"(M)PAL", 3},
          {L"(Combination-N)PAL", 4},
          {L"NTSC4.43", 5},
          {L"SECAM", 6},
          {L"PAL60", 7}},
         {},
         {},
         {}},
        {7,
         L"SignalAutoplus",
         2,
         {{L"SignalManualplus.Auto", 0}, {L"SignalManualplus.Manual", 1}},
         {},
         {L"SignalManualplus"},
         {},
         1},
        {8, L"SignalMode", 2, {{L"AUTO", 0}, {L"MANUAL", 1}, {L"CANCEL", 2}}, {}, {}, {L"SignalColorLimmit"}},
        {9,
         L"WhiteBalance",
         7,
         {{L"WhiteBalance.Auto", 0}, {L"WhiteBalance.Manual", 1}},
         {},
         {L"RedBrightness", L"GreenBrightness", L"BlueBrightness", L"RedContrast", L"GreenContrast", L"BlueContrast"},
         {},
         6},
        {10, L"Electricity", 1, {}, {}, {}, {}},
        {11, L"Phase", 1, {}, {}, {}, {}},
        {12,
         L"SignalPosition",
         3,
         {{L"SignalPosition.Auto", 0}, {L"SignalPosition.Manual", 1}},
         {},
         {L"HorizontalOffset", L"VerticalOffset"},
         {},
         2},
        {13, L"ImageClipTop", 4, {}, {}, {}, {}},
        {14,
         L"EnhanceDarkArea",
         1,
         {{L"EnhanceDarkArea.Close", 0}, {L"EnhanceDarkArea.Open", 1}},
         {},
         {L"EnhanceDarkArea.Value"},
         {},
         1},
        {15, L"BlanceParam", 1, {}, {}, {}, {}},
        {16, L"FrameSys", 1, {{L"FrameSys.Close", 0}, {L"FrameSys.Open", 1}}, {}, {}, {}},
    };
    return items;
}

void AppendNamedBytes(Packet &out, const ValuesMap &values, const std::vector<const wchar_t *> &names)
{
    for (const wchar_t *name : names)
        out.push_back(static_cast<std::uint8_t>(Number(values, name, 0)));
}

// Appends one item (id, length byte, value byte and its followers) and
// counts it; nothing when the value is missing.
void AppendSignalItem(PacketRun &run, const ValuesMap &values, const SignalItem &item)
{
    const std::wstring *text = Find(values, item.name);
    if (!text)
        return;
    int value = 0;
    if (item.table.empty()) {
        value = ParseNumberText(*text);
    } else {
        for (const auto &entry : item.table)
            if (EqualsNoCase(*text, entry.text))
                value = entry.value;
    }
    const std::size_t countAt = run.openAt + 14;
    PutAt(run.bytes, countAt, GetAt(run.bytes, countAt, 2) + 1, 2);
    run.bytes.push_back(static_cast<std::uint8_t>(item.id));
    run.bytes.push_back(static_cast<std::uint8_t>(item.lengthByte));
    run.bytes.push_back(static_cast<std::uint8_t>(value));
    AppendNamedBytes(run.bytes, values, item.always);
    if (item.id == 13) {
        // A negative top edge carries no further edges.
        if (value >= 0)
            AppendNamedBytes(run.bytes, values, {L"ImageClipBottom", L"ImageClipLeft", L"ImageClipRight"});
        return;
    }
    if (value == 0)
        run.bytes.insert(run.bytes.end(), static_cast<std::size_t>(item.zeroBytes), 0);
    else if (value == 1)
        AppendNamedBytes(run.bytes, values, item.whenOne);
}

} // namespace

// ---------------------------------------------------------------------------
// Batch buffers
// ---------------------------------------------------------------------------

bool NativeBatch::Empty() const
{
    Packet all;
    AppendTo(all);
    return all.empty();
}

void NativeBatch::AppendTo(Packet &out) const
{
    std::vector<Packet> packets;
    Packets(packets);
    for (const auto &packet : packets)
        out.insert(out.end(), packet.begin(), packet.end());
}

void NativeBatch::Packets(std::vector<Packet> &out) const
{
    auto add = [&out](const PacketRun &run) {
        if (!run.bytes.empty())
            out.push_back(run.bytes);
    };
    for (const auto &run : rgbBySlot)
        add(run);
    for (const auto &run : bindBySlot)
        add(run);
    add(closeWindows);
    add(windowImages);
    for (const auto &[key, run] : signalByChannel)
        add(run);
    for (const auto &[key, run] : releaseBySlot)
        add(run);
    for (const auto &[key, run] : osdBySlot)
        add(run);
    // The two resource packets go where their first windows' requests were
    // made among the plain packets, so the device takes the commands in the
    // order they were made (the order of their session ids): a window closed
    // and opened again in one batch is closed first.
    std::vector<const ResourceRun *> resources;
    for (const auto *run : {&resourceOpen, &resourceClose})
        if (!run->Empty())
            resources.push_back(run);
    std::sort(resources.begin(), resources.end(), [](const ResourceRun *a, const ResourceRun *b) {
        return a->before != b->before ? a->before < b->before : a->rank < b->rank;
    });
    auto next = resources.begin();
    auto addResourcesUpTo = [&](std::size_t plainSent) {
        for (; next != resources.end() && (*next)->before <= plainSent; ++next) {
            Packet packet;
            AppendResourcePacket(**next, *next == &resourceOpen ? 2 : 3, packet);
            out.push_back(std::move(packet));
        }
    };
    for (std::size_t i = 0; i < plain.size(); ++i) {
        addResourcesUpTo(i);
        if (!plain[i].empty())
            out.push_back(plain[i]);
    }
    addResourcesUpTo(plain.size());
}

namespace {

void PutBigEndian(Packet &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends what pugixml writes to the packet.
class xmlprotocol_buff_writer : public pugi::xml_writer {
public:
    explicit xmlprotocol_buff_writer(Packet &out) : out_(out) {}
    void write(const void *data, size_t size) override
    {
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        out_.insert(out_.end(), bytes, bytes + size);
    }

private:
    Packet &out_;
};

} // namespace

void AppendResourcePacket(const ResourceRun &run, std::uint32_t kind, Packet &out)
{
    if (run.Empty())
        return;
    const std::size_t start = out.size();
    PutBigEndian(out, 0);
    PutBigEndian(out, static_cast<std::uint32_t>(run.packetId));
    PutBigEndian(out, kind);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = "1";
    pugi::xml_node param = root.append_child("param");
    for (const auto &values : run.items) {
        pugi::xml_node item = param.append_child("item");
        for (const auto &[name, value] : values)
            item.append_attribute(FromWideText(name, CodePage::Utf8).c_str()) =
                FromWideText(value, CodePage::Utf8).c_str();
    }
    xmlprotocol_buff_writer writer(out);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const auto rest = static_cast<std::uint32_t>(out.size() - start - 4);
    for (int i = 0; i < 4; ++i)
        out[start + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rest >> (24 - 8 * i));
}

// ---------------------------------------------------------------------------
// Registration of native packets
// ---------------------------------------------------------------------------

void CCommandProtocol::RegisterNativePacket(std::int32_t requestId, std::int32_t packetId,
                                            const tagMulDataSend &request, const OUT_STATUS &out,
                                            const std::wstring &name)
{
    SpinRWLockGuard guard(lock_, true);
    auto [slot, inserted] = pending_.try_emplace(requestId);
    PendingCommand &entry = slot->second;
    if (inserted) {
        entry.status = out;
        entry.status.outputForm = request.outputForm;
        entry.status.values = request.values;
    }
    // Each packet reports into a node of its own, so the request's root sums
    // up its native packets and the description's packets alike.
    StatusNode &node = entry.status.status.children.emplace_back();
    node.name = name;
    entry.packets[packetId] = PacketWait{name, &node};
}

void CCommandProtocol::WithdrawNativePacket(std::int32_t requestId, std::int32_t packetId)
{
    SpinRWLockGuard guard(lock_, true);
    auto it = pending_.find(requestId);
    if (it == pending_.end())
        return;
    auto packet = it->second.packets.find(packetId);
    if (packet == it->second.packets.end())
        return;
    const StatusNode *node = packet->second.node;
    it->second.packets.erase(packet);
    it->second.status.status.children.remove_if([node](const StatusNode &n) { return &n == node; });
    if (it->second.packets.empty())
        pending_.erase(it);
}

std::int32_t CCommandProtocol::OpenNativePacket(std::int32_t requestId, const tagMulDataSend &request,
                                                const OUT_STATUS &out, PacketRun &run, const std::wstring &name)
{
    const std::int32_t packetId = NextSessionId();
    RegisterNativePacket(requestId, packetId, request, out, name);
    run.openAt = run.bytes.size();
    Put(run.bytes, static_cast<std::uint32_t>(packetId), 4);
    return packetId;
}

void CCommandProtocol::JoinNativePacket(std::int32_t requestId, const tagMulDataSend &request, const OUT_STATUS &out,
                                        const PacketRun &run, const std::wstring &name)
{
    const auto packetId = static_cast<std::int32_t>(GetAt(run.bytes, run.openAt, 4));
    RegisterNativePacket(requestId, packetId, request, out, name);
}

// One packet per slot, every request of the slot joining it: id, code,
// length, slot, count (4). The entry follows the call.
void CCommandProtocol::AddSlotEntry(std::int32_t requestId, const tagMulDataSend &request, const OUT_STATUS &out,
                                    PacketRun &run, std::uint16_t code, int slot)
{
    if (run.Empty()) {
        OpenNativePacket(requestId, request, out, run);
        Put(run.bytes, code, 2);
        Put(run.bytes, 0, 4);
        run.bytes.push_back(static_cast<std::uint8_t>(slot));
        Put(run.bytes, 0, 4);
    } else {
        JoinNativePacket(requestId, request, out, run);
    }
    PutAt(run.bytes, run.openAt + 11, GetAt(run.bytes, run.openAt + 11, 4) + 1, 4);
}

// ---------------------------------------------------------------------------
// The builders
// ---------------------------------------------------------------------------

int CCommandProtocol::BuildRgbSignalBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                          const OUT_STATUS &out)
{
    const ValuesMap &v = request.values;
    Channel c;
    if (!ReadChannel(v, L"CollectChannel", c) || c.slot == 0 || c.slot > 8)
        return static_cast<int>(kStatusNotApplicable);
    static const std::pair<const wchar_t *, int> params[] = {
        {L"Noxa3000.RedBrightness", 20}, {L"Noxa3000.GreenBrightness", 20},  {L"Noxa3000.BlueBrightness", 20},
        {L"Noxa3000.RedContrast", 115},  {L"Noxa3000.GreenContrast", 115},   {L"Noxa3000.BlueContrast", 115},
        {L"Noxa3000.H-offset", 0},       {L"Noxa3000.V-offset", 0},          {L"Noxa3000.ElectricityOffset", 0},
        {L"Noxa3000.PhaseOffset", 0},    {L"Noxa3000.PllRegisterOffset", 0},
    };
    Packet record{static_cast<std::uint8_t>(c.slot), 1, static_cast<std::uint8_t>(c.channel)};
    for (const auto &[name, fallback] : params)
        record.push_back(static_cast<std::uint8_t>(Number(v, name, fallback)));
    PacketRun &run = batch.rgbBySlot[static_cast<std::size_t>(c.slot)];
    // The count is one byte: a full packet gives way to a new one.
    if (run.Empty() || run.bytes[run.openAt + 11] == 0xFF) {
        OpenNativePacket(requestId, request, out, run);
        Put(run.bytes, 0x211E, 2);
        Put(run.bytes, 0, 4);
        run.bytes.insert(run.bytes.end(), record.begin(), record.end());
    } else {
        JoinNativePacket(requestId, request, out, run);
        ++run.bytes[run.openAt + 11];
        run.bytes.insert(run.bytes.end(), record.begin() + 2, record.end());
    }
    SetLength(run, 6);
    return 0;
}

// Window-id batches: whether the ProcessorFlag follows the packet id, the
// command code, the header bytes between the length field and the count
// (they must match for a request to join), the count's width and the entries
// a packet takes.
struct WindowBatchShape {
    bool flagged = false;
    std::uint16_t code = 0;
    Packet extra;
    int countWidth = 2;
    std::uint64_t limit = 40;
};

int CCommandProtocol::BuildWindowIdBatch(std::int32_t requestId, const tagMulDataSend &request, PacketRun &run,
                                         const OUT_STATUS &out, const WindowBatchShape &shape)
{
    const std::wstring *win = Find(request.values, L"WinID");
    if (!win)
        return static_cast<int>(kStatusNoWinId);
    const std::size_t lengthAt = shape.flagged ? 8 : 6;
    const std::size_t extraAt = lengthAt + 4;
    const std::size_t countAt = extraAt + shape.extra.size();
    bool join = !run.Empty() && run.bytes.size() - run.openAt >= countAt + static_cast<std::size_t>(shape.countWidth) &&
                GetAt(run.bytes, run.openAt + lengthAt - 2, 2) == shape.code &&
                std::equal(shape.extra.begin(), shape.extra.end(), run.bytes.begin() + run.openAt + extraAt);
    if (join) {
        const std::uint64_t count = GetAt(run.bytes, run.openAt + countAt, shape.countWidth);
        join = count >= 1 && count < shape.limit;
    }
    if (join) {
        JoinNativePacket(requestId, request, out, run);
    } else {
        OpenNativePacket(requestId, request, out, run);
        if (shape.flagged)
            Put(run.bytes, coder_.ReadConfigProcessorFlag(), 2);
        Put(run.bytes, shape.code, 2);
        Put(run.bytes, 0, 4);
        run.bytes.insert(run.bytes.end(), shape.extra.begin(), shape.extra.end());
        Put(run.bytes, 0, shape.countWidth);
    }
    const std::size_t at = run.openAt + countAt;
    PutAt(run.bytes, at, GetAt(run.bytes, at, shape.countWidth) + 1, shape.countWidth);
    Put(run.bytes, static_cast<std::uint32_t>(ParseNumberText(*win)), 4);
    SetLength(run, lengthAt);
    return 0;
}

int CCommandProtocol::BuildCloseWindowBatch700(std::int32_t requestId, const tagMulDataSend &request,
                                               NativeBatch &batch, const OUT_STATUS &out)
{
    const WindowBatchShape shape{true, 0x2148, {}, 2, 40};
    return BuildWindowIdBatch(requestId, request, batch.closeWindows, out, shape);
}

int CCommandProtocol::BuildWindowImageBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                            const OUT_STATUS &out)
{
    const ValuesMap &v = request.values;
    const auto systemId = static_cast<std::uint16_t>(Number(v, L"systemId", 0));
    const std::wstring *show = Find(v, L"WinImageShow");
    const bool visible = show && *show == L"true";
    // Shown and hidden windows of different systems never share a packet.
    WindowBatchShape shape{true, 0x214C, {}, 2, 40};
    Put(shape.extra, systemId, 2);
    shape.extra.push_back(visible ? 1 : 0);
    return BuildWindowIdBatch(requestId, request, batch.windowImages, out, shape);
}

int CCommandProtocol::BuildCloseWindowBatchSystem(std::int32_t requestId, const tagMulDataSend &request,
                                                  NativeBatch &batch, const OUT_STATUS &out)
{
    const std::wstring *system = Find(request.values, L"systemId");
    if (!system)
        return static_cast<int>(kStatusNoSystemId);
    WindowBatchShape shape{true, 0x2148, {}, 2, 40};
    Put(shape.extra, static_cast<std::uint16_t>(ParseNumberText(*system)), 2);
    return BuildWindowIdBatch(requestId, request, batch.closeWindows, out, shape);
}

int CCommandProtocol::BuildCloseWindowBatch3000(std::int32_t requestId, const tagMulDataSend &request,
                                                NativeBatch &batch, const OUT_STATUS &out)
{
    const WindowBatchShape shape{false, 0x204A, {0x09}, 4, 128};
    return BuildWindowIdBatch(requestId, request, batch.closeWindows, out, shape);
}

int CCommandProtocol::BuildSignalParameterPacket(std::int32_t requestId, const tagMulDataSend &request,
                                                 NativeBatch &batch, const OUT_STATUS &out)
{
    const ValuesMap &v = request.values;
    if (const std::wstring *ignore = Find(v, L"IgnoreSignalParam"); ignore && TrueText(*ignore))
        return -1;
    Channel c;
    if (!ReadChannel(v, L"CollectChannel", c))
        return static_cast<int>(kStatusNotApplicable);
    PacketRun &run = batch.signalByChannel[c.slot << 8 | c.channel];
    const std::size_t before = run.bytes.size();
    const std::size_t openBefore = run.openAt;
    const std::int32_t packetId = OpenNativePacket(requestId, request, out, run);
    Put(run.bytes, 0xFE85, 2);
    Put(run.bytes, 0x201C, 2);
    Put(run.bytes, 0, 4);
    run.bytes.push_back(static_cast<std::uint8_t>(c.slot));
    run.bytes.push_back(static_cast<std::uint8_t>(c.channel));
    Put(run.bytes, 0, 2);
    for (const auto &item : SignalItems())
        AppendSignalItem(run, v, item);
    SetLength(run, 8);
    if (run.bytes.size() - run.openAt == 16) {
        // No item: only this packet goes again; earlier packets of the
        // channel stay queued.
        run.bytes.resize(before);
        run.openAt = openBefore;
        WithdrawNativePacket(requestId, packetId);
    }
    return 0;
}

int CCommandProtocol::BuildIpVideoBindPacket(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                             const OUT_STATUS &out)
{
    const ValuesMap &v = request.values;
    if (Number(v, L"row-screen", 1) * static_cast<std::int64_t>(Number(v, L"column-screen", 1)) > 1)
        return -1;
    const std::wstring *signal = Find(v, L"signal");
    if (!signal || signal->empty())
        return -1;
    // Exactly one signal: a bind names one source.
    std::vector<std::wstring> groups;
    if (!SplitGroupText(*signal, groups) || groups.size() != 1)
        return -1;
    ValuesMap own;
    ParseGroupPairs(groups.front(), own);
    const std::wstring *type = Find(own, L"signal_type");
    if (!type)
        return static_cast<int>(kStatusNotApplicable);
    if (ParseNumberText(*type) != 10066)
        return -1;
    Channel c;
    if (!ReadChannel(v, L"CollectChannel", c) || c.slot == 0 || c.slot > 8)
        return static_cast<int>(kStatusNotApplicable);
    const std::wstring *host = Find(own, L"HostIp");
    const std::wstring *channelId = Find(own, L"ChannelID");
    if (!host || !channelId)
        return static_cast<int>(kStatusNotApplicable);
    std::uint8_t uuid[16] = {};
    if (!ParseUuidText(*channelId, uuid))
        return -1;
    Packet record{static_cast<std::uint8_t>(c.slot), static_cast<std::uint8_t>(c.channel)};
    Put(record, 10066, 4);
    const std::string hostBytes = FromWideText(*host, CodePage::Ansi);
    Put(record, hostBytes.size(), 4);
    record.insert(record.end(), hostBytes.begin(), hostBytes.end());
    record.insert(record.end(), uuid, uuid + 16);
    std::uint32_t check = static_cast<std::uint32_t>(GetAt(Packet(uuid, uuid + 16), 0, 4)) +
                          static_cast<std::uint32_t>(GetAt(Packet(uuid, uuid + 16), 4, 2)) +
                          static_cast<std::uint32_t>(GetAt(Packet(uuid, uuid + 16), 6, 2));
    for (int i = 8; i < 16; ++i)
        check += uuid[i];
    Put(record, check, 4);

    PacketRun &run = batch.bindBySlot[static_cast<std::size_t>(c.slot)];
    OpenNativePacket(requestId, request, out, run);
    Put(run.bytes, 0x2120, 2);
    Put(run.bytes, record.size(), 4);
    run.bytes.insert(run.bytes.end(), record.begin(), record.end());
    return 0;
}

int CCommandProtocol::BuildEchoPositionPacket(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                              const OUT_STATUS &out, const NativeTarget &target)
{
    // The packet names the input device of every processor the request lists.
    if (!request.deviceIds)
        return static_cast<int>(kStatusNotApplicable);
    PacketRun run;
    OpenNativePacket(requestId, request, out, run, L"SETECHOPOSINFO");
    Put(run.bytes, 0x1118, 2);
    Put(run.bytes, 0, 4);
    run.bytes.push_back(0x09);
    const std::wstring *hd = Find(request.values, L"bHd");
    run.bytes.push_back(hd && EqualsNoCase(*hd, L"1") ? 3 : 1);
    run.bytes.push_back(0x02);
    Put(run.bytes, request.deviceIds->size(), 4);
    for (const auto &device : *request.deviceIds) {
        const int input = target.inputDeviceOf ? target.inputDeviceOf(device) : -1;
        run.bytes.push_back(input < 0 ? 255 : static_cast<std::uint8_t>(input));
    }
    SetLength(run, 6);
    batch.plain.push_back(run.bytes);
    return 0;
}

int CCommandProtocol::BuildReleaseInputBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                             const OUT_STATUS &out)
{
    Channel c;
    if (!ReadChannel(request.values, L"InputChannel", c) || c.slot > 8)
        return static_cast<int>(kStatusNotApplicable);
    PacketRun &run = batch.releaseBySlot[c.slot];
    AddSlotEntry(requestId, request, out, run, 0x2124, c.slot);
    run.bytes.push_back(static_cast<std::uint8_t>(c.channel));
    SetLength(run, 6);
    return 0;
}

int CCommandProtocol::BuildOsdBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                    const OUT_STATUS &out)
{
    const ValuesMap &v = request.values;
    Channel c;
    if (!ReadChannel(v, L"CollectChannel", c) || c.slot > 8)
        return static_cast<int>(kStatusNotApplicable);
    PacketRun &run = batch.osdBySlot[c.slot];
    AddSlotEntry(requestId, request, out, run, 0x2122, c.slot);
    auto flag = [&v](const wchar_t *key, std::uint8_t missing) -> std::uint8_t {
        const std::wstring *t = Find(v, key);
        return t ? (TrueText(*t) ? 1 : 0) : missing;
    };
    Packet &b = run.bytes;
    b.push_back(static_cast<std::uint8_t>(c.channel));
    b.push_back(flag(L"Visibility", 0x20));
    Put(b, static_cast<std::uint16_t>(Number(v, L"OffsetX", 0)), 2);
    Put(b, static_cast<std::uint16_t>(Number(v, L"OffsetY", 0)), 2);
    b.push_back(static_cast<std::uint8_t>(Number(v, L"FontHeight", 0x20)));
    Put(b, static_cast<std::uint32_t>(Number(v, L"DOVAWND.FontColor", 0)), 3);
    b.push_back(flag(L"ShowHollowFont", 0));
    b.push_back(flag(L"Transparent", 0));
    Put(b, static_cast<std::uint32_t>(Number(v, L"DOVAWND.FontBackgroundColor", 0)), 3);
    Put(b, 0, 2);
    AppendOsdText(b, Find(v, L"OSDString"));
    SetLength(run, 6);
    return 0;
}

// Every window of the batch joins one packet; each request waits for its
// answer. A window carries only the parameters the description's
// "MultiGroup2" element gathers for its command; without that element, or
// when the gathering fails, the request is left to the description. The
// request waits for the packet only once its parameters are in it.
int CCommandProtocol::BuildResourceBatch(std::int32_t requestId, const tagMulDataSend &request, ResourceRun &run,
                                         const OUT_STATUS &out)
{
    const bool opening = request.commands.front() == L"OPENWINDOW";
    const pugi::xml_node group =
        coder_.FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + request.commands.front() + L"/Send/MultiGroup2");
    const CParamBase *kind = FindParamKind(group);
    if (!kind)
        return -1;
    ValuesMap collected;
    if (kind->CollectValue(group, request.values, collected) != 1)
        return -1;
    if (run.Empty())
        run.packetId = NextSessionId();
    RegisterNativePacket(requestId, run.packetId, request, out, opening ? L"default_cmd2" : L"default_cmd");
    run.items.push_back(std::move(collected));
    if (opening && request.requesterNode) {
        if (const std::wstring *window = Find(request.values, L"WinID"))
            RecordWindowStatus(run.packetId, ParseNumberText(*window), request.requesterNode);
    }
    return 0;
}

// One answer reports every window of the open packet; the first request
// waiting for that packet carries the map from window id to the requester's
// node, which the answer decoding fills.
void CCommandProtocol::RecordWindowStatus(std::int32_t packetId, std::int32_t window, StatusNode *node)
{
    SpinRWLockGuard guard(lock_, true);
    for (auto &slot : pending_) {
        if (slot.second.packets.count(packetId)) {
            slot.second.windowStatus[window] = node;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The connection's choice of builder
// ---------------------------------------------------------------------------

NativeOutcome OfferNativeBuilders(CCommandProtocol &protocol, const NativeTarget &target, bool batchOpen,
                                  std::int32_t &requestId, tagMulDataSend &request, NativeBatch &batch, OUT_STATUS &out,
                                  std::uint32_t &code)
{
    code = 0;
    if (request.commands.empty())
        return NativeOutcome::NotBuilt;
    // These processors replace a window by opening it again, batch or not.
    if (target.processorType == 50000 && request.commands.front() == L"REPLACEWINDOW")
        request.commands.front() = L"OPENWINDOW";
    const std::wstring &command = request.commands.front();
    ValuesMap &v = request.values;
    const std::int32_t soft = Number(v, L"M.SoftVersion", 0);
    const std::int32_t protocolVersion = Number(v, L"Main.ProtocolVersion", 0);
    const bool soft3254 = soft == MakeVersion(3, 0, 254);
    const std::wstring *type = Find(v, L"type");
    // Only the echo position is built natively outside a batch.
    const int processor = batchOpen ? target.processorType : 0;
    NativeOutcome outcome = NativeOutcome::NotBuilt;

    // Runs one builder; false ends the offer (failure or request done).
    auto run = [&](int r, bool ends, const wchar_t *ignoreKey) {
        if (r == -1)
            return true;
        if (r != 0) {
            code = static_cast<std::uint32_t>(r);
            protocol.DropRequest(requestId);
            outcome = NativeOutcome::Failed;
            return false;
        }
        outcome = ends ? NativeOutcome::Done : NativeOutcome::Continue;
        if (ignoreKey)
            v[ignoreKey] = L"1";
        return !ends;
    };

    if (processor == 3000 && command == L"SETSIGNALPROPERTY") {
        const bool rgbVersion =
            soft >= MakeVersion(3, 0, 7) || (soft >= MakeVersion(2, 3, 5) && soft <= MakeVersion(2, 3, 99));
        if (rgbVersion && type && *type == L"ARGB" &&
            !run(protocol.BuildRgbSignalBatch(requestId, request, batch, out), false, L"IgnoreRGBParam"))
            return outcome;
        static const wchar_t *osdTypes[] = {L"IPVIDEO", L"IPVIDEO-4K", L"ARGB",  L"DRGB", L"HDMI",
                                            L"VIDEO",   L"SVIDEO",     L"YPbPr", L"SDI"};
        const bool osdType =
            type && std::any_of(std::begin(osdTypes), std::end(osdTypes), [&](const wchar_t *t) { return *type == t; });
        if (soft3254 && !v.count(L"IgnoreOSDParam") && v.count(L"OSDString") && osdType &&
            !run(protocol.BuildOsdBatch(requestId, request, batch, out), false, L"IgnoreOSDParam"))
            return outcome;
    }
    if (processor == 700 && command == L"CLOSEWINDOW" && protocolVersion >= MakeVersion(1, 3, 5))
        run(protocol.BuildCloseWindowBatch700(requestId, request, batch, out), true, nullptr);
    if (processor == 3500 && command == L"SUPPORT/Window/Set" && v.count(L"enable-batch") &&
        (v.count(L"WinImageShow") || v.count(L"WinImageHide"))) {
        if (run(protocol.BuildWindowImageBatch(requestId, request, batch, out), false, nullptr) &&
            outcome == NativeOutcome::Continue) {
            v.erase(L"WinImageShow");
            v.erase(L"WinImageHide");
        }
    }
    if ((processor == 5000 || processor == 3500) && command == L"CLOSEWINDOW")
        run(protocol.BuildCloseWindowBatchSystem(requestId, request, batch, out), true, nullptr);
    if (processor == 700 && command == L"SETSIGNALPROPERTY")
        run(protocol.BuildSignalParameterPacket(requestId, request, batch, out), false, L"IgnoreSignalParam");
    if (processor == 3000 && (command == L"BINDINPORT" || command == L"OPENWINDOW" || command == L"REPLACEWINDOW") &&
        soft3254 && IsIpVideoType(v))
        run(protocol.BuildIpVideoBindPacket(requestId, request, batch, out), false, L"IgnoreIPVideoParam");
    if (target.processorType == 3000 && command == L"SETECHOPOSINFO")
        run(protocol.BuildEchoPositionPacket(requestId, request, batch, out, target), false, L"IgnoreIPVideoParam");
    if (processor == 3000 && command == L"RELEASEINPORT" && soft3254 && IsIpVideoType(v) && target.releaseIpBoard)
        run(protocol.BuildReleaseInputBatch(requestId, request, batch, out), false, L"IgnoreIPVideoParam");
    if (processor == 3000 && command == L"CLOSEWINDOW" && soft3254)
        run(protocol.BuildCloseWindowBatch3000(requestId, request, batch, out), true, nullptr);
    if (processor == 50000 && (command == L"OPENWINDOW" || command == L"CLOSEWINDOW")) {
        ResourceRun &resource = command == L"OPENWINDOW" ? batch.resourceOpen : batch.resourceClose;
        // A packet takes its place among the batch's other packets from
        // its first window.
        if (resource.Empty()) {
            resource.before = batch.plain.size();
            resource.rank = ++batch.resourceRuns;
        }
        run(protocol.BuildResourceBatch(requestId, request, resource, out), true, nullptr);
    }
    return outcome;
}

} // namespace psdk
