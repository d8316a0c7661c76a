// The signal-path sheet's working store (see SPathMgr.h).
#include "signal_paths/SPathMgr.h"

#include "signal_paths/SPathRows.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <algorithm>
#include <cwctype>

using namespace plexa::protocol::api;

namespace wallmgr::spath {

namespace {

// 0 is success; 1 is the master's "done, with notes" (as the wall dialog reads it).
bool Failed(std::uint64_t code)
{
    // Only the low 32 bits decide, so 0x500000001 counts as done. Callers still hand the full code
    // to Outcome::Fail.
    const auto low = static_cast<std::uint32_t>(code);
    return low != 0 && low != 1;
}

// Empty parts are dropped, so "A__3_" gives "A" and "3".
std::vector<std::wstring> Tokens(const std::wstring &text)
{
    std::vector<std::wstring> out;
    std::wstring cur;
    for (wchar_t c : text) {
        if (c == L'_') {
            if (!cur.empty())
                out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next part
            // is collected.
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

// Reads the digits at the start and stops at the first other character: "17-1" gives 17, "abc"
// gives 0. Numbers above 32 bits stay at 0xFFFFFFFF instead of wrapping.
std::uint32_t LeadingNumber(const std::wstring &s)
{
    std::uint64_t v = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9')
            break;
        v = v * 10 + static_cast<unsigned>(c - L'0');
        if (v > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}

// Returns a shared empty string for a missing key, so a lookup never adds an entry. The reference
// to a found value lasts as long as its map entry.
const std::wstring &TextOf(const StringMap &m, const wchar_t *key)
{
    static const std::wstring none;
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
}

bool IsKvm(const SPATH_BASE_CHANNEL &port, bool *is4K)
{
    std::set<int> kinds(port.support.begin(), port.support.end());
    return IsProcKvmEx(kinds, is4K);
}

} // namespace

// Splits a reported description of the form name_slot_channel_device, with optional further parts,
// and derives the ids from it. "Desk_2_3_17_1" gives name "Desk", slot "2", channel "3", device
// "17", desc "17-1" and number 17. With fewer than four parts the whole text becomes the desc, and
// name, slot, channel and device stay empty.
KvmPortInfo DescribeKvmPort(const std::wstring &processorId, const std::wstring &ctrlString,
                            const std::wstring &reportedDesc)
{
    KvmPortInfo k;
    const auto t = Tokens(reportedDesc);
    if (t.size() >= 4) {
        k.name = t[0];
        k.slot = t[1];
        k.channel = t[2];
        k.deviceId = t[3];
        k.desc = t[3];
        for (std::size_t i = 4; i < t.size(); ++i)
            k.desc += L"-" + t[i];
    } else {
        k.desc = reportedDesc;
    }
    // The KVM id, number and box id are all built from desc, so it must be final by now.
    // RebuildProcessorInputs and RebuildProcessorOutputs match old and new ports by these ids.
    makeKvmDevId(processorId, k.desc, k.kvmId);
    k.number = LeadingNumber(k.desc);
    k.boxId = L"RT_KVMBOX.SENDBOX." + k.desc;
    std::wstring host;
    CCtrlString(ctrlString).GetHostName(host);
    k.defaultName = host + L"(" + k.slot + L":" + k.channel + L")" + L"-DevId:" + k.deviceId;
    k.defaultBoxName = L"kvm_" + k.kvmId;
    return k;
}

// ---- Working copies ----------------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> *CSPathMgr::Find(int type, const std::wstring &id)
{
    // Returns the address of the store's own slot, not a new reference, so it is meant for
    // immediate use.
    auto &list = m_store[type];
    for (auto &r : list)
        if (r && r->oid == id)
            return &r;
    return nullptr;
}

bool CSPathMgr::FindResourceDetail(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out)
{
    // A successful lookup that delivers no record counts as not found.
    return FindLocalResourceDetailByID(type, id, out) && out;
}

// The first request for a resource clones the cached record into the store; later ones return that
// same clone, so edits add up there and the shared cache stays unchanged. A failed lookup or clone
// gives null and stores nothing, so the next call tries again.
std::shared_ptr<TVK_RESOURCE> CSPathMgr::GetResourcePtr(int type, const std::wstring &id)
{
    if (auto *found = Find(type, id))
        return *found;
    std::shared_ptr<TVK_RESOURCE> cached;
    if (!FindResourceDetail(type, id, cached))
        return nullptr;
    auto factory = pluginkit::CreateResourceFactory(type);
    std::shared_ptr<TVK_RESOURCE> copy = factory ? factory->CloneResource(cached.get()) : nullptr;
    if (!copy)
        return nullptr;
    m_store[type].push_back(copy);
    return copy;
}

// The store keeps owning the object; the result is null when the resource cannot be found or
// cloned.
TVK_RESOURCE *CSPathMgr::GetResource(int type, const std::wstring &id) { return GetResourcePtr(type, id).get(); }

std::uint64_t CSPathMgr::EnumResources(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    out.clear();
    const std::uint64_t read = EnumLocalResourceByType(type, out);
    out.remove_if([](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || IsInterResource(r->oid); });
    // For processors the list must carry output ports, so those listed without them are filled in
    // below. Other types, and a read whose low half reports an error, are returned as they are.
    if (type != RT_PROCESSOR || (read & 0xFFFFFFFFu) != 0)
        return read;
    std::list<std::shared_ptr<TVK_RESOURCE>> kept;
    std::list<std::wstring> missing;
    for (const auto &r : out) {
        auto *p = dynamic_cast<PROCESSOR_RESOURCE *>(r.get());
        if (p && !p->outport.empty()) {
            kept.push_back(r);
            continue;
        }
        // A working copy is preferred to fetching the details again; the rest are collected and
        // fetched in a single call.
        auto *found = Find(type, r->oid);
        if (found && dynamic_cast<PROCESSOR_RESOURCE *>(found->get()))
            kept.push_back(*found);
        else
            missing.push_back(r->oid);
    }
    if (!missing.empty()) {
        // The pointers refer to strings inside missing, which must stay unchanged until the call
        // is over.
        std::list<const std::wstring *> ids;
        for (const auto &id : missing)
            ids.push_back(&id);
        std::list<std::shared_ptr<TVK_RESOURCE>> fetched;
        FindLocalMultiResourceDetailByID(type, ids, fetched);
        // Fetched processors go to the end, so the result can differ from the cache's order.
        kept.splice(kept.end(), fetched);
    }
    out = std::move(kept);
    return read;
}

// ---- Saving ------------------------------------------------------------------------

Outcome CSPathMgr::SaveResources(int type, const std::vector<std::wstring> &ids)
{
    Outcome result;
    std::list<TVK_RESOURCE *> copies;
    // Ids without a working copy were never opened for editing and are skipped; if none is left,
    // no request is sent.
    for (const auto &id : ids)
        if (auto *found = Find(type, id))
            copies.push_back(found->get());
    if (copies.empty())
        return result;
    // Camera stream addresses are not sent from here: the master builds them
    // with the stored password when it stores a processor's inputs.
    std::wstring end;
    const TVK_RES_TYPE t = type;
    const std::uint64_t code = ModifyResourceSTL(&t, copies, end, kTimeoutMs);
    if (Failed(code)) {
        std::list<RESOURCE_ERROR_INFO> errors;
        // The string filled in by the failed request is what the error query needs to find its
        // details.
        GetResourceErrorInfoSTL(end, errors, kTimeoutMs, nullptr);
        result.Fail(code, std::move(errors));
    }
    return result;
}

// ---- Refreshing a processor's ports ---------------------------------------------------

bool CSPathMgr::ReloadProcessorPorts(const std::wstring &id, Outcome *kvm)
{
    // Works on the stored copy, creating it if necessary, so the refreshed ports become part of
    // what a later save sends. An unknown id or a resource of another kind gives false.
    auto *p = dynamic_cast<PROCESSOR_RESOURCE *>(GetResource(RT_PROCESSOR, id));
    return p && LoadProcessorHardware(*p, kvm);
}

bool CSPathMgr::LoadProcessorHardware(PROCESSOR_RESOURCE &p, Outcome *kvm)
{
    PROCESSOR_HARDWAREINFO report;
    report.unitwidth = p.unitwidth;
    report.unitheight = p.unitheight;
    std::wstring end;
    // Results and the report's status carry the answering side in their high
    // half: only the low half says whether it worked.
    const std::uint64_t code = GetProcessorInfoSTL(p.oid.c_str(), &report, kTimeoutMs, &end);
    // Both the call and the report must have succeeded before anything is written, so a failure
    // leaves the processor as it was.
    if (static_cast<std::uint32_t>(code) != 0 || static_cast<std::uint32_t>(report.status) != 0)
        return false;
    // An empty version in the report does not erase the known one.
    if (!report.softversion.empty())
        p.softversion = report.softversion;
    if (!report.commversion.empty())
        p.commversion = report.commversion;
    // A caller that passes no Outcome does not learn of failed KVM requests. The result is true in
    // either case, as it speaks for the hardware report alone.
    Outcome local;
    Outcome &k = kvm ? *kvm : local;
    RebuildProcessorInputs(p, std::move(report.inport), k);
    RebuildProcessorOutputs(p, std::move(report.outport), k);
    p.collect = std::move(report.collect);
    return true;
}

bool CSPathMgr::OwnedBareNumber(int type, const std::wstring &id, const std::wstring &processorId)
{
    // A resource that cannot be found counts as not owned, so its number is not put up for
    // removal.
    std::shared_ptr<TVK_RESOURCE> r;
    if (!FindResourceDetail(type, id, r))
        return false;
    if (auto *s = dynamic_cast<const SIGNAL_RESOURCE *>(r.get()))
        return TextOf(s->extra, L"ownProcResID") == processorId;
    if (auto *d = dynamic_cast<const TVK_DEVICE_RESOURCE *>(r.get()))
        return TextOf(d->extra, L"ownProcResID") == processorId;
    // A KVM box names its processor as its parent.
    if (auto *b = dynamic_cast<const KVMBOX_DEVICE *>(r.get()))
        return TextOf(b->extradata, L"ownProcResID") == processorId ||
               TextOf(b->extradata, L"KVMParentID") == processorId;
    return false;
}

void CSPathMgr::Remove(int type, const std::set<std::wstring> &ids, Outcome &kvm)
{
    if (ids.empty())
        return;
    std::wstring end;
    const std::uint64_t code = RemoveResourceByIDSTL_2(type, ids, end, kTimeoutMs);
    // A failure is recorded in kvm and not returned, so the remaining requests of a refresh still
    // run.
    if (Failed(code)) {
        std::list<RESOURCE_ERROR_INFO> errors;
        GetResourceErrorInfoSTL(end, errors, kTimeoutMs, nullptr);
        kvm.Fail(code, std::move(errors));
    }
}

void CSPathMgr::Update(int type, const std::list<std::shared_ptr<TVK_RESOURCE>> &records, Outcome &kvm)
{
    if (records.empty())
        return;
    std::wstring end;
    const TVK_RES_TYPE t = type;
    const std::uint64_t code = UpdateResourceSTL_s(&t, L"", records, end, kTimeoutMs);
    if (Failed(code)) {
        std::list<RESOURCE_ERROR_INFO> errors;
        GetResourceErrorInfoSTL(end, errors, kTimeoutMs, nullptr);
        kvm.Fail(code, std::move(errors));
    }
}

// Replaces the inputs with the reported ones, carries over the sources of ordinary inputs, and
// brings the master's KVM signals and boxes into line. Everything the old KVM ports had is first
// marked stale; ports still reported are then unmarked, and what remains is removed. With old
// devices 17 and 18 and only 17 reported, the signal and box of 18 go.
void CSPathMgr::RebuildProcessorInputs(PROCESSOR_RESOURCE &p, std::vector<SPATH_INPUT_DYNAMIC> inputs, Outcome &kvm)
{
    std::map<std::uint32_t, const SPATH_INPUT_DYNAMIC *> oldByChannel;
    // The map above holds pointers into this vector, so it must stay unchanged until the ordinary
    // inputs have taken their sources back. For a repeated channel number the first entry counts.
    std::vector<SPATH_INPUT_DYNAMIC> old = std::move(p.inport);
    std::set<std::wstring> staleSignals, staleBoxes, bare;
    for (const auto &in : old) {
        oldByChannel.emplace(in.logicno, &in);
        bool is4K = false;
        if (!IsKvm(in, &is4K) || in.headwater.empty() || in.headwater.front().type != RT_SIGNAL)
            continue;
        const std::wstring &kvmId = in.headwater.front().oid;
        staleSignals.insert(kvmId);
        // The box this processor made for the port: its id is built from the
        // same description as the signal's, which follows the "@".
        const auto at = kvmId.find(L'@');
        if (at != std::wstring::npos)
            staleBoxes.insert(L"RT_KVMBOX.SENDBOX." + kvmId.substr(at + 1));
        // Records may also be stored under the plain number of the KVM id. They are collected
        // apart, because such a number needs an ownership check first.
        if (const int n = parseKvmDevId(kvmId))
            bare.insert(std::to_wstring(n));
    }
    p.inport.clear();
    for (auto &in : inputs) {
        // Only the common channel part and the output count are taken from the report. The source
        // is set below: the previous one by channel number, or the KVM signal. A newly reported
        // ordinary channel starts without one.
        SPATH_INPUT_DYNAMIC d;
        static_cast<SPATH_BASE_CHANNEL &>(d) = in;
        d.outputCount = in.outputCount;
        p.inport.push_back(std::move(d));
    }
    std::list<std::shared_ptr<TVK_RESOURCE>> kvmSignals, boxes;
    for (auto &in : p.inport) {
        bool is4K = false;
        if (!IsKvm(in, &is4K)) {
            if (auto o = oldByChannel.find(in.logicno); o != oldByChannel.end())
                in.headwater = o->second->headwater;
            continue;
        }
        const KvmPortInfo k = DescribeKvmPort(p.oid, p.ctrlstring, in.desc);
        in.desc = k.desc;
        staleSignals.erase(k.kvmId);
        staleBoxes.erase(k.boxId);
        in.headwater = {SPATH_HEADWATER{k.kvmId, RT_SIGNAL, -1}};

        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = k.kvmId;
        s->type = RT_SIGNAL;
        s->kvmID = k.number;
        s->name = k.name.empty() ? k.defaultName : k.name;
        s->output = is4K ? kOutKvm4K : kOutKvm;
        s->extra[L"ownProcResID"] = p.oid;
        s->extra[L"channelDesc"] = k.desc;
        s->extra[L"InputSlotID"] = k.slot;
        s->extra[L"InputChannelID"] = k.channel;
        kvmSignals.push_back(s);

        auto b = std::make_shared<KVMBOX_DEVICE>();
        b->oid = k.boxId;
        b->type = RT_KVMBOX;
        b->kvmID = k.number;
        b->name = k.name.empty() ? k.defaultBoxName : k.name;
        b->extradata[L"KVMParentType"] = L"RT_PROCESSOR";
        b->extradata[L"KVMParentID"] = p.oid;
        b->extradata[L"KVMParentIP"] = p.ctrlstring;
        boxes.push_back(b);
        // Done last, because the signal and box ids needed the text; the signal keeps it as
        // "channelDesc".
        if (!is4K)
            in.desc.clear();
    }
    // A bare number can name another processor's resource: only ours go.
    for (const auto &n : bare) {
        if (OwnedBareNumber(RT_SIGNAL, n, p.oid))
            staleSignals.insert(n);
        if (OwnedBareNumber(RT_KVMBOX, n, p.oid))
            staleBoxes.insert(n);
    }
    // Removals precede updates, and each of the four requests runs even if an earlier one failed.
    Remove(RT_SIGNAL, staleSignals, kvm);
    Remove(RT_KVMBOX, staleBoxes, kvm);
    Update(RT_SIGNAL, kvmSignals, kvm);
    Update(RT_KVMBOX, boxes, kvm);
}

void CSPathMgr::RebuildProcessorOutputs(PROCESSOR_RESOURCE &p, std::vector<SPATH_OUTPUT_STATIC> outputs,
                                        Outcome &kvm)
{
    std::set<std::wstring> stale, bare;
    // Outputs have no source to read an old id from, so it is built again from the stored
    // description.
    for (const auto &out : p.outport) {
        bool is4K = false;
        if (!IsKvm(out, &is4K))
            continue;
        std::wstring id;
        makeKvmDevId(p.oid, out.desc, id);
        stale.insert(id);
        if (const int n = parseKvmDevId(id))
            bare.insert(std::to_wstring(n));
    }
    p.outport = std::move(outputs);
    std::list<std::shared_ptr<TVK_RESOURCE>> devices;
    for (auto &out : p.outport) {
        bool is4K = false;
        if (!IsKvm(out, &is4K))
            continue;
        const KvmPortInfo k = DescribeKvmPort(p.oid, p.ctrlstring, out.desc);
        // The shortened description stays in the port, for 4K and other KVM outputs alike, because
        // the next refresh rebuilds the old id from it.
        out.desc = k.desc;
        stale.erase(k.kvmId);
        auto d = std::make_shared<MDEVICE_RESOURCE>();
        d->oid = k.kvmId;
        d->type = RT_MDEVICE;
        d->kvmID = k.number;
        d->name = k.name.empty() ? k.defaultName : k.name;
        d->model = L"LCD";
        d->output = is4K ? kOutKvm4K : kOutKvm;
        d->inportcount = 1;
        d->extra[L"Inputs"] = L"1";
        d->extra[L"ownProcResID"] = p.oid;
        d->extra[L"InputSlotID"] = k.slot;
        d->extra[L"InputChannelID"] = k.channel;
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.outputCount = 1;
        in.support = out.support;
        // The device's single input points back at this processor and the output's channel: output
        // 5 becomes {p.oid, RT_PROCESSOR, 5}.
        in.headwater = {SPATH_HEADWATER{p.oid, RT_PROCESSOR, static_cast<int32_t>(out.logicno)}};
        d->inport.push_back(std::move(in));
        devices.push_back(d);
    }
    for (const auto &n : bare)
        if (OwnedBareNumber(RT_MDEVICE, n, p.oid))
            stale.insert(n);
    Remove(RT_MDEVICE, stale, kvm);
    // Sent with the refresh, as the inputs' KVM signals are: a sheet closed
    // without saving must not leave the master without them.
    Update(RT_MDEVICE, devices, kvm);
}

} // namespace wallmgr::spath
