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

// Asked by the builders for the rule of a device (the finder's map).
class IRuleSource {
public:
    virtual ~IRuleSource() = default;
    virtual std::shared_ptr<CInportRule> FindRule(const std::wstring &id) const = 0;
};

// One builder per resource type; a type without a builder adds nothing.
using DeviceBuilderFn = void (*)(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
struct DeviceBuilderRow {
    int type;
    DeviceBuilderFn build;
};
const std::vector<DeviceBuilderRow> &SPathDeviceBuilders();
DeviceBuilderFn FindDeviceBuilder(int type);
// The types of the builder table, ascending.
std::set<int> GetBuilderTypes();

// Builders of the table.
void BuildSignalNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
void BuildMatrixNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
void BuildDistributorNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
void BuildMDeviceNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
void BuildDvsNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
void BuildMarkBoxNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);
// The processor's graph devices by model (no driver binding: the finder
// binds after building).
void BuildProcessorNodes(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out);

// Ids derived from a processor record.
std::wstring FormatProcChannelId(const std::wstring &source, uint32_t channel);
std::wstring FormatDisplayId(const std::wstring &processorId, const DISPLAY_OUTPUT &item);
std::wstring ProcAudioCardId(const std::wstring &processorId);

// The connection string handed to the processor's driver: CTRLSTRING and the
// position, size, protocol version and credential parameters. Numbers are
// unsigned 32-bit, so a reversed index range wraps and is passed on as is.
std::wstring MakeProcessorConnectString(const PROCESSOR_RESOURCE &record);
// The driver splits the string at '&', '=' and '/': a user name or password
// holding one of them cannot reach it intact. Names the offending key, else
// nothing.
std::optional<std::wstring> RefusedCredential(const PROCESSOR_RESOURCE &record);

} // namespace qsv
