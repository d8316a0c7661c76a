// The builder table of the path-finder front (one builder per resource
// type) and the processor builder, which picks a processor's form by its
// model: the common processor descriptors, the Noxa3 screens grouped per IP,
// or the processors built from their boards (board_builders.h). It sits
// above the descriptor builders (path_descriptors.*) and the board builders,
// so neither of them needs the other's sources.
#include "device_builders.h"

#include "board_builders.h"
#include "path_descriptors_p.h"

#include "channel_rules.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>

namespace qsv {

namespace {

// The form DispatchOf picks and BuildProcessorNodes switches on. The rule class is chosen apart
// from it, so two models can share a form and differ in rule: "Moravik RASK-41" takes the Noxa5000
// form with a Grob01 rule.
enum class Builder {
    Barvo,
    Dova,
    Noxa1,
    Default,
    Zylo,
    Noxa300i,
    Ipa,
    Noxa5000,
    Dyrk3000,
    Tessik,
    Vask,
    Orv,
    Tirvo,
    None
};

struct Dispatch {
    Builder builder;
    // Empty when no rule is obtained ahead of the build; Default, Zylo, Tessik and Orv then obtain
    // theirs inside the switch of BuildProcessorNodes.
    std::optional<RuleClass> rule;
    std::wstring ruleModel; // empty: the processor's model
};

// The first match wins and many tests accept a part of the name, so their order decides for a
// model that fits several. A new model whose name contains an earlier constant has to be tested
// above that constant.
Dispatch DispatchOf(const std::wstring &model)
{
    const wchar_t *m = model.c_str();
    if (ContainsNoCase(model, MORAVIK_BARVO_MODEL))
        return {Builder::Barvo, RuleClass::IPChannel, {}};
    // The bare MORAVIK_MODEL is compared whole: as a substring test it would also take longer
    // names containing it before the tests below could see them.
    if (ContainsNoCase(model, MORAVIK_DOVA_MODEL) || EqualsNoCase(model, MORAVIK_MODEL))
        return {Builder::Dova, RuleClass::IPChannel, {}};
    if (ContainsNoCase(model, MORAVIK_NOXA1_MODEL))
        return {Builder::Noxa1, RuleClass::IPChannel, {}};
    if (ContainsNoCase(model, MORAVIK_PYRN_MODEL) || ContainsNoCase(model, MORAVIK_ZYLO_MODEL))
        return {ContainsNoCase(model, MORAVIK_ZYLO_MODEL) ? Builder::Zylo : Builder::Default, std::nullopt, {}};
    if (IsNoxa5000(m))
        return {Builder::Noxa5000, RuleClass::Noxa5000Channel, {}};
    if (ContainsNoCase(model, MORAVIK_NOXA3_MODEL) || IsNoxa3000MP(m)) {
        // Only the exact name gets the Noxa300i form; a longer name that contains it goes on to
        // Ipa, as does whatever IsNoxa3000MP accepts.
        if (EqualsNoCase(model, MORAVIK_NOXA300I_MODEL) && !IsNoxa3000MP(m))
            return {Builder::Noxa300i, std::nullopt, {}};
        // The rule is requested under the fixed name "IPA", so these models all look the same to
        // ObtainRule.
        return {Builder::Ipa, RuleClass::IPAChannel, L"IPA"};
    }
    if (IsDYRK3000(m))
        return {Builder::Dyrk3000, RuleClass::DYRK3000Channel, {}};
    if (ContainsNoCase(model, MORAVIK_TESSIK_MODEL))
        return {Builder::Tessik, std::nullopt, {}};
    if (ContainsNoCase(model, MORAVIK_VASK3000_MODEL))
        return {Builder::Vask, RuleClass::IPAChannel, MORAVIK_VASK3000_MODEL};
    for (const std::wstring *orv :
         {&MORAVIK_ORV600_MODEL, &MORAVIK_ORV300_MODEL, &MORAVIK_ORV300N_MODEL, &MORAVIK_ORV620T_MODEL})
        if (ContainsNoCase(model, *orv))
            return {Builder::Orv, std::nullopt, {}};
    if (IsTirVo(m))
        return {Builder::Tirvo, RuleClass::TirVo, {}};
    if (ContainsNoCase(model, L"Moravik RASK-41"))
        return {Builder::Noxa5000, RuleClass::Grob01, {}};
    if (ContainsNoCase(model, MORAVIK_JALVO_MODEL))
        return {Builder::None, std::nullopt, {}};
    // An unrecognised model is still built, in the Default form; only MORAVIK_JALVO_MODEL is left
    // out on purpose.
    return {Builder::Default, std::nullopt, {}};
}

SPATH_INPUT_DYNAMIC DefaultInput(int output)
{
    SPATH_INPUT_DYNAMIC p;
    p.logicno = 1;
    p.support = {output};
    return p;
}

// Every display of the record as a screen of one capacity.
void AddScreens(const PROCESSOR_RESOURCE &r, std::list<std::unique_ptr<RPO_DISPLAY_RESOURCE>> &records, DisplayMap &map,
                const std::function<uint32_t(const DISPLAY_OUTPUT &)> &capacity)
{
    for (const auto &item : r.display) {
        // The map holds raw pointers into `records`, so the caller has to keep `records` alive
        // until the descriptors are built from the map.
        records.push_back(std::make_unique<RPO_DISPLAY_RESOURCE>(capacity(item), true, FormatDisplayId,
                                                                 SlotPortChannelCode, r.oid, item));
        map.push_back({records.back().get(), {}});
    }
}

// Capacity depends on the other displays at the same IP: 4 while they all use channels 1 and 2, 2
// for all of them once one uses another channel. A unit of 1920x1080 halves that, giving 2 or 1.
uint32_t Noxa1Capacity(const PROCESSOR_RESOURCE &r, const DISPLAY_OUTPUT &item)
{
    bool low = true;
    for (const auto &d : r.display)
        if (d.ip == item.ip && d.channel != 1 && d.channel != 2)
            low = false;
    uint32_t capacity = low ? 4 : 2;
    if (r.unitwidth > 1919 || r.unitheight > 1079)
        capacity /= 2;
    return capacity;
}

void BuildNoxa300i(const PROCESSOR_RESOURCE &r, IRuleSource &rules, DescriptorList &out)
{
    // Reaching either limit is enough: 1600x900 gives 4, 1280x1024 gives 8.
    const uint32_t base = (r.unitwidth >= 1600 || r.unitheight >= 1200) ? 4 : 8;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    bool newer = false;
    // Newer means above 1.1.2: "1.1.3" and "1.2.0" pass, "1.1.2" does not. Text without three
    // leading numbers, such as "1.2" or an empty version, counts as old and so gets the tighter
    // limit.
    if (swscanf(r.commversion.c_str(), L"%u.%u.%u", &major, &minor, &patch) == 3)
        newer = major > 1 || (major == 1 && minor > 1) || (major == 1 && minor == 1 && patch > 2);
    const bool firmware = !newer;
    std::list<std::unique_ptr<RPO_DISPLAY_RESOURCE>> records;
    DisplayMap map;
    uint32_t limit = 8;
    for (const auto &item : r.display) {
        uint32_t same = 0;
        // Displays share a base capacity per IP and block of four channels: 1-4 form one block,
        // 5-8 the next. The count includes the item itself. With base 8, three displays in a block
        // get 8 / 3 = 2 each.
        for (const auto &d : r.display)
            if ((d.channel - 1) / 4 == (item.channel - 1) / 4 && d.ip == item.ip)
                ++same;
        const uint32_t capacity = same ? base / same : base;
        records.push_back(
            std::make_unique<RPO_DISPLAY_RESOURCE>(capacity, true, FormatDisplayId, SlotPortChannelCode, r.oid, item));
        map.push_back({records.back().get(), {}});
        // Old firmware lowers the limit of the whole processor to its weakest display: capacities
        // 8 and 2 give 2. Newer firmware keeps 8 whatever the displays get.
        if (firmware)
            limit = std::min(limit, capacity);
    }
    BuildProcessorDescriptors(r, {}, map, out, limit, nullptr, rules);
}

} // namespace

// Works in three steps: pick the form, obtain its rule, then adapt a copy of the record for the
// common descriptor builder. Noxa300i, Ipa, Noxa5000 and Dyrk3000 leave from the switch with their
// own builders, so the rule and hook assignments at the end do not run for them.
void BuildProcessorNodes(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out)
{
    // A null record or one of another resource type adds nothing.
    auto *r = dynamic_cast<const PROCESSOR_RESOURCE *>(record.get());
    if (!r)
        return;
    const Dispatch dispatch = DispatchOf(r->model);
    if (dispatch.builder == Builder::None)
        return;
    // The result is not kept here: the forms that leave useFound set look the rule up again by oid
    // after the build.
    if (dispatch.rule)
        rules.ObtainRule(*dispatch.rule, r->type, r->oid, dispatch.ruleModel.empty() ? r->model : dispatch.ruleModel);

    // Builders that add ports work on a private copy: the record stays as it is.
    PROCESSOR_RESOURCE copy = *r;
    // Declared outside the switch because `map` points into it and is read by the build call after
    // the switch.
    std::list<std::unique_ptr<RPO_DISPLAY_RESOURCE>> records;
    DisplayMap map;
    std::set<int> virtualInputs;
    std::shared_ptr<CInportRule> rule;
    // True takes the rule found by oid; the forms that obtain their own rule in the switch clear
    // it.
    bool useFound = true;
    switch (dispatch.builder) {
    case Builder::Barvo: virtualInputs = {SO_BRELO, SO_APP}; break;
    case Builder::Dova:
        if (copy.inport.empty())
            copy.inport.push_back(DefaultInput(SO_IPVIDEO));
        virtualInputs = {SO_BRELO, SO_APP};
        break;
    case Builder::Noxa1:
        AddScreens(copy, records, map, [&](const DISPLAY_OUTPUT &d) { return Noxa1Capacity(copy, d); });
        virtualInputs = {SO_BRELO, SO_APP};
        break;
    case Builder::Default:
    case Builder::Zylo:
        if (copy.inport.empty())
            copy.inport.push_back(DefaultInput(SO_IPVIDEO));
        if (dispatch.builder == Builder::Default) {
            // Leaves exactly one output port: the first is kept, or one is created, and further
            // ones are dropped. SO_IPVIDEO is added to what the kept port already supports. Zylo
            // skips this and keeps its ports.
            copy.outport.resize(1);
            copy.outport.front().logicno = 1;
            copy.outport.front().support.insert(SO_IPVIDEO);
            virtualInputs = {SO_BRELO};
        }
        rule = rules.ObtainRule(RuleClass::DisableIpVideo, r->type, r->oid, r->model);
        useFound = false;
        break;
    case Builder::Noxa300i: BuildNoxa300i(copy, rules, out); return;
    case Builder::Ipa: BuildIpaNodes(copy, rules, out); return;
    case Builder::Tessik:
        if (copy.inport.empty())
            copy.inport.push_back(DefaultInput(SO_IPVIDEO));
        for (const auto &item : copy.display) {
            records.push_back(std::make_unique<RPO_DISPLAY_RESOURCE2>(4, copy.oid, item));
            map.push_back({records.back().get(), {}});
        }
        rule = rules.ObtainRule(RuleClass::ZYloIpVideo, r->type, r->oid, r->model);
        // The SO_BRELO input depends on the rule, which may be null; without it the processor gets
        // no virtual inputs.
        if (rule && rule->IsSupportModel(L"BRELO", true))
            virtualInputs = {SO_BRELO};
        useFound = false;
        break;
    case Builder::Vask: AddScreens(copy, records, map, [](const DISPLAY_OUTPUT &) { return 4u; }); break;
    case Builder::Orv:
        if (copy.inport.empty())
            copy.outport.resize(1);
        rule = rules.ObtainRule(RuleClass::DisableIpVideo, r->type, r->oid, r->model);
        useFound = false;
        break;
    case Builder::Tirvo:
        if (copy.inport.empty())
            copy.inport.push_back(DefaultInput(SO_APPWEB));
        // Appended after the record's own output ports, which stay, unlike in the Default form.
        copy.outport.push_back({});
        copy.outport.back().logicno = 1;
        copy.outport.back().support = {SO_IPVIDEO_PREVIEW};
        break;
    case Builder::Noxa5000: BuildNoxa5000Nodes(copy, rules, out); return;
    case Builder::Dyrk3000: BuildDYRK3000Nodes(copy, rules, out); return;
    case Builder::None: return;
    }
    // The limit 0xFFFFFFFF is the largest 32-bit value, so it caps nothing; only Noxa300i passes a
    // real one.
    ProcessorNode &proc = BuildProcessorDescriptors(copy, virtualInputs, map, out, 0xFFFFFFFFu, nullptr, rules);
    proc.rule = useFound ? rules.FindRule(r->oid) : rule;
    // Only these forms replace the decoder hooks; the others keep what the descriptor builder set.
    if (dispatch.builder == Builder::Dova || dispatch.builder == Builder::Default ||
        dispatch.builder == Builder::Zylo) {
        proc.on_decoder_bind = SPathHookWindowOnFlag;
        proc.on_decoder_unbind = SPathHookWindowText;
    }
}

// ---- the builder table ----------------------------------------------------------------

const std::vector<DeviceBuilderRow> &SPathDeviceBuilders()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<DeviceBuilderRow> table = {
        {RT_MDEVICE, BuildMDeviceNode},         {RT_DVS, BuildDvsNode},          {RT_MATRIX, BuildMatrixNode},
        {RT_DISTRIBUTOR, BuildDistributorNode}, {RT_MARK_BOX, BuildMarkBoxNode}, {RT_SIGNAL, BuildSignalNode},
        {RT_PROCESSOR, BuildProcessorNodes},
    };
    return table;
}

// Null for a type without a row, so the result has to be tested before it is called.
DeviceBuilderFn FindDeviceBuilder(int type)
{
    for (const auto &row : SPathDeviceBuilders())
        if (row.type == type)
            return row.build;
    return nullptr;
}

std::set<int> GetBuilderTypes()
{
    // Derived from the table, so a new row shows up here without a second list to maintain.
    std::set<int> types;
    for (const auto &row : SPathDeviceBuilders())
        types.insert(row.type);
    return types;
}

} // namespace qsv
