// The processors built from their boards: the Noxa5000 family and RASK-41
// (screens behind board outputs, decoder groups, the BX20 matrix with its
// N-window decollators, input restrictions per sub-system, preview outputs)
// and DYRK3000 (screens behind board outputs, decoder groups, BILX sources,
// single IP-video outputs).
#include "board_builders.h"

#include "channel_rules.h"
#include "path_descriptors_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <cwchar>
#include <map>

namespace qsv {

namespace {

constexpr int kVideo = 1;
constexpr int kProcessorLoop = 24;
constexpr int kProcessorBx20 = 34;
constexpr int kHdmi4k = 128;
// Marks a port number whose path now runs through a decoder group or the BX20 matrix. The Noxa5000
// channel rule recognises such ports by 0x0F in the top byte, so changing this value breaks its
// board check.
constexpr uint32_t kTakenOver = 0x0F000000u;
// Top byte of numbers made up here, for the N-window ports and the multiplied previews. It keeps
// them apart from the plain slot and port codes in the low 16 bits.
constexpr uint32_t kGenerated = 0xFF000000u;
const std::wstring kNoxa3500Model = L"Moravik Noxa3500";

// Bits 8 to 15 hold the slot, so code 0x0301 lies in slot 3.
uint32_t SlotOf(uint32_t code) { return (code >> 8) & 0xFF; }

struct Boards {
    std::set<uint32_t> large;
    std::set<uint32_t> nw20;
    std::set<uint32_t> kr80;
};

// Sorts slots by the description or signal of their outputs; one matching output is enough to
// classify its whole slot. With noxa false only the KR80 set can fill, so DYRK3000 screens keep
// the capacity of 4.
Boards ClassifyBoards(const PROCESSOR_RESOURCE &r, bool noxa)
{
    Boards b;
    for (const auto &o : r.outport) {
        const uint32_t slot = SlotOf(o.logicno);
        const bool nw20 = EqualsNoCase(o.desc, L"NW20");
        if (noxa && (Carries(o, kProcessorBx20) || nw20 || EqualsNoCase(o.desc, L"ZT20")))
            b.large.insert(slot);
        if (noxa && nw20)
            b.nw20.insert(slot);
        if (EqualsNoCase(o.desc, L"KR80"))
            b.kr80.insert(slot);
    }
    return b;
}

// The screens of one call, each behind the board output it hangs on.
class ScreenLayout {
public:
    ScreenLayout(const PROCESSOR_RESOURCE &r, const Boards &boards, bool noxa)
        : m_record(r), m_boards(boards), m_noxa(noxa)
    {}

    // The capacity is 4, except on a large Noxa board, where it is 9, or 8 for the one model named
    // above.
    uint32_t CapacityOf(const DISPLAY_OUTPUT &item) const
    {
        if (!m_noxa || !m_boards.large.count(item.slot))
            return 4;
        return EqualsNoCase(m_record.model, kNoxa3500Model) ? 8 : 9;
    }

    // The list owns the record through a unique_ptr, so the raw pointer put into the map stays
    // good while more screens are added. It is good no longer than this layout lives.
    void AddScreen(const DISPLAY_OUTPUT &item, const std::wstring *sysid)
    {
        m_records.push_back(std::make_unique<RPO_DISPLAY_RESOURCE>(CapacityOf(item), true, FormatDisplayId,
                                                                   SlotPortChannelCode, m_record.oid, item));
        const RPO_DISPLAY_RESOURCE *screen = m_records.back().get();
        const size_t board = MakeBoardOutputNode(item, sysid);
        m_map[board].second.push_back(screen);
    }

    const DisplayMap &Map() const { return m_map; }

private:
    // The board output the item's screen hangs on (one per IP and channel
    // pair, or quarter on KR80 boards); its index in the display map.
    size_t MakeBoardOutputNode(const DISPLAY_OUTPUT &item, const std::wstring *sysid)
    {
        const bool quad = m_boards.kr80.count(item.slot) != 0;
        // On a KR80 board channel 5 gives c = 4 and 4 >> 2 = 1, so the suffix is _5_6_7_8. On
        // other boards channel 3 gives c = 2 and 2 >> 1 = 1, so it is _3_4.
        const uint32_t c = item.channel - 1u; // a channel of 0 wraps to the second half
        const wchar_t *suffix =
            quad ? ((c >> 2) == 0 ? L"_1_2_3_4" : L"_5_6_7_8") : ((c >> 1) == 0 ? L"_1_2" : L"_3_4");
        // The size of the map is the index the new entry will get, so the push below must follow
        // whenever the key was inserted. An index is kept rather than a reference because the map
        // can grow between calls.
        auto [it, inserted] = m_boardIndex.try_emplace(item.ip + suffix, m_map.size());
        if (inserted) {
            m_records.push_back(std::make_unique<RPO_DISPLAY_RESOURCE>(CapacityOf(item), false,
                                                                       quad ? FormatQuadBoardId : FormatPairBoardId,
                                                                       SlotPortChannelCode, m_record.oid, item));
            if (m_noxa && m_boards.nw20.count(item.slot))
                m_records.back()->inputDesc = L"NW20";
            m_map.push_back({m_records.back().get(), {}});
        }
        // The name is written for each screen added, not just the first, so the last sysid given
        // for a board output wins. The cast is sound because the record was created non-const in
        // this class.
        if (m_noxa && sysid)
            const_cast<RPO_DISPLAY_RESOURCE *>(m_map[it->second].first)->name = *sysid;
        return it->second;
    }

    const PROCESSOR_RESOURCE &m_record;
    const Boards &m_boards;
    bool m_noxa;
    std::list<std::unique_ptr<RPO_DISPLAY_RESOURCE>> m_records;
    std::map<std::wstring, size_t> m_boardIndex;
    DisplayMap m_map;
};

// The processor's input channels gathered into decoder groups per slot.
void BuildDecoderGroups(const PROCESSOR_RESOURCE &r, ProcessorNode &proc, DescriptorList &out)
{
    struct Group {
        std::map<unsigned, std::vector<const SPATH_INPUT_DYNAMIC *>> subs;
        size_t ports = 0;
        bool video = false;
        std::wstring layout;
        std::wstring name;
        unsigned decoders = 0;
    };
    std::map<uint32_t, Group> groups;
    for (const auto &p : r.inport) {
        const bool video = Carries(p, kVideo);
        const IpChannelDesc d = ParseIpChannelDesc(p.desc, Carries(p, SO_IPVIDEO) || Carries(p, SO_IPVIDEO_4K));
        std::wstring layout = d.model;
        const int c = LeadingInt(layout);
        // The low four bits times the higher bits give the ports per decoder: a value of 36 (0x24)
        // gives 4 * 2 = 8. A bare 4 gives 4 * 0 = 0 and lands in the fallback below, which keeps
        // video ports at four per decoder and skips other ports.
        int n = (c & 15) * (c >> 4);
        if (n <= 0) {
            if (!video)
                continue;
            n = 4;
            layout = L"4";
        }
        Group &g = groups[SlotOf(p.logicno)];
        // Ports count from 1, so with n = 4 the ports 0x0201 to 0x0204 fall into group 0 and
        // 0x0205 to 0x0208 into group 1 of slot 2.
        g.subs[((p.logicno & 0xFF) - 1u) / static_cast<unsigned>(n)].push_back(&p);
        ++g.ports;
        // These fields are overwritten by each port of the slot, so the last one decides for the
        // whole slot. The code relies on the ports of a slot agreeing.
        g.video = video;
        g.layout = layout;
        g.name = d.group;
        g.decoders = d.groupSize;
    }
    // Null when the processor has no rule or one of another kind; the groups are still built then,
    // just not registered with a rule.
    auto *rule = dynamic_cast<CIpVideoRule *>(proc.rule.get());
    for (const auto &[slot, g] : groups) {
        // A video slot with fewer than 16 usable ports is left as it is, so its ports stay direct
        // inputs of the processor.
        if (g.video && g.ports < 16)
            continue;
        uint32_t k = 0;
        for (const auto &[index, ports] : g.subs) {
            const SPATH_INPUT_DYNAMIC &first = *ports.front();
            const bool ip = Carries(first, SO_IPVIDEO);
            auto node = std::make_unique<MySPathDevice<SPathNDecollator>>(shared::DecimalText16(slot) + L"-" +
                                                                              shared::DecimalText16(index) + L"|" + proc.id,
                                                                          kRtProcNDecollator, ip ? L"UJ81" : L"");
            if (ip) {
                node->rule = proc.rule;
                node->on_decoder_bind = SPathHookWindowOnFlag;
                node->on_decoder_unbind = SPathHookWindowText;
            }
            SPATH_OUTPUT_STATIC o;
            // The node has a single output numbered by its slot, and the headwater of the new
            // processor input below names the same number. The two must match for the road to join
            // up.
            o.logicno = slot;
            o.support = first.support;
            node->out.push_back(std::move(o));
            for (const SPATH_INPUT_DYNAMIC *port : ports) {
                node->in.push_back(*port);
                node->in.back().desc = g.layout;
                if (!g.video)
                    continue;
                // The processor's own copy of a video port stays in the list but is renumbered,
                // for example 0x0201 to 0x0F000201, while the node keeps the plain number. The
                // break stops at the first match.
                for (auto &taken : proc.in)
                    if (taken.logicno == port->logicno) {
                        taken.logicno |= kTakenOver;
                        taken.desc = g.layout;
                        break;
                    }
            }
            ++k;
            SPATH_INPUT_DYNAMIC n;
            // For slot 2 and the first group a video input becomes 0x0F010201 and another one
            // 0x00020201. The group number in bits 16 to 23 tells the video form apart from a
            // taken-over port such as 0x0F000201, where those bits are zero.
            n.logicno = g.video ? (kTakenOver | (k << 16) | (slot << 8) | k) : ((slot << 16) | (slot << 8) | k);
            n.support = first.support;
            n.outputCount = 1;
            n.headwater.push_back({node->id, kRtProcNDecollator, static_cast<int32_t>(slot)});
            // The input is registered under its final number, and before the move below, which
            // leaves n without usable contents.
            if (ip && rule && !first.support.empty()) {
                rule->SetEnableInport(n.logicno, *first.support.begin(), false);
                if (!g.name.empty())
                    rule->InitGroupDecoder(g.name, n.logicno, g.decoders);
            }
            proc.in.push_back(std::move(n));
            out.push_back(std::move(node));
        }
    }
}

// ---- BX20 matrix and N-window decollators --------------------------------------------------

bool RoutedThroughMatrix(const SPATH_INPUT_DYNAMIC &p)
{
    static const std::set<int> excludedSignals = {
        SO_DP, kHdmi4k, SO_PROCESSOR_NWND, SO_DUAL_LINK, SO_IPVIDEO_4K, kProcessorLoop, SO_BILX};
    if (!p.headwater.empty()) {
        const int t = p.headwater.front().type;
        if (t == kRtProcDistributor || t == RT_NDECOLLATOR || t == kRtProcNDecollator)
            return false;
    }
    for (int s : p.support)
        if (!excludedSignals.count(s))
            return true;
    return false;
}

// Groups by slot bits alone, so numbers with marks in the upper half still meet their board. The
// result points into proc.in, so adding or erasing inputs makes it stale.
std::map<uint32_t, std::vector<SPATH_INPUT_DYNAMIC *>> NWindowBoards(ProcessorNode &proc)
{
    std::map<uint32_t, std::vector<SPATH_INPUT_DYNAMIC *>> boards;
    for (auto &p : proc.in)
        if (Carries(p, SO_PROCESSOR_NWND))
            boards[p.logicno & 0xFF00].push_back(&p);
    return boards;
}

// Puts the matrix in front of the processor's routable inputs, then sets N-window decollators
// between the matrix and the N-window boards. Without a board that has at least two N-window
// inputs no matrix is built, though lone inputs have been removed by then.
void BuildBx20(ProcessorNode &proc, DescriptorList &out)
{
    // A board with a single N-window input cannot be split: that input goes.
    std::set<uint32_t> dropped;
    for (const auto &[key, ports] : NWindowBoards(proc))
        if (ports.size() == 1)
            dropped.insert(ports.front()->logicno);
    std::erase_if(proc.in, [&](const auto &p) { return dropped.count(p.logicno) != 0; });
    auto boards = NWindowBoards(proc); // the inputs do not move from here on
    // Feeding a decollator below takes the first two ports of a board by iterator arithmetic,
    // which needs at least two entries.
    std::erase_if(boards, [](const auto &b) { return b.second.size() < 2; });
    if (boards.empty())
        return;

    auto matrix = std::make_unique<MySPathDevice<SPathMatrix>>(L"BX20|" + proc.id, RT_MATRIX, L"BX20Matrix");
    matrix->rule = proc.rule;
    matrix->on_decoder_bind = SPathHookWindowOnFlag;
    matrix->on_decoder_unbind = SPathHookWindowText;
    // Each input is bound once, also when it carries several signals the
    // matrix switches: a second binding would feed the matrix from itself.
    for (auto &p : proc.in) {
        if (!RoutedThroughMatrix(p))
            continue;
        // The copy must be taken before the input is changed: it keeps the old number and old
        // headwater, so the matrix takes over the former source while the processor input is
        // turned to the matrix.
        matrix->in.push_back(p);
        const uint32_t former = p.logicno;
        const uint32_t code = Carries(p, SO_IPVIDEO) ? (former | kTakenOver) : former;
        p.headwater = {{matrix->id, RT_MATRIX, static_cast<int32_t>(code)}};
        p.logicno = code;
        SPATH_OUTPUT_STATIC o;
        o.logicno = code;
        o.support = p.support;
        // This output passes just the input it stands for. An IP input 0x0201 enters the matrix as
        // 0x0201, leaves as 0x0F000201 and reaches the processor under that number.
        o.availableinput = {former};
        matrix->out.push_back(std::move(o));
    }

    std::vector<std::vector<SPATH_INPUT_DYNAMIC *>> order;
    for (auto &[key, ports] : boards)
        order.push_back(ports);
    size_t next = 0;
    while (next < order.size()) {
        // With an odd number of boards the first one, in slot order, stands alone and the rest
        // pair up: slots 2, 3 and 4 give 2 alone, then 3 with 4. This keeps order[next + 1] within
        // range.
        const bool single = next == 0 && order.size() % 2 == 1;
        const std::vector<SPATH_INPUT_DYNAMIC *> &b1 = order[next];
        const std::vector<SPATH_INPUT_DYNAMIC *> *b2 = single ? nullptr : &order[next + 1];
        next += single ? 1 : 2;
        // One board gets a 3 by 3 decollator with 9 inputs, a pair gets 4 by 4 with 16.
        const uint32_t d = single ? 3 : 4;
        const SPATH_INPUT_DYNAMIC &firstPort = *b1.front();
        const uint32_t slot = SlotOf(firstPort.logicno);
        auto dec = std::make_unique<MySPathDevice<SPathNDecollator>>(
            L"BX20N-" + shared::DecimalText16(slot) + L"-" + shared::DecimalText16(d) + L"X" + shared::DecimalText16(d) + L"-" + proc.id,
            kRtProcNDecollator, L"BX20NDecollator");
        for (uint32_t k = 1; k <= d * d; ++k) {
            SPATH_INPUT_DYNAMIC in;
            // The window number goes into bits 16 to 23: window 1 of a board whose first port is
            // 0x0301 becomes 0xFF010301. The same number is used for the matrix output and the
            // decollator input, which ties the two together.
            in.logicno = kGenerated | (k << 16) | (firstPort.logicno & 0xFFFF);
            in.support = {SO_PROCESSOR_NWND};
            in.headwater.push_back({matrix->id, RT_MATRIX, static_cast<int32_t>(in.logicno)});
            SPATH_OUTPUT_STATIC o;
            o.logicno = in.logicno;
            o.support = in.support;
            matrix->out.push_back(std::move(o));
            dec->in.push_back(std::move(in));
        }
        // Bits 16 to 23 name the slot of the second board, or the board's own slot when it stands
        // alone. For slots 3 and 4 the ports 0x0301 and 0x0401 become 0xFF040301 and 0xFF040401.
        const uint32_t base = (single ? slot : SlotOf(b2->front()->logicno)) << 16;
        std::vector<SPATH_INPUT_DYNAMIC *> fed(b1.begin(), b1.begin() + 2);
        if (b2)
            fed.insert(fed.end(), b2->begin(), b2->begin() + 2);
        for (SPATH_INPUT_DYNAMIC *port : fed) {
            SPATH_OUTPUT_STATIC o;
            o.support = {SO_PROCESSOR_NWND};
            o.logicno = port->logicno | base | kGenerated;
            // Replaces the whole headwater list, so from here the port is reached through the
            // decollator. Number and headwater are set before o is moved away.
            port->headwater = {{dec->id, kRtProcNDecollator, static_cast<int32_t>(o.logicno)}};
            port->logicno = o.logicno;
            dec->out.push_back(std::move(o));
        }
        dec->on_switch = SPathHookAudioCard;
        dec->on_unswitch = SPathHookProcessor;
        out.push_back(std::move(dec));
    }
    // The matrix goes in last because the loop above still adds outputs to it and reads its id;
    // after the move the local pointer is null.
    out.push_back(std::move(matrix));
}

// ---- Noxa5000 input restrictions and previews ------------------------------------------------

void RestrictInputs(ProcessorNode &proc, const std::map<uint32_t, int> &subsystems)
{
    std::set<uint32_t> all;
    std::set<uint32_t> nonDesktop;
    std::map<int, std::set<uint32_t>> loops;
    for (const auto &p : proc.in) {
        all.insert(p.logicno);
        if (EqualsNoCase(p.desc, L"Desktop"))
            continue;
        nonDesktop.insert(p.logicno);
        const auto at = ToLowerAscii(p.desc).find(L"sysid:");
        int number = 0;
        // The search ran on a lowered copy, but the position also fits the original text because
        // ASCII lowering keeps the length. The 6 skips the letters of sysid and the colon; a text
        // without a number after it adds no loop.
        if (Carries(p, kProcessorLoop) && at != std::wstring::npos &&
            swscanf(p.desc.c_str() + at + 6, L"%d", &number) == 1)
            loops[number].insert(p.logicno);
    }
    for (auto &o : proc.out) {
        const uint32_t slot =
            (o.logicno & kIgnoreChannel) == kIgnoreChannel ? (o.logicno >> 16) & 0xFF : SlotOf(o.logicno);
        auto sub = subsystems.find(slot);
        // A slot that drives no screen counts as sub-system 0.
        const int s = sub == subsystems.end() ? 0 : sub->second;
        auto loop = loops.find(s);
        if (loop != loops.end()) {
            // A sub-system's outputs never take its own loop back.
            for (uint32_t code : nonDesktop)
                if (!loop->second.count(code))
                    o.availableinput.insert(code);
        } else {
            // An audio output whose low five bits exceed 4 may also take desktop inputs: 5 gets
            // the full set, 4 gets the set without them.
            o.availableinput = Carries(o, SO_AUDIO) && (o.logicno & 31) > 4 ? all : nonDesktop;
        }
    }
}

// Turns each preview output into m outputs with consecutive numbers. With m = 16, output 0x0201
// becomes 0xFF100201 and its copies run from 0xFF100202 to 0xFF100210.
void MultiplyPreviews(ProcessorNode &proc)
{
    auto *rule = dynamic_cast<CNoxa5000ChannelRule *>(proc.rule.get());
    if (!rule)
        return;
    const uint32_t m = static_cast<uint32_t>(rule->PreviewCount());
    // Copies are gathered apart and appended at the end, because inserting into proc.out inside
    // the loop could invalidate the loop's own iterators.
    std::vector<SPATH_OUTPUT_STATIC> copies;
    for (auto &o : proc.out) {
        if (!Carries(o, SO_IPVIDEO_PREVIEW))
            continue;
        o.logicno |= kGenerated | (m << 16);
        for (uint32_t i = 1; i < m; ++i) {
            copies.push_back(o);
            copies.back().logicno = o.logicno + i;
        }
    }
    proc.out.insert(proc.out.end(), copies.begin(), copies.end());
}

} // namespace

// The order of the steps matters: screens first, as the processor is built from their map, then
// decoder groups, the matrix over the resulting inputs, restrictions on the final input numbers,
// and previews last, so that the copies inherit the restrictions.
void BuildNoxa5000Nodes(const PROCESSOR_RESOURCE &r, IRuleSource &rules, DescriptorList &out)
{
    const Boards boards = ClassifyBoards(r, true);
    ScreenLayout layout(r, boards, true);
    std::map<uint32_t, int> subsystems;
    auto addScreens = [&](const std::wstring &sysid, const std::list<DISPLAY_OUTPUT> &items) {
        // Screens without a sysid are left out altogether, both from the map and from the slot
        // table.
        if (sysid.empty())
            return;
        const int s = LeadingInt(sysid);
        for (const auto &item : items) {
            layout.AddScreen(item, &sysid);
            // A slot holds one sub-system, so the last screen seen on it decides.
            subsystems[item.slot] = s;
        }
    };
    addScreens(r.strsysid, r.display);
    for (const auto &device : r.lstdisplaydev)
        addScreens(device.strsysid, device.display);

    ProcessorNode &proc = BuildProcessorDescriptors(r, {}, layout.Map(), out, 0xFFFFFFFFu, nullptr, rules);
    // Must precede BuildDecoderGroups, BuildBx20 and MultiplyPreviews, which all read proc.rule.
    proc.rule = rules.FindRule(r.oid);
    proc.on_switch = SPathHookTable0;
    proc.on_unswitch = SPathHookTable0;
    proc.on_decoder_bind = SPathHookWindowOnFlag;
    proc.on_decoder_unbind = SPathHookWindowText;
    BuildDecoderGroups(r, proc, out);
    BuildBx20(proc, out);
    RestrictInputs(proc, subsystems);
    MultiplyPreviews(proc);
}

void BuildDYRK3000Nodes(const PROCESSOR_RESOURCE &r, IRuleSource &rules, DescriptorList &out)
{
    const Boards boards = ClassifyBoards(r, false);
    ScreenLayout layout(r, boards, false);
    for (const auto &item : r.display)
        layout.AddScreen(item, nullptr);
    // Filled in by the builder call below and decides whether BILX outputs are restricted.
    bool dyrk = false;
    ProcessorNode &proc = BuildProcessorDescriptors(r, {}, layout.Map(), out, 0xFFFFFFFFu, &dyrk, rules);
    proc.rule = rules.FindRule(r.oid);
    proc.on_unswitch = SPathHookTable0;
    proc.on_decoder_bind = SPathHookWindowOnFlag;
    proc.on_decoder_unbind = SPathHookWindowText;
    BuildDecoderGroups(r, proc, out);
    if (dyrk) {
        // BILX outputs take only plain inputs of the processor itself.
        std::set<uint32_t> sources;
        // A source must not carry BILX itself, must have an outputCount below 2 and must not come
        // first from a distributor.
        for (const auto &p : proc.in)
            if (!Carries(p, SO_BILX) && p.outputCount < 2 &&
                (p.headwater.empty() || p.headwater.front().type != kRtProcDistributor))
                sources.insert(p.logicno);
        for (auto &o : proc.out)
            if (Carries(o, SO_BILX))
                o.availableinput = sources;
    }
    // Counts the IP-video outputs of a slot first, because an output can be marked as single only
    // once the whole list has been seen.
    std::map<uint32_t, int> perSlot;
    for (const auto &o : proc.out)
        if (Carries(o, SO_IPVIDEO))
            ++perSlot[o.logicno & 0xFF00];
    // A lone output 0x0301 becomes 0x0FE00301, the form CDYRK3000ChannelRule::IsPreviewOutport
    // tests for. The mark leaves bits 8 to 15 alone, so the slot lookup holds while numbers
    // change.
    for (auto &o : proc.out)
        if (Carries(o, SO_IPVIDEO) && perSlot[o.logicno & 0xFF00] == 1)
            o.logicno |= 0x0FE00000u;
}

} // namespace qsv
