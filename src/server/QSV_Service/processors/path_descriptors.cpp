// Graph descriptors of switching devices and processors (see
// path_descriptors.h).
#include "path_descriptors.h"

#include "path_descriptors_p.h"

#include "channel_rules.h"
#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>

namespace qsv {

namespace {

// Turns device records into the nodes of the path search graph. The builders cast the record to
// the class they handle, add nothing if it is another class, and append their nodes to the list
// passed in. Nodes meet through headwater entries (device id, type, channel), so both ends of a
// link must compute the same id and channel number; the expansion and id functions exist for that.
// A processor becomes several nodes: distributors, audio card, displays and the processor itself.
// The hooks set on nodes write switched channels into the tables of the owner's collector, and the
// last functions build a processor's connection string.
int PortCountTwo(const std::wstring &) { return 2; }
int SubChannelsTwo(const std::wstring &, unsigned) { return 2; }
int SubChannelsFour(const std::wstring &, unsigned) { return 4; }

// Null means the key is absent, which callers tell apart from an empty value. The pointer leads
// into the map and is valid only while the record lives unchanged.
const std::wstring *Extra(const StringMap &extra, const wchar_t *key)
{
    auto it = extra.find(key);
    return it == extra.end() ? nullptr : &it->second;
}

// Disables the first input for its smallest signal output.
void DisableFirstInput(const MATRIX_RESOURCE &r, const std::shared_ptr<CInportRule> &rule)
{
    // The rule may be empty, as the factory can refuse a class for a device.
    if (rule && !r.inport.empty() && !r.inport.front().support.empty())
        rule->SetEnableInport(r.inport.front().logicno, *r.inport.front().support.begin(), false);
}

} // namespace

// ---- hooks ---------------------------------------------------------------------------

namespace {

// A collector may leave a table out; its channels are then dropped. Values form a set, so
// recording the same pair twice leaves one entry.
void Record(SPathRoadCollector::Table *table, const std::wstring &device, unsigned key, unsigned value)
{
    if (table)
        (*table)[device][key].insert(value);
}

SPathRoadCollector *CollectorOf(const SPathOwner &owner) { return owner.collector; }

std::wstring DevicePart(const std::wstring &id) { return GetTavekDevID(id); }

void RecordWindow(const std::wstring &id, unsigned channel, const std::wstring &text, const SPathOwner &owner)
{
    SPathRoadCollector *c = CollectorOf(owner);
    if (!c)
        return;
    // The window table is created on first use, unlike the other tables, which are taken as they
    // are. Only the low 16 bits of the channel are stored: 0x01020005 becomes 0x0005.
    if (!c->table4)
        c->table4 = std::make_unique<SPathRoadCollector::WindowTable>();
    (*c->table4)[DevicePart(id)].emplace(text, channel & 0xFFFF);
}

} // namespace

void SPathHookIgnore(const std::wstring &, unsigned, unsigned, int, const SPathOwner &) {}

void SPathHookTable0(const std::wstring &id, unsigned inport, unsigned outport, int, const SPathOwner &owner)
{
    if (auto *c = CollectorOf(owner))
        Record(c->table0, id, inport, outport);
}

void SPathHookTable1(const std::wstring &id, unsigned inport, int param, int, const SPathOwner &owner)
{
    if (auto *c = CollectorOf(owner))
        Record(c->table1, id, inport, static_cast<unsigned>(param));
}

// Records only when the use count is exactly 1, while SPathHookTable2 ignores the count.
// BuildMatrixNode pairs the two: this one for switching, the other for unswitching.
void SPathHookTable2OnFlag(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner)
{
    if (auto *c = CollectorOf(owner); c && uses == 1)
        Record(c->table2, id, inport, outport);
}

void SPathHookTable2(const std::wstring &id, unsigned inport, unsigned outport, int, const SPathOwner &owner)
{
    if (auto *c = CollectorOf(owner))
        Record(c->table2, id, inport, outport);
}

// The "Audio|" test matches the ids made by ProcAudioCardId, so an audio card is recorded at any
// use count and other devices only at a count of 1. The row is stored under the shortened device
// id.
void SPathHookAudioCard(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner)
{
    if (auto *c = CollectorOf(owner); c && (id.find(L"Audio|") != std::wstring::npos || uses == 1))
        Record(c->table3, DevicePart(id), inport, outport);
}

void SPathHookProcessor(const std::wstring &id, unsigned inport, unsigned outport, int, const SPathOwner &owner)
{
    // Channels that exist only in the graph are not the processor's own.
    if (auto *c = CollectorOf(owner); c && (outport & kIgnoreChannel) != kIgnoreChannel)
        Record(c->table3, DevicePart(id), inport, outport);
}

// Flags other than 1 still create the table, so a table that exists may have no rows.
void SPathHookWindowOnFlag(const std::wstring &id, unsigned channel, int flag, const SPathOwner &owner)
{
    if (flag == 1)
        RecordWindow(id, channel, L"", owner);
    else if (CollectorOf(owner) && !CollectorOf(owner)->table4)
        CollectorOf(owner)->table4 = std::make_unique<SPathRoadCollector::WindowTable>();
}

// Tests for flag 0 where SPathHookWindowOnFlag tests for 1, and stores the given text instead of
// an empty one.
void SPathHookWindowText(const std::wstring &id, unsigned channel, int flag, const SPathOwner &owner,
                         const std::wstring &text)
{
    if (flag == 0)
        RecordWindow(id, channel, text, owner);
    else if (CollectorOf(owner) && !CollectorOf(owner)->table4)
        CollectorOf(owner)->table4 = std::make_unique<SPathRoadCollector::WindowTable>();
}

void BuildSignalNode(const TVK_RESOURCE_PTR &record, IRuleSource &, DescriptorList &out)
{
    // The cast of an empty record gives null as well, so the builders need no separate test for
    // it.
    auto *r = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<SPathSignal>(r->oid, RT_SIGNAL, r->model);
    node->signal_output = r->output;
    out.push_back(std::move(node));
}

void BuildDistributorNode(const TVK_RESOURCE_PTR &record, IRuleSource &, DescriptorList &out)
{
    auto *r = dynamic_cast<const DISTRIBUTOR_RESOURCE *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<MySPathDevice<SPathDistributor>>(r->oid, RT_DISTRIBUTOR, r->model);
    node->in = r->inport;
    node->out = r->outport;
    // A function rather than a number, because the node asks by model; a distributor answers 2 for
    // any model.
    node->port_count = PortCountTwo;
    out.push_back(std::move(node));
}

void BuildDvsNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out)
{
    auto *r = dynamic_cast<const DVS_RESOURCE *>(record.get());
    // A DVS without inputs gets no node at all.
    if (!r || r->inport.empty())
        return;
    auto node = std::make_unique<MySPathDevice<SPathDVS>>(r->oid, RT_DVS, r->model);
    // A false answer leaves node->in untouched, so the record's own inputs can simply be taken
    // instead. A true answer may still mean an empty list.
    if (!ExpandGroupedInports(*r, node->in))
        node->in = r->inport;
    node->out = r->outport;
    node->rule = rules.ObtainRule(RuleClass::Enable, RT_DVS, r->oid, r->model);
    out.push_back(std::move(node));
}

void BuildMarkBoxNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out)
{
    auto *r = dynamic_cast<const MARK_BOX_RESOURCE *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<MySPathDevice<SPathSwitchDevice>>(r->oid, r->type, r->model);
    const int c = GetBILXChannels(r->model);
    // Only these two models have their BILX ports split into c channels; other boxes keep their
    // ports one to one.
    if (c != 0 && EqualsAny(r->model, {&MORAVIK_NOXA_WIRT3000_MODEL, &MORAVIK_NOXA_DWEZ310X_MODEL})) {
        ExpandBilxOutports(c, r->outport, node->out, r->model);
        for (const auto &p : r->inport)
            ExpandBilxInport(c, p, node->in, r->model, rules);
    } else {
        node->in = r->inport;
        node->out = r->outport;
    }
    out.push_back(std::move(node));
}

void BuildMDeviceNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out)
{
    auto *r = dynamic_cast<const MDEVICE_RESOURCE *>(record.get());
    if (!r)
        return;
    std::vector<SPATH_INPUT_DYNAMIC> grouped;
    // A device with grouped inputs becomes a node without outputs and without a rule. Other
    // devices take the general way through BuildSwitchDeviceNode.
    if (ExpandGroupedInports(*r, grouped)) {
        auto node = std::make_unique<MySPathDevice<SPathSwitchDevice>>(r->oid, r->type, r->model);
        node->in = std::move(grouped);
        out.push_back(std::move(node));
        return;
    }
    BuildSwitchDeviceNode(record, rules, out, nullptr);
}

void BuildMatrixNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out)
{
    auto *r = dynamic_cast<const MATRIX_RESOURCE *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<MySPathDevice<SPathMatrix>>(r->oid, RT_MATRIX, r->model);
    const std::wstring &model = r->model;
    // BILX matrices are finished in this block: they record into table 2 and return before the
    // audio channel and the rule classes below are considered.
    if (EqualsNoCase(model, MORAVIK_NOXA3300BILX_MODEL) || IsBILX1000(model.c_str())) {
        const int c = GetBILXChannels(model);
        if (c != 0) {
            ExpandBilxOutports(c, r->outport, node->out, model);
            for (const auto &p : r->inport)
                ExpandBilxInport(c, p, node->in, model, rules);
        } else {
            node->in = r->inport;
            node->out = r->outport;
        }
        node->on_switch = SPathHookTable2OnFlag;
        node->on_unswitch = SPathHookTable2;
        out.push_back(std::move(node));
        return;
    }
    node->on_switch = SPathHookTable0;
    // Only a positive channel number installs the extra hook; a missing or zero value leaves
    // matrix_param at its default.
    if (const std::wstring *audio = Extra(r->extra, L"SpecifiedAudioChannel"); audio && LeadingInt(*audio) > 0) {
        node->matrix_param = LeadingInt(*audio);
        node->on_matrix_switch = SPathHookTable1;
    }
    const bool recordsRelease =
        (!model.empty() && model.back() == L'*') ||
        EqualsAny(model, {&MORAVIK_RASK01_MODEL, &MORAVIK_PLOV01_MODEL, &MORAVIK_XOMF01_MODEL, &MORAVIK_XOMD01_MODEL});
    // Matrices with a trailing '*' in the model and the four listed ones record releases in the
    // same table as their switches; for the others a release leaves no trace.
    node->on_unswitch = recordsRelease ? SPathHookTable0 : SPathHookIgnore;
    node->in = r->inport;
    node->out = r->outport;
    // Each test that matches asks the factory; the first rule obtained stays
    // (a later class the device cannot take answers empty).
    auto obtain = [&](RuleClass cls) {
        auto rule = rules.ObtainRule(cls, RT_MATRIX, r->oid, model);
        if (!node->rule)
            node->rule = rule;
        return rule;
    };
    // The closing bracket keeps these tests apart: "(ipvideo)" does not match "(ipvideo-in)". A
    // model with both "(ipvideo-in)" and "(ipvideo-out)" asks twice and keeps the first rule that
    // is not empty.
    if (ContainsNoCase(model, L"(ipvideo-in)"))
        obtain(RuleClass::PylkChannel);
    if (EqualsNoCase(model, MORAVIK_RASK01_MODEL))
        DisableFirstInput(*r, obtain(RuleClass::Rask01Inport));
    if (ContainsNoCase(model, L"(ipvideo)"))
        obtain(RuleClass::IpVideoMatrix);
    if (ContainsNoCase(model, L"(ipvideo-out)"))
        obtain(RuleClass::Vethi3000);
    // Must follow the tests that obtain rules, because the mark goes to whatever rule the node
    // holds by now. With no rule, or one of another class, only switch_flag is set.
    if (EqualsNoCase(model, MORAVIK_VETHI3000_MODEL))
        if (const std::wstring *mark = Extra(r->extra, L"EnableMark")) {
            const bool on = EqualsNoCase(*mark, L"true");
            node->switch_flag = on ? 1 : 0;
            if (auto *ip = dynamic_cast<CIpVideoRule *>(node->rule.get()))
                ip->SetMark(on);
        }
    // The input is disabled in the rule returned by this call, even if the node kept an earlier
    // one.
    if (EqualsAny(model, {&MORAVIK_XOMF01_MODEL, &MORAVIK_XOMD01_MODEL}))
        DisableFirstInput(*r, obtain(RuleClass::XOMF01));
    out.push_back(std::move(node));
}

// Makes one input per upstream link, so an input with two links appears twice under the same
// number, each copy with a single headwater entry.
void BuildSwitchDeviceNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out,
                           const std::shared_ptr<CInportRule> &rule)
{
    auto *r = dynamic_cast<const MDEVICE_RESOURCE *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<MySPathDevice<SPathSwitchDevice>>(r->oid, r->type, r->model);
    for (const auto &p : r->inport) {
        // An input without upstream links is kept only for these kinds; with any other kind it is
        // left out of the node.
        if (p.headwater.empty()) {
            if (Carries(p, SO_IPVIDEO) || Carries(p, SO_BRELO) || Carries(p, SO_APPWEB))
                node->in.push_back(p);
            continue;
        }
        for (const auto &link : p.headwater) {
            auto copy = [&](uint32_t channel, SPATH_HEADWATER head) {
                SPATH_INPUT_DYNAMIC c = p;
                c.logicno = channel;
                c.headwater = {std::move(head)};
                node->in.push_back(std::move(c));
            };
            // Links that need no translation are copied as they are: other device types, audio,
            // and channels whose low byte has one of its top three bits set. Channel 0x0121 is
            // copied, 0x0102 goes on to the processor lookup.
            if (link.type != RT_PROCESSOR || Carries(p, SO_AUDIO) || (link.channel & 0xE0) != 0) {
                copy(p.logicno, link);
                continue;
            }
            auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(rules.LookupResource(RT_PROCESSOR, link.oid).get());
            // A link to a processor that cannot be looked up is dropped, and the input with it if
            // this was its only link.
            if (!proc)
                continue;
            if (ContainsNoCase(proc->model, MORAVIK_NOXA3_MODEL) || ContainsNoCase(proc->model, MORAVIK_NOXA1_MODEL) ||
                IsDYRK3000(proc->model.c_str()) || IsNoxa5000(proc->model.c_str())) {
                // Splits the link's channel into slot and channel: 0x0203 is slot 2, channel 3.
                const uint32_t high = (static_cast<uint32_t>(link.channel) >> 8) & 0xFF;
                const uint32_t low = static_cast<uint32_t>(link.channel) & 0xFF;
                auto item = std::find_if(proc->display.begin(), proc->display.end(),
                                         [&](const DISPLAY_OUTPUT &d) { return d.slot == high && d.channel == low; });
                if (item != proc->display.end()) {
                    // Must be the same text that BuildIpaNodes gives the display node, otherwise
                    // the link leads to no node.
                    const std::wstring displayId = FormatDisplayId(proc->oid, *item);
                    if (r->type == RT_PREVIEW) {
                        // A preview device gets eight inputs per display output, one for each
                        // possible screen output of the display node. Input 1 on slot 2, channel 3
                        // starts with 0x01020301, combined with the kIgnoreChannel bits.
                        for (uint32_t k = 1; k <= 8; ++k)
                            copy((p.logicno << 24) | (item->slot << 16) | (item->channel << 8) | k | kIgnoreChannel,
                                 {displayId, kRtProcDisplay, static_cast<int32_t>(kScreenOutputBase + k)});
                    } else {
                        // Other devices connect to the first screen output only.
                        copy(p.logicno, {displayId, kRtProcDisplay, static_cast<int32_t>(kScreenOutputBase + 1)});
                    }
                } else {
                    // Without a display item, the processor's ordinary output with the same slot
                    // and channel is used; if there is none either, the link is dropped.
                    auto port = std::find_if(proc->outport.begin(), proc->outport.end(), [&](const auto &o) {
                        return ((o.logicno >> 8) & 0xFF) == high && (o.logicno & 0xFF) == low;
                    });
                    if (port != proc->outport.end()) {
                        if (Carries(*port, SO_PROCESSOR_KVM_4K)) {
                            const uint32_t h = static_cast<uint32_t>(p.headwater.front().channel);
                            std::vector<uint32_t> numbers = {h & 0xFF};
                            // Further channels are the single digits standing directly before a
                            // comma, so "12," yields 2. Starting at 1 keeps the look back inside
                            // the text.
                            for (size_t i = 1; i < port->desc.size(); ++i)
                                if (port->desc[i] == L',')
                                    numbers.push_back(static_cast<uint32_t>(port->desc[i - 1] - L'0'));
                            // Two channels per number: 0x0201 with the description "2," gives
                            // 0x10201, 0x20201, 0x10202 and 0x20202, the same numbers
                            // ExpandBilxOutports produces for such a port.
                            for (uint32_t n : numbers)
                                for (uint32_t k = 1; k <= 2; ++k)
                                    copy(p.logicno, {proc->oid, RT_PROCESSOR,
                                                     static_cast<int32_t>((h & 0xFFFFFF00u) + n + 0x10000u * k)});
                        } else {
                            copy(p.logicno, {proc->oid, RT_PROCESSOR, static_cast<int32_t>(port->logicno)});
                        }
                    }
                }
            } else {
                copy(p.logicno, link);
            }
            if (IsProcKvmEx(p.support, nullptr)) {
                // The return path for keyboard and mouse. Its number 1 is the channel that
                // BuildProcessorDescriptors names as the source of the processor's KVM inputs.
                SPATH_OUTPUT_STATIC o;
                o.logicno = 1;
                o.support = p.support;
                node->out.push_back(std::move(o));
            }
        }
    }
    if (rule)
        node->rule = rule;
    out.push_back(std::move(node));
}

// ---- port expansion -------------------------------------------------------------------

void ReadChannelGroups(const MDEVICE_RESOURCE &r, std::set<int> &groups)
{
    groups.clear();
    const std::wstring *list = Extra(r.extra, L"list-inport");
    auto each = [&](auto &&take) {
        if (!list)
            return;
        std::vector<std::wstring> pieces;
        SplitByComma(*list, pieces);
        for (const auto &piece : pieces)
            if (!take(LeadingInt(piece)))
                return;
    };
    if (EqualsNoCase(r.model, MORAVIK_NOXA_WIRT3000_MODEL)) {
        const std::wstring *screens = Extra(r.extra, L"N-Screen");
        // A missing or zero "N-Screen" counts as one screen.
        size_t n = screens ? static_cast<unsigned>(LeadingInt(*screens)) : 1;
        if (n == 0)
            n = 1;
        // The size is tested before inserting, and duplicates do not count: with two screens,
        // "3,3,5,7" gives 3 and 5.
        each([&](int v) {
            if (groups.size() >= n)
                return false;
            groups.insert(v);
            return true;
        });
        // Without a usable list, the first n inputs are taken.
        if (groups.empty())
            for (size_t i = 1; i <= n; ++i)
                groups.insert(static_cast<int>(i));
    } else if (EqualsNoCase(r.model, MORAVIK_NOXA_DWEZ310X_MODEL)) {
        // For this model the presence of "N-Screen" caps the groups at 4, whatever its value.
        // There is no default, so without a list the set stays empty.
        const bool capped = Extra(r.extra, L"N-Screen") != nullptr;
        each([&](int v) {
            if (capped && groups.size() >= 4)
                return false;
            groups.insert(v);
            return true;
        });
    }
}

bool ExpandGroupedInports(const MDEVICE_RESOURCE &r, std::vector<SPATH_INPUT_DYNAMIC> &out)
{
    if (!EqualsAny(r.model, {&MORAVIK_NOXA_WIRT3000_MODEL, &MORAVIK_NOXA_DWEZ310X_MODEL}))
        return false;
    std::set<int> groups;
    ReadChannelGroups(r, groups);
    const int c = GetBILXChannels(r.model);
    if (c == 0)
        return false;
    // Cleared only after the tests above, so that a false answer leaves the caller's vector as it
    // was.
    out.clear();
    // Numbers the logical inputs across all ports: a plain port takes one number, a BILX port c of
    // them. With c = 8, a plain port followed by a BILX port covers 1 and 2 to 9.
    int i = 1;
    for (const auto &p : r.inport) {
        // Stops once as many inputs are found as there are groups; an empty set ends here at once
        // and gives an empty list.
        if (out.size() >= groups.size())
            break;
        if (!Carries(p, SO_BILX)) {
            if (groups.count(i)) {
                SPATH_INPUT_DYNAMIC copy = p;
                copy.logicno = static_cast<uint32_t>(i);
                out.push_back(std::move(copy));
            }
            ++i;
            continue;
        }
        uint32_t base = 0;
        // The start of the upstream channels behind the last link. It must agree with the
        // numbering on the sending side, which lies above 0xFF00 for a processor.
        if (!p.headwater.empty()) {
            const auto &last = p.headwater.back();
            base = static_cast<uint32_t>(last.channel - 1) * static_cast<uint32_t>(c);
            if (last.type == RT_PROCESSOR)
                base += 0xFF00;
        }
        uint32_t appended = 0;
        for (int k = 0; k < c; ++k, ++i) {
            if (!groups.count(i))
                continue;
            SPATH_INPUT_DYNAMIC copy = p;
            copy.logicno = static_cast<uint32_t>(i);
            // Upstream channels are handed out without gaps, only for the inputs kept. With c = 8,
            // groups 2 and 5 and a link to channel 1 of a processor, input 2 gets 0xFF01 and input
            // 5 gets 0xFF02.
            if (!copy.headwater.empty())
                copy.headwater.back().channel = static_cast<int32_t>(base + ++appended);
            out.push_back(std::move(copy));
        }
    }
    return true;
}

void ExpandBilxOutports(int c, const std::vector<SPATH_OUTPUT_STATIC> &source, std::vector<SPATH_OUTPUT_STATIC> &out,
                        const std::wstring &model)
{
    const wchar_t *m = model.c_str();
    for (const auto &o : source) {
        // A BILX output whose description marks it as single is not split and is copied unchanged
        // at the end of the chain.
        if (Carries(o, SO_BILX) && !IsSingleBILXStl(o.desc)) {
            uint32_t base = 0;
            if (IsBILX1000(m)) {
                // These models keep the port in the second byte: port 2 yields 0x0201, 0x0202 and
                // so on.
                base = o.logicno << 8;
            } else {
                // Noxa5000 channels start at the port number itself. Other models count c channels
                // per port, most of them above 0xFF00: with c = 8, port 2 yields 0xFF09 to 0xFF10,
                // the range that BuildAudioCardNode looks for.
                base = o.logicno - 1;
                if (!IsNoxa5000(m)) {
                    base *= static_cast<uint32_t>(c);
                    if (!IsDYRK3000(m) && !EqualsNoCase(model, MORAVIK_NOXA3300BILX_MODEL))
                        base += 0xFF00;
                }
            }
            for (int k = 1; k <= c; ++k) {
                SPATH_OUTPUT_STATIC copy = o;
                copy.logicno = base + static_cast<uint32_t>(k);
                out.push_back(std::move(copy));
            }
        } else if (Carries(o, SO_PROCESSOR_KVM_4K)) {
            // The port's own number comes first, then each digit before a comma;
            // BuildSwitchDeviceNode reads the description in the same way.
            std::vector<uint32_t> numbers = {o.logicno & 0xFF};
            for (size_t i = 1; i < o.desc.size(); ++i)
                if (o.desc[i] == L',')
                    numbers.push_back(static_cast<uint32_t>(o.desc[i - 1] - L'0'));
            for (uint32_t n : numbers)
                for (uint32_t k = 1; k <= 2; ++k) {
                    SPATH_OUTPUT_STATIC copy = o;
                    copy.logicno = (o.logicno & 0xFF00) + n + 0x10000u * k;
                    out.push_back(std::move(copy));
                }
        } else {
            out.push_back(o);
        }
    }
}

void ExpandBilxInport(int c, const SPATH_INPUT_DYNAMIC &p, std::vector<SPATH_INPUT_DYNAMIC> &out,
                      const std::wstring &model, const IRuleSource &rules)
{
    const wchar_t *m = model.c_str();
    // Ports that are not to be split pass through with their links unchanged.
    if (c == 0 || !Carries(p, SO_BILX) || (!p.desc.empty() && IsSingleBILXStl(p.desc))) {
        out.push_back(p);
        return;
    }
    // The same numbering by model as in ExpandBilxOutports; a change in one has to be made in the
    // other, or a device's inputs and outputs no longer follow one scheme.
    uint32_t base = 0;
    if (IsNoxa5000(m)) {
        base = p.logicno - 1;
    } else if (IsBILX1000(m)) {
        base = p.logicno << 8;
    } else {
        base = (p.logicno - 1) * static_cast<uint32_t>(c);
        if (!IsDYRK3000(m) && !EqualsNoCase(model, MORAVIK_NOXA3300BILX_MODEL))
            base += 0xFF00;
    }
    // A BILX port without an upstream link yields no inputs at all. It also guarantees the back()
    // calls below an element.
    if (p.headwater.empty())
        return;
    const SPATH_HEADWATER &last = p.headwater.back();
    std::vector<uint32_t> collected;
    // Stays 0 when the upstream device is not found or is of another type; the links then name
    // channels 1 to c.
    uint32_t d = 0;
    const uint32_t channel = static_cast<uint32_t>(last.channel);
    if (last.type == RT_PROCESSOR) {
        if (auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(rules.LookupResource(RT_PROCESSOR, last.oid).get())) {
            // Looks for outputs of the upstream processor whose description decodes to the fibre
            // this link names. Their real numbers take precedence over the computed ones.
            for (const auto &o : proc->outport) {
                int first = 0;
                int second = 0;
                if (Carries(o, SO_BILX) && DecodeFiberBILX(o.desc, &first, &second) &&
                    static_cast<uint32_t>(EncodeDSPChannel(first, second)) == channel)
                    collected.push_back(o.logicno);
            }
            // The computed start follows the upstream processor's model, not the model of the
            // device being built.
            d = channel - 1;
            if (!IsNoxa5000(proc->model.c_str())) {
                d *= static_cast<uint32_t>(c);
                if (!IsDYRK3000(proc->model.c_str()))
                    d += 0xFF00;
            }
        }
    } else if (last.type == RT_MATRIX) {
        if (auto *mx = dynamic_cast<const MATRIX_RESOURCE *>(rules.LookupResource(RT_MATRIX, last.oid).get()))
            d = IsBILX1000(mx->model.c_str()) ? channel << 8 : (channel - 1) * static_cast<uint32_t>(c);
    }
    auto copy = [&](uint32_t k, uint32_t headChannel) {
        SPATH_INPUT_DYNAMIC x = p;
        x.logicno = base + k;
        x.headwater.back().channel = static_cast<int32_t>(headChannel);
        out.push_back(std::move(x));
    };
    // With outputs found, there are only as many inputs as outputs, and at most c: five outputs
    // and c = 8 give five inputs. Otherwise all c are made with consecutive upstream channels.
    if (!collected.empty()) {
        for (uint32_t k = 1; k <= collected.size() && k <= static_cast<uint32_t>(c); ++k)
            copy(k, collected[k - 1]);
    } else {
        for (uint32_t k = 1; k <= static_cast<uint32_t>(c); ++k)
            copy(k, d + k);
    }
}

// ---- processor ids ----------------------------------------------------------------

std::wstring FormatProcChannelId(const std::wstring &source, uint32_t channel)
{
    return shared::DecimalText16(channel >> 8) + L"-" + shared::DecimalText16(channel & 0xFF) + L"|" + source;
}

std::wstring FormatDisplayId(const std::wstring &processorId, const DISPLAY_OUTPUT &item)
{
    return item.ip + L":" + shared::DecimalText16(item.slot) + L"-" + shared::DecimalText16(item.channel) + L"|" + processorId;
}

std::wstring FormatGroupId(const std::wstring &processorId, const DISPLAY_OUTPUT &item)
{
    return item.ip + L"|" + processorId;
}

std::wstring FormatPairBoardId(const std::wstring &processorId, const DISPLAY_OUTPUT &item)
{
    // The subtraction is unsigned, so channel 0 wraps to a large number and falls to the second
    // pair: 1 and 2 give "_1_2|", anything else "_3_4|".
    return item.ip + (item.channel - 1u < 2u ? L"_1_2|" : L"_3_4|") + processorId;
}

std::wstring FormatQuadBoardId(const std::wstring &processorId, const DISPLAY_OUTPUT &item)
{
    return item.ip + (item.channel - 1u < 4u ? L"_5_6_7_8|" : L"_1_2_3_4|") + processorId;
}

uint32_t SlotChannelCode(const DISPLAY_OUTPUT &item, uint8_t index)
{
    // Leaves out the item's channel, as it serves whole groups: slot 2, index 3 gives 0x20003 plus
    // the kIgnoreChannel bits. SlotPortChannelCode adds the channel in the second byte, 0x20103
    // for channel 1.
    return (item.slot << 16) | index | kIgnoreChannel;
}

uint32_t SlotPortChannelCode(const DISPLAY_OUTPUT &item, uint8_t index)
{
    return (item.slot << 16) | (item.channel << 8) | index | kIgnoreChannel;
}

// Identifies the screen by its position in the wall, row before column, where FormatDisplayId uses
// address, slot and channel.
std::wstring RPO_DISPLAY_RESOURCE2::GetId() const
{
    return shared::DecimalText16(item->cube.y) + L"-" + shared::DecimalText16(item->cube.x) + L"|" + *processorId;
}

uint32_t RPO_DISPLAY_RESOURCE2::GetChannelCode(uint8_t index) const
{
    return (static_cast<uint32_t>(item->cube.y) << 16) | (static_cast<uint32_t>(item->cube.x) << 8) | index |
           kIgnoreChannel;
}

// SPathHookAudioCard recognises the card by this prefix, so the two must change together.
std::wstring ProcAudioCardId(const std::wstring &processorId) { return L"Audio|" + processorId; }

std::set<std::wstring> WallIdsOf(const PROCESSOR_RESOURCE &record)
{
    std::set<std::wstring> walls;
    const std::wstring *text = Extra(record.extra, L"wallID");
    if (!text)
        return walls;
    std::wstring::size_type start = 0;
    while (start <= text->size()) {
        auto end = text->find(L'?', start);
        if (end == std::wstring::npos)
            end = text->size();
        if (end > start)
            walls.insert(text->substr(start, end - start));
        start = end + 1;
    }
    return walls;
}

// ---- IP channel descriptions -------------------------------------------------------

void SplitByComma(const std::wstring &text, std::vector<std::wstring> &pieces)
{
    pieces.clear();
    std::wstring::size_type start = 0;
    while (start <= text.size()) {
        auto end = text.find(L',', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

IpChannelDesc ParseIpChannelDesc(const std::wstring &text, bool isIp)
{
    IpChannelDesc d;
    // The defaults hold only for an empty text: 2 by 2 for IP video, 1 by 1 for other inputs.
    d.a = d.b = isIp ? 2 : 1;
    std::vector<std::wstring> pieces;
    SplitByComma(text, pieces);
    if (pieces.size() == 2) {
        d.model = pieces[0];
        // Two pieces pack both sizes into one number, a in the low four bits and b above them:
        // "m,36" is 0x24, so a = 4 and b = 2.
        const int v = LeadingInt(pieces[1]);
        if (v != 0) {
            d.a = v & 0xF;
            d.b = v >> 4;
        } else {
            d.a = d.b = 1;
        }
    } else if (pieces.size() == 5) {
        d.model = pieces[0];
        // Five pieces are model, b, a, group and group size: "m,2,3,g1,4" gives b = 2, a = 3 and
        // group g1 of size 4. A zero size counts as 1.
        d.b = LeadingInt(pieces[1]);
        if (d.b == 0)
            d.b = 1;
        d.a = LeadingInt(pieces[2]);
        if (d.a == 0)
            d.a = 1;
        d.group = pieces[3];
        d.groupSize = static_cast<unsigned>(LeadingInt(pieces[4]));
    } else {
        // With any other number of pieces the whole text, commas included, is the model.
        d.model = text;
        if (!text.empty())
            d.a = d.b = 1;
    }
    return d;
}

// ---- display outputs -----------------------------------------------------------------

std::unique_ptr<DisplayNode> BuildDisplayNode(const RPO_DISPLAY_RESOURCE &r, SPathSwitchDevice &feeder,
                                              std::vector<SPATH_OUTPUT_STATIC> &feederOutputs, uint32_t limit,
                                              const std::wstring &model)
{
    auto display = std::make_unique<DisplayNode>(r.GetId(), kRtProcDisplay, model);
    // The caller's limit can only lower the capacity of the record, not raise it.
    const uint32_t n = std::min(r.capacity, limit);
    auto *processor = dynamic_cast<SPathProcessor *>(&feeder);
    for (uint32_t i = 1; i <= n; ++i) {
        // One code serves as the feeder's output, the display's input and the channel in the link
        // between them; that equality is what connects the two nodes.
        const uint32_t code = r.GetChannelCode(static_cast<uint8_t>(i));
        SPATH_OUTPUT_STATIC o;
        o.logicno = code;
        o.support = {SO_DRGB};
        // Only outputs directly on a processor carry the name. A screen behind a group node is fed
        // by a display and gets none.
        if (feeder.type == RT_PROCESSOR && !r.name.empty()) {
            o.desc = r.name;
            if (processor)
                processor->port_texts[code] = r.name;
        }
        feederOutputs.push_back(std::move(o));
        SPATH_INPUT_DYNAMIC in;
        in.logicno = code;
        in.desc = r.inputDesc;
        in.support = {SO_DRGB};
        in.headwater.push_back({feeder.id, feeder.type, static_cast<int32_t>(code)});
        display->in.push_back(std::move(in));
    }
    // These numbers are the ones BuildSwitchDeviceNode links to when a device takes its picture
    // from a screen.
    if (r.ownOutputs)
        for (uint32_t i = 1; i <= n; ++i) {
            SPATH_OUTPUT_STATIC o;
            o.logicno = kScreenOutputBase + i;
            o.support = {SO_DRGB};
            display->out.push_back(std::move(o));
        }
    display->odd_even_display = r.group ? 1 : 0;
    return display;
}

// ---- processor descriptors --------------------------------------------------------

namespace {

// The KVM-4K channel adjustment of a processor port whose description lists
// no further channels.
uint32_t Kvm4kChannel(const SPATH_BASE_CHANNEL &p, const std::wstring &desc)
{
    bool has4k = false;
    IsProcKvmEx(p.support, &has4k);
    if (!has4k || desc.find(L',') != std::wstring::npos)
        return p.logicno;
    // Puts the first of the two sub-channels for this number into the third byte: for 0x0203 it is
    // 3 * 2 - 1 = 5, giving 0x50203.
    const uint32_t low = p.logicno & 0xFF;
    return p.logicno | ((low * 2 - 1) << 16);
}

// An input that fans out into several logical inputs (IP video, or the
// sub-channels of a KVM-4K input).
void BuildIpVideoInput(const std::wstring &model, const SPATH_INPUT_DYNAMIC &p, ProcessorNode &proc, bool applyRule,
                       const IRuleSource &rules, DescriptorList &out, std::wstring &descSeen)
{
    const bool isIp = Carries(p, SO_IPVIDEO) || Carries(p, SO_IPVIDEO_4K);
    // Stays empty unless the processor has an IP video rule; the rule steps further down are then
    // skipped and only the nodes are built.
    std::shared_ptr<CInportRule> rule;
    if (isIp)
        if (auto found = rules.FindRule(proc.id); dynamic_cast<CIpVideoRule *>(found.get()))
            rule = found;
    auto node = std::make_unique<MySPathDevice<SPathDistributor>>(FormatProcChannelId(proc.id, p.logicno),
                                                                  kRtProcDistributor, model);
    node->rule = rule;
    // The distributor takes over the physical input. The processor itself sees only the logical
    // inputs made from the distributor's outputs below.
    node->in.push_back(p);
    std::wstring desc = p.desc;
    std::vector<uint32_t> digits;
    if (!p.support.empty() && *p.support.begin() == SO_PROCESSOR_KVM_4K) {
        for (size_t i = 1; i < p.desc.size(); ++i)
            if (p.desc[i] == L',') {
                const uint32_t digit = static_cast<uint32_t>(p.desc[i - 1] - L'0');
                digits.push_back(digit);
                SPATH_INPUT_DYNAMIC extra = p;
                extra.logicno = (p.logicno & 0xFFFFFF00u) + digit;
                node->in.push_back(std::move(extra));
            }
        // The port's own number goes in front so that digits and node->in run in parallel; the
        // output loop steps through both together.
        digits.insert(digits.begin(), p.logicno & 0xF);
        // The list is not an IP description, so it is emptied before parsing. The caller gets the
        // empty text back through descSeen, and Kvm4kChannel then finds no comma and adjusts the
        // channel.
        desc.clear();
    }
    node->port_signal_count = p.outputCount == 4 ? SubChannelsFour : SubChannelsTwo;
    const IpChannelDesc parsed = ParseIpChannelDesc(desc, isIp);
    auto *deviceRule = dynamic_cast<CDeviceRule *>(rule.get());
    bool wide = false;
    if (Carries(p, SO_IPVIDEO_4K)) {
        auto &last = node->in.back();
        last.logicno |= kIgnoreChannel;
        last.desc = parsed.model;
        // The additional 4K input that BuildProcessorDescriptors makes comes with applyRule false,
        // so it appears in the graph without registering screens in the rule.
        if (deviceRule && applyRule) {
            deviceRule->AddMaxScreen(last.logicno, *p.support.begin(), parsed.a * parsed.b);
            if (!parsed.group.empty())
                deviceRule->InitGroupDecoder(parsed.group, last.logicno, parsed.groupSize);
            if (!p.desc.empty())
                deviceRule->SetSpecialIPChannel(last.logicno, p.desc);
        }
        wide = true;
    }
    const uint32_t perInput = p.outputCount > 0 ? static_cast<uint32_t>(p.outputCount) : 1;
    // Each listed KVM channel brings its own set of outputs.
    const uint32_t count = digits.empty() ? perInput : perInput * static_cast<uint32_t>(digits.size());
    size_t current = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        SPATH_OUTPUT_STATIC o;
        o.support = p.support;
        if (digits.empty()) {
            // The sub-channel goes into the top byte: output 2 of 0x0102 is 0x02000102, or
            // 0xF2000102 for a 4K input.
            o.logicno = p.logicno | ((wide ? (i | 0xF0) : i) << 24);
        } else {
            const uint32_t d = digits.front();
            // For 0x0203 without further channels the two outputs are 0x50203 and 0x60203, the
            // first being what Kvm4kChannel returns. For i = 1 the unsigned i - 2 wraps, and
            // adding 2 * d brings it back into range.
            o.logicno = ((i - 2 + 2 * d) << 16) + ((p.logicno >> 8) << 8) + d;
            // Ties the output to the one input it may be fed from; otherwise each output could
            // draw on any of the listed channels.
            o.availableinput.insert(node->in[current].logicno);
            // Moves on to the next input after its share of outputs. The last digit is never
            // removed, so front() stays valid.
            if (i % perInput == 0 && digits.size() > 1) {
                digits.erase(digits.begin());
                if (current + 1 < node->in.size())
                    ++current;
            }
        }
        SPATH_INPUT_DYNAMIC logical;
        logical.logicno = o.logicno;
        logical.support = p.support;
        logical.desc = parsed.model;
        logical.headwater.push_back({node->id, kRtProcDistributor, static_cast<int32_t>(o.logicno)});
        proc.in.push_back(std::move(logical));
        if (deviceRule && applyRule && wide) {
            deviceRule->AddMaxScreen(o.logicno, *p.support.begin(), parsed.a * parsed.b);
            // The 4K sub-channels start out disabled in the rule.
            deviceRule->SetEnableInport(o.logicno, SO_IPVIDEO_4K, false);
            node->on_decoder_unbind = SPathHookWindowText;
        }
        node->out.push_back(std::move(o));
    }
    descSeen = desc;
    out.push_back(std::move(node));
}

void BuildProcDistributor(const std::wstring &model, const SPATH_INPUT_DYNAMIC &p, const std::wstring &prefix,
                          ProcessorNode &proc, DescriptorList &out)
{
    // The prefix separates the ids of dual-link and DP distributors, which are otherwise made from
    // the same processor id and channel.
    auto node = std::make_unique<MySPathDevice<SPathDistributor>>(FormatProcChannelId(prefix + proc.id, p.logicno),
                                                                  kRtProcDistributor, model);
    node->port_signal_count = SPathProcessorChannelCount;
    node->in.push_back(p);
    for (uint32_t i = 1; i <= 4; ++i) {
        // Four sub-channels in the top byte: 0x0102 becomes 0x01000102 to 0x04000102, used on both
        // sides of the link.
        const uint32_t channel = (i << 24) | p.logicno;
        SPATH_OUTPUT_STATIC o;
        o.logicno = channel;
        o.support = p.support;
        node->out.push_back(std::move(o));
        SPATH_INPUT_DYNAMIC logical;
        logical.logicno = channel;
        logical.support = p.support;
        logical.desc = p.desc;
        logical.headwater.push_back({node->id, kRtProcDistributor, static_cast<int32_t>(channel)});
        proc.in.push_back(std::move(logical));
    }
    out.push_back(std::move(node));
}

// Moves the audio ports of a processor into a matrix node of their own and rewrites proc.in and
// proc.out on the way. It has to run after the physical ports are complete, because ports added
// later are not looked at.
void BuildAudioCardNode(ProcessorNode &proc, DescriptorList &out)
{
    if (std::none_of(proc.in.begin(), proc.in.end(), [](const auto &p) { return Carries(p, SO_AUDIO); }))
        return;
    auto card = std::make_unique<MySPathDevice<SPathMatrix>>(ProcAudioCardId(proc.id), RT_MATRIX, proc.model);
    for (auto &p : proc.in) {
        const uint32_t channel = (p.logicno & 0xFF) | 0xF100;
        if (Carries(p, SO_BILX)) {
            if (p.logicno >= 0xFF09 && p.logicno <= 0xFF10) {
                // The copy is taken before the processor's input gets its new link; the other way
                // round the card would name itself as its own source. Input 0xFF09 becomes card
                // input 0xF109, and the processor can also receive it from card output 0xF101.
                card->in.push_back(p);
                card->in.back().logicno = channel;
                p.headwater.push_back({card->id, RT_MATRIX, static_cast<int32_t>(channel - 8)});
            } else if (p.logicno >= 0xFF01 && p.logicno <= 0xFF08) {
                // The lower eight channels also take sound from the processor itself, eight
                // channels further up: 0xFF01 is fed from 0xFF09 as well.
                card->in.push_back(p);
                card->in.back().logicno = channel;
                card->in.back().headwater.push_back({proc.id, RT_PROCESSOR, static_cast<int32_t>(p.logicno + 8)});
            }
        } else if (Carries(p, SO_AUDIO)) {
            // A plain audio input moves to the card entirely; clearing its kinds marks it for
            // removal from the processor below.
            card->in.push_back(p);
            card->in.back().logicno = channel;
            p.support.clear();
        }
    }
    // Outputs in the BILX range or below 0xFF are mirrored on the card. Those carrying audio leave
    // the processor, the others stay on both nodes.
    for (auto &o : proc.out)
        if ((o.logicno >= 0xFF01 && o.logicno <= 0xFF10) || o.logicno < 0xFF) {
            card->out.push_back(o);
            card->out.back().logicno = (o.logicno & 0xFF) | 0xF100;
            if (Carries(o, SO_AUDIO))
                o.support.clear();
        }
    // Runs after the loops so that no port is removed while they walk the vectors.
    std::erase_if(proc.in, [](const auto &p) { return p.support.empty(); });
    std::erase_if(proc.out, [](const auto &o) { return o.support.empty(); });
    card->on_switch = SPathHookAudioCard;
    card->on_unswitch = SPathHookProcessor;
    out.push_back(std::move(card));
}

} // namespace

ProcessorNode &BuildProcessorDescriptors(const PROCESSOR_RESOURCE &r, const std::set<int> &virtualInputs,
                                         const DisplayMap &displays, DescriptorList &out, uint32_t limit, bool *dyrk,
                                         IRuleSource &rules)
{
    const std::wstring &model = r.model;
    auto proc = std::make_unique<ProcessorNode>(r.oid, RT_PROCESSOR, model);
    proc->is_device_usable = SPathProcessorUsable;
    bool wideMode = false;
    // A rule of another class is not taken over here, and 4K mode then stays off.
    if (auto rule = rules.FindRule(r.oid); auto *ip = dynamic_cast<CIpVideoRule *>(rule.get())) {
        proc->rule = rule;
        wideMode = ip->Is4kEnabled();
    }
    const int c = GetBILXChannels(model);
    // Only ever set to true; the caller has to initialise it.
    if (IsDYRK3000(model.c_str()) && dyrk)
        *dyrk = true;
    if (c != 0)
        ExpandBilxOutports(c, r.outport, proc->out, model);
    else
        proc->out = r.outport;
    const bool special = IsNoxa5000(model.c_str()) || IsDYRK3000(model.c_str());
    auto *deviceRule = dynamic_cast<CDeviceRule *>(proc->rule.get());

    for (const auto &p : r.inport) {
        std::wstring desc = p.desc;
        // In 4K mode an odd IP channel also gets a joint input with the next one, both numbers in
        // one byte: for 0x0101 the low byte becomes 0x21, plus the kIgnoreChannel bits. The
        // ordinary input is still built below.
        if (wideMode && Carries(p, SO_IPVIDEO) && (p.logicno & 1)) {
            SPATH_INPUT_DYNAMIC wide = p;
            wide.logicno = p.logicno | kIgnoreChannel | (((p.logicno & 0xF) + 1) << 4);
            wide.outputCount = 2;
            wide.support = {SO_IPVIDEO_4K};
            std::wstring ignored;
            BuildIpVideoInput(model, wide, *proc, false, rules, out, ignored);
        }
        // The order of these tests matters: an input with several outputs gets its distributor
        // whatever its kind, so the 4K branch below sees only single ones.
        if (p.outputCount > 1) {
            BuildIpVideoInput(model, p, *proc, special, rules, out, desc);
        } else if (Carries(p, SO_DUAL_LINK)) {
            BuildProcDistributor(model, p, PREFIX_DUAL_LINK_ID, *proc, out);
        } else if (Carries(p, SO_DP)) {
            BuildProcDistributor(model, p, PREFIX_DP_ID, *proc, out);
        } else if (c != 0 && Carries(p, SO_BILX)) {
            ExpandBilxInport(c, p, proc->in, model, rules);
        } else if (Carries(p, SO_IPVIDEO_4K)) {
            proc->in.push_back(p);
            proc->in.back().logicno |= kIgnoreChannel;
        } else {
            proc->in.push_back(p);
            if (special) {
                SPATH_INPUT_DYNAMIC &copy = proc->in.back();
                // On these models the description also holds screen counts and a group. The node
                // keeps only the model part, and the rest goes to the rule.
                const IpChannelDesc parsed = ParseIpChannelDesc(p.desc, Carries(p, SO_IPVIDEO));
                copy.desc = parsed.model;
                if (deviceRule && Carries(p, SO_IPVIDEO)) {
                    deviceRule->AddMaxScreen(copy.logicno, SO_IPVIDEO, parsed.a * parsed.b);
                    if (!parsed.group.empty())
                        deviceRule->InitGroupDecoder(parsed.group, copy.logicno, parsed.groupSize);
                    if (!copy.desc.empty())
                        deviceRule->SetSpecialIPChannel(copy.logicno, copy.desc);
                }
            }
        }
        if (IsProcKvmEx(p.support, nullptr) && !p.headwater.empty()) {
            const SPATH_HEADWATER &first = p.headwater.front();
            // Control runs against the picture: the device that feeds this input gets a further
            // node under its own id, whose input 1 is fed by a new KVM output of the processor.
            auto kvm = std::make_unique<MySPathDevice<SPathSwitchDevice>>(first.oid, first.type, L"");
            SPATH_OUTPUT_STATIC o;
            o.logicno = Kvm4kChannel(p, desc);
            o.support = {SO_PROCESSOR_KVM};
            o.desc = p.desc;
            o.code = p.code;
            SPATH_INPUT_DYNAMIC in;
            in.logicno = 1;
            in.support = {SO_PROCESSOR_KVM};
            in.desc = p.desc;
            in.code = p.code;
            in.headwater.push_back({r.oid, RT_PROCESSOR, static_cast<int32_t>(o.logicno)});
            proc->out.push_back(std::move(o));
            kvm->in.push_back(std::move(in));
            out.push_back(std::move(kvm));
        }
    }
    // The opposite case: a KVM output of the record becomes an input of the processor, fed from
    // output 1 of the box named after the description.
    for (const auto &o : r.outport) {
        if (!IsProcKvmEx(o.support, nullptr))
            continue;
        SPATH_INPUT_DYNAMIC in;
        in.logicno = Kvm4kChannel(o, o.desc);
        in.support = {SO_PROCESSOR_KVM};
        in.desc = o.desc;
        in.code = o.code;
        std::wstring box;
        makeKvmDevId(r.oid, o.desc, box);
        in.headwater.push_back({box, RT_MDEVICE, 1});
        proc->in.push_back(std::move(in));
    }
    BuildAudioCardNode(*proc, out);
    // Virtual inputs are numbered upwards in the order of the set, one for each kind.
    uint32_t virtualChannel = 0xF0000001u;
    for (int k : virtualInputs) {
        SPATH_INPUT_DYNAMIC v;
        v.logicno = virtualChannel++;
        v.support = {k};
        v.outputCount = 1;
        proc->in.push_back(std::move(v));
    }
    for (const auto &[feeder, fed] : displays) {
        auto owned = BuildDisplayNode(*feeder, *proc, proc->out, limit, model);
        // The reference survives the move into the list, since only the owning pointer moves. The
        // screens behind the display need it as their feeder.
        DisplayNode &display = *owned;
        out.push_back(std::move(owned));
        for (const RPO_DISPLAY_RESOURCE *screen : fed)
            out.push_back(BuildDisplayNode(*screen, display, display.out, limit, model));
    }
    proc->wall_info = WallIdsOf(r);
    // The node belongs to the list, so the returned reference is valid only as long as the list
    // keeps it.
    ProcessorNode &result = *proc;
    out.push_back(std::move(proc));
    return result;
}

void BuildIpaNodes(const PROCESSOR_RESOURCE &r, IRuleSource &rules, DescriptorList &out)
{
    // Screens per display output: normally 8, and 4 for the two models and the firmware case
    // below.
    uint32_t capacity = 8;
    if (EqualsNoCase(r.dispModel, L"Moravik DYRK3000A") || EqualsNoCase(r.dispModel, L"Moravik DYRK3000M"))
        capacity = 4;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    // All three parts of the version must be readable. Version 2.0.8 or older with units at least
    // 1600 wide or 1200 high gets 4; 2.0.9, 2.1.0 or a version of two parts keeps 8.
    if (!r.commversion.empty() && swscanf(r.commversion.c_str(), L"%u.%u.%u", &major, &minor, &patch) == 3 &&
        (major < 2 || (major == 2 && minor == 0 && patch <= 8)) && (r.unitwidth >= 1600 || r.unitheight >= 1200))
        capacity = 4;
    // The display map holds plain pointers to these records, so the list must outlive the call of
    // BuildProcessorDescriptors.
    std::list<std::unique_ptr<RPO_DISPLAY_RESOURCE>> records;
    std::map<std::wstring, size_t> groupOf;
    DisplayMap map;
    auto add = [&](const DISPLAY_OUTPUT &item) {
        records.push_back(
            std::make_unique<RPO_DISPLAY_RESOURCE>(capacity, true, FormatDisplayId, SlotPortChannelCode, r.oid, item));
        const RPO_DISPLAY_RESOURCE *screen = records.back().get();
        // The index is the position the group is about to take in the map, correct only because a
        // new group is appended right after.
        auto [it, inserted] = groupOf.try_emplace(item.ip, map.size());
        if (inserted) {
            // Outputs with the same address share one group node between the processor and their
            // screens. It is built from the first such output and has no screen outputs of its
            // own.
            records.push_back(
                std::make_unique<RPO_DISPLAY_RESOURCE>(capacity, false, FormatGroupId, SlotChannelCode, r.oid, item));
            records.back()->group = true;
            map.push_back({records.back().get(), {}});
        }
        map[it->second].second.push_back(screen);
    };
    for (const auto &item : r.display)
        add(item);
    for (const auto &device : r.lstdisplaydev)
        for (const auto &item : device.display)
            add(item);
    // The limit is set to the largest value so that the capacity chosen above alone decides.
    ProcessorNode &proc = BuildProcessorDescriptors(r, {}, map, out, 0xFFFFFFFFu, nullptr, rules);
    // Takes the rule whatever its class, where the builder accepted only an IP video rule.
    proc.rule = rules.FindRule(r.oid);
    proc.on_unswitch = SPathHookProcessor;
    proc.on_decoder_bind = SPathHookWindowOnFlag;
    proc.on_decoder_unbind = SPathHookWindowText;
}

// ---- connection string ------------------------------------------------------------

namespace {

// Works on its own copy, so the record keeps its line feeds.
std::wstring WithoutLineFeeds(std::wstring value)
{
    value.erase(std::remove(value.begin(), value.end(), L'\n'), value.end());
    return value;
}

} // namespace

std::wstring MakeProcessorConnectString(const PROCESSOR_RESOURCE &r)
{
    auto num = [](uint32_t v) { return shared::DecimalText16(v); };
    std::wstring s = r.ctrlstring;
    s += L"&l=" + num(r.unitwidth * r.beginindex.x);
    s += L"&t=" + num(r.unitheight * r.beginindex.y);
    // The end index is inclusive, hence the added 1: units 1920 wide from column 1 to 2 give an
    // offset of 1920 and a width of 3840.
    s += L"&mw=" + num((r.endindex.x - r.beginindex.x + 1u) * r.unitwidth);
    s += L"&mh=" + num((r.endindex.y - r.beginindex.y + 1u) * r.unitheight);
    s += L"&ww=" + num(r.column * r.unitwidth);
    s += L"&wh=" + num(r.row * r.unitheight);
    s += L"&ProtocolVersion=" + r.commversion;
    struct Param {
        // A reference to the constant key, which outlives the loop.
        const std::wstring &key;
        bool dropLineFeeds;
    };
    for (const Param &p : {Param{PROC_SLAVEIP, false}, Param{PROC_USERNAME, true}, Param{PROC_PASSWORD, true}}) {
        auto it = r.extra.find(p.key);
        // Absent and empty values leave the parameter out altogether instead of sending an empty
        // one.
        if (it == r.extra.end() || it->second.empty())
            continue;
        s += L"&" + p.key + L"=" + (p.dropLineFeeds ? WithoutLineFeeds(it->second) : it->second);
    }
    return s;
}

// Returns the key of the first credential containing '&', '=' or '/', the user name before the
// password. MakeProcessorConnectString joins values with '&' and '=' unescaped, so such a
// character would change how the string divides. A missing credential is not refused.
std::optional<std::wstring> RefusedCredential(const PROCESSOR_RESOURCE &r)
{
    for (const std::wstring *key : {&PROC_USERNAME, &PROC_PASSWORD}) {
        auto it = r.extra.find(*key);
        if (it != r.extra.end() && it->second.find_first_of(L"&=/") != std::wstring::npos)
            return *key;
    }
    return std::nullopt;
}

} // namespace qsv
