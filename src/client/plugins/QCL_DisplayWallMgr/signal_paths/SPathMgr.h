// The working store behind the signal-path sheet: a private, detailed copy
// of every device a page shows or edits, the save of changed devices to the
// master, and the refresh of a processor's ports from its own hardware
// report with the resources standing for its KVM ports (KVM signals, KVM
// boxes, KVM display devices) kept in step.
//
// One manager per open sheet, created on first use and destroyed with it.
// The operations that ask the master or the local store (GetResource on a
// miss, EnumResources, SaveResources, ReloadProcessorPorts) block for up to
// 3000 ms per request: the sheet runs them on its request worker, one at a
// time, and keeps its pages disabled meanwhile, so the store is only ever
// touched by one thread at a time. Nothing here shows a window: a refused
// request comes back as an Outcome the sheet shows on the GUI thread.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace wallmgr::spath {

// The values a KVM port's description gives (see Describe).
struct KvmPortInfo {
    std::wstring desc; // rewritten: device id and further tokens joined by "-"
    std::wstring name, slot, channel, deviceId; // empty with fewer than four tokens
    std::wstring kvmId;                        // processor id "@" desc
    std::uint32_t number = 0;                  // desc's leading decimal digits
    std::wstring boxId;                        // "RT_KVMBOX.SENDBOX." desc
    std::wstring defaultName;                  // host "(" slot ":" channel ")-DevId:" device id
    std::wstring defaultBoxName;               // "kvm_" kvm id
};
KvmPortInfo DescribeKvmPort(const std::wstring &processorId, const std::wstring &ctrlString,
                            const std::wstring &reportedDesc);

// A request's result: ok, or the master's result code with the per-resource
// results of the request that failed (empty when there were none to read).
struct Outcome {
    bool ok = true;
    std::uint64_t code = 0;
    std::list<RESOURCE_ERROR_INFO> errors;
    void Fail(std::uint64_t c, std::list<RESOURCE_ERROR_INFO> e)
    {
        if (ok) {
            ok = false;
            code = c;
            errors = std::move(e);
        }
    }
};

class CSPathMgr {
public:
    static constexpr unsigned kTimeoutMs = 3000;

    CSPathMgr() = default;
    virtual ~CSPathMgr() = default;
    CSPathMgr(const CSPathMgr &) = delete;
    CSPathMgr &operator=(const CSPathMgr &) = delete;

    // The working copy (made from the local store's detailed record on the
    // first look-up, then never refreshed), or null when the store has none.
    TVK_RESOURCE *GetResource(int type, const std::wstring &id);
    std::shared_ptr<TVK_RESOURCE> GetResourcePtr(int type, const std::wstring &id);
    // Every cached resource of the type but those of linked other systems;
    // processors in detailed form (working copies where there are any).
    // The status of the store's read: a type the master could not list
    // answers its failure with out empty.
    std::uint64_t EnumResources(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out);
    // Stores the copies of the type named in ids (in that order; ids without
    // a copy are skipped; none: ok and nothing sent). A refusal comes back
    // with the per-resource results; the copies stay as edited.
    Outcome SaveResources(int type, const std::vector<std::wstring> &ids);
    // Rebuilds the processor's ports from its hardware report. False (and
    // nothing changed) when no valid report came; a refused update of the
    // KVM resources is reported in `kvm` while the ports keep the report.
    bool ReloadProcessorPorts(const std::wstring &id, Outcome *kvm = nullptr);
    bool LoadProcessorHardware(PROCESSOR_RESOURCE &p, Outcome *kvm = nullptr);

    // The detailed record of the local store (FindLocalResourceDetailByID).
    virtual bool FindResourceDetail(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out);

private:
    std::shared_ptr<TVK_RESOURCE> *Find(int type, const std::wstring &id);
    void RebuildProcessorInputs(PROCESSOR_RESOURCE &p, std::vector<SPATH_INPUT_DYNAMIC> inputs, Outcome &kvm);
    void RebuildProcessorOutputs(PROCESSOR_RESOURCE &p, std::vector<SPATH_OUTPUT_STATIC> outputs, Outcome &kvm);
    // Ids this refresh may remove: the bare decimal form of a KVM number only
    // when the store's record of that id belongs to this processor.
    bool OwnedBareNumber(int type, const std::wstring &id, const std::wstring &processorId);
    void Remove(int type, const std::set<std::wstring> &ids, Outcome &kvm);
    void Update(int type, const std::list<std::shared_ptr<TVK_RESOURCE>> &records, Outcome &kvm);

    std::map<int, std::list<std::shared_ptr<TVK_RESOURCE>>> m_store;
};

} // namespace wallmgr::spath
