// Graph descriptors the master hands to the signal-path finder: the record
// classes that own their port vectors, the builders that turn one resource
// into descriptors, the ids derived from a processor record and the
// processor's connection string.
//
// Builders never change the record they are given and take no lock of the
// path finder; they run on the thread of the resource change.
#pragma once

#include <QSV_SeekPath/SeekPath.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qsv {

// Signal-output codes the builders test (the shared vocabulary's values).
enum : int {
    SO_DRGB = 6,
    SO_DP = 8,
    SO_DUAL_LINK = 9,
};

constexpr int kRtProcDistributor = 0xF004;
constexpr int kRtProcNDecollator = 0xF007;
constexpr int kRtProcDisplay = 0xF005;
constexpr uint32_t kIgnoreChannel = 0xF0000000u;
constexpr uint32_t kScreenOutputBase = 0xF0EE00F0u;

// A descriptor that owns the port vectors its base points at.
template <class T> class MySPathDevice final : public T {
public:
    MySPathDevice(const std::wstring &id, int type, const std::wstring &model) : T(id, type, model)
    {
        this->inputs = &in;
        this->outputs = &out;
    }
    std::vector<SPATH_INPUT_DYNAMIC> in;
    std::vector<SPATH_OUTPUT_STATIC> out;
};

using DescriptorList = std::list<std::unique_ptr<SPathDevice>>;

} // namespace qsv

// What the hooks record while a road is captured or released: the caller
// (the window engine, the multi-device walls) hands one over with the owner
// and reads it afterwards. Tables 0 to 3 map a device id to port -> values;
// tables 3 and 4 key on the device part of the id (after its last '|').
// Table 1 may be null; a hook whose table is missing records nothing.
struct SPathRoadCollector {
    using Table = std::map<std::wstring, std::map<uint32_t, std::set<uint32_t>>>;
    using WindowTable = std::map<std::wstring, std::map<std::wstring, uint32_t>>;
    Table *table0 = nullptr;
    Table *table1 = nullptr;
    Table *table2 = nullptr;
    Table *table3 = nullptr;
    // Created by the window hooks when missing.
    std::unique_ptr<WindowTable> table4;
};

namespace qsv {

// Hooks the descriptors install; the library calls them with the owner of
// the capture or release. The switching hooks get (id, inport, outport, use
// count); the window hooks (id, channel, flag[, text]).
void SPathHookIgnore(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner);
void SPathHookTable0(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner);
void SPathHookTable1(const std::wstring &id, unsigned inport, int param, int uses, const SPathOwner &owner);
void SPathHookTable2OnFlag(const std::wstring &id, unsigned inport, unsigned outport, int uses,
                           const SPathOwner &owner);
void SPathHookTable2(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner);
void SPathHookAudioCard(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner);
void SPathHookProcessor(const std::wstring &id, unsigned inport, unsigned outport, int uses, const SPathOwner &owner);
void SPathHookWindowOnFlag(const std::wstring &id, unsigned channel, int flag, const SPathOwner &owner);
void SPathHookWindowText(const std::wstring &id, unsigned channel, int flag, const SPathOwner &owner,
                         const std::wstring &text);

// The rule classes the builders ask the rule factory for.
enum class RuleClass {
    Enable,
    DisableIpVideo,
    IPChannel,
    IPAChannel,
    IpVideoMatrix,
    PylkChannel,
    IPVideoPreview,
    Vethi3000,
    Rask01Inport,
    TirVo,
    Grob01,
    ZYloIpVideo,
    XOMF01,
    Noxa5000Channel,
    DYRK3000Channel,
};

// What the builders need of the path finder: the rule registered for a
// device, the rule factory and the resource lookup.
class IRuleSource {
public:
    virtual ~IRuleSource() = default;
    virtual std::shared_ptr<CInportRule> FindRule(const std::wstring &id) const = 0;
    // The device's rule of that class, created on first use and initialised
    // with the model on every call; empty when the device already holds a
    // rule of another class.
    virtual std::shared_ptr<CInportRule> ObtainRule(RuleClass cls, int type, const std::wstring &id,
                                                    const std::wstring &model) = 0;
    // A stored resource record, or null.
    virtual TVK_RESOURCE_PTR LookupResource(int type, const std::wstring &id) const = 0;
};

// Builders of the table (device_builders.h).
void BuildSignalNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);
void BuildMatrixNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);
void BuildDistributorNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);
void BuildMDeviceNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);
void BuildDvsNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);
void BuildMarkBoxNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);

// A switching device of the multi-device kind with the headwaters split one
// per graph port and processor headwaters resolved to their display
// outputs; rule may be empty (also the media servers' builder).
void BuildSwitchDeviceNode(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out,
                           const std::shared_ptr<CInportRule> &rule);

// Port expansion.
// The channel groups selected by a grouped-channel model's "N-Screen" and
// "list-inport" values.
void ReadChannelGroups(const MDEVICE_RESOURCE &record, std::set<int> &groups);
// True for the two grouped-channel models with BILX channels; the vector
// then holds the expansion.
bool ExpandGroupedInports(const MDEVICE_RESOURCE &record, std::vector<SPATH_INPUT_DYNAMIC> &out);
void ExpandBilxOutports(int c, const std::vector<SPATH_OUTPUT_STATIC> &source, std::vector<SPATH_OUTPUT_STATIC> &out,
                        const std::wstring &model);
void ExpandBilxInport(int c, const SPATH_INPUT_DYNAMIC &p, std::vector<SPATH_INPUT_DYNAMIC> &out,
                      const std::wstring &model, const IRuleSource &rules);

// Ids derived from a processor record.
std::wstring FormatProcChannelId(const std::wstring &source, uint32_t channel);
std::wstring FormatDisplayId(const std::wstring &processorId, const DISPLAY_OUTPUT &item);
std::wstring FormatGroupId(const std::wstring &processorId, const DISPLAY_OUTPUT &item);
std::wstring FormatPairBoardId(const std::wstring &processorId, const DISPLAY_OUTPUT &item);
std::wstring FormatQuadBoardId(const std::wstring &processorId, const DISPLAY_OUTPUT &item);
uint32_t SlotChannelCode(const DISPLAY_OUTPUT &item, uint8_t index);
uint32_t SlotPortChannelCode(const DISPLAY_OUTPUT &item, uint8_t index);
std::wstring ProcAudioCardId(const std::wstring &processorId);
// The processor's wall ids: its "wallID" extra value split at '?'.
std::set<std::wstring> WallIdsOf(const PROCESSOR_RESOURCE &record);

// A display a processor feeds: a screen, a board output or an IP group.
struct RPO_DISPLAY_RESOURCE {
    using IdFn = std::wstring (*)(const std::wstring &processorId, const DISPLAY_OUTPUT &item);
    using CodeFn = uint32_t (*)(const DISPLAY_OUTPUT &item, uint8_t index);
    RPO_DISPLAY_RESOURCE(uint32_t capacity, bool ownOutputs, IdFn id, CodeFn code, const std::wstring &processorId,
                         const DISPLAY_OUTPUT &item)
        : capacity(capacity), ownOutputs(ownOutputs), idFn(id), codeFn(code), processorId(&processorId), item(&item)
    {}
    virtual ~RPO_DISPLAY_RESOURCE() = default;
    virtual std::wstring GetId() const { return idFn(*processorId, *item); }
    virtual uint32_t GetChannelCode(uint8_t index) const { return codeFn(*item, index); }

    uint32_t capacity;
    bool ownOutputs;
    bool group = false;
    std::wstring name;
    std::wstring inputDesc;
    IdFn idFn;
    CodeFn codeFn;
    const std::wstring *processorId;
    const DISPLAY_OUTPUT *item;
};

// A screen placed by its cube position: id "y-x|processor", codes carry the
// cube position.
struct RPO_DISPLAY_RESOURCE2 final : RPO_DISPLAY_RESOURCE {
    RPO_DISPLAY_RESOURCE2(uint32_t capacity, const std::wstring &processorId, const DISPLAY_OUTPUT &item)
        : RPO_DISPLAY_RESOURCE(capacity, true, nullptr, nullptr, processorId, item)
    {}
    std::wstring GetId() const override;
    uint32_t GetChannelCode(uint8_t index) const override;
};

// Display record -> the display records it feeds, in insertion order.
using DisplayMap = std::vector<std::pair<const RPO_DISPLAY_RESOURCE *, std::vector<const RPO_DISPLAY_RESOURCE *>>>;

using ProcessorNode = MySPathDevice<SPathProcessor>;
using DisplayNode = MySPathDevice<SPathProcDisplay>;

// The display device of r fed by F (the processor or another display), with
// at most `limit` channels.
std::unique_ptr<DisplayNode> BuildDisplayNode(const RPO_DISPLAY_RESOURCE &r, SPathSwitchDevice &feeder,
                                              std::vector<SPATH_OUTPUT_STATIC> &feederOutputs, uint32_t limit,
                                              const std::wstring &model);

// Called by the library while it searches (finder lock held by the caller;
// they take only the processor manager's reader lock). A processor is usable
// while "EnableOfflinePreview" is on, else while its driver calls it online
// (also when no driver or no such function answers).
bool SPathProcessorUsable(const std::wstring &id, int type);
// The channels an input of the processor named by the id's device part
// carries, as its driver reports them; 1 when it reports none.
int SPathProcessorChannelCount(const std::wstring &id, unsigned channel);

// The common processor builder: input nodes, KVM devices, audio card,
// virtual inputs, displays, wall ids; appends everything, the processor last,
// and returns the processor's descriptor.
ProcessorNode &BuildProcessorDescriptors(const PROCESSOR_RESOURCE &record, const std::set<int> &virtualInputs,
                                         const DisplayMap &displays, DescriptorList &out, uint32_t limit, bool *dyrk,
                                         IRuleSource &rules);
// The Noxa3 family's builder: screens grouped per IP.
void BuildIpaNodes(const PROCESSOR_RESOURCE &record, IRuleSource &rules, DescriptorList &out);

// The description of an IP channel: model text, A x B screens, decoder
// group name and size.
struct IpChannelDesc {
    std::wstring model = L"0";
    int a = 1;
    int b = 1;
    std::wstring group;
    unsigned groupSize = 0;
};
IpChannelDesc ParseIpChannelDesc(const std::wstring &text, bool isIp);
void SplitByComma(const std::wstring &text, std::vector<std::wstring> &pieces);

// The connection string handed to the processor's driver: CTRLSTRING and the
// position, size, protocol version and credential parameters. Numbers are
// unsigned 32-bit, so a reversed index range wraps and is passed on as is.
std::wstring MakeProcessorConnectString(const PROCESSOR_RESOURCE &record);
// The driver splits the string at '&', '=' and '/': a user name or password
// holding one of them cannot reach it intact. Names the offending key, else
// nothing.
std::optional<std::wstring> RefusedCredential(const PROCESSOR_RESOURCE &record);

} // namespace qsv
