// CWall: options of the wall's display devices (brightness, power, the
// synchronisation master of an LED wall ...), routed to the device's driver.
#include "wall.h"

#include "device_wait_gate.h"
#include "led_interface.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverInterface/ProcessorSDK.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <QSV_ServiceCodecs/OptionRecords.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kNotHandled = 0x1012;
constexpr uint32_t kWallDisabled = 0x1016;
constexpr uint32_t kNotOnWall = 0x2013;
// A whole-wall device option (empty device id) on a wall that has no
// whole-wall device (only an LED wall has: its first unit).
constexpr uint32_t kNoWholeWallDevice = 0x2008;

const DEVICE_OPTION_VALUE *FindOption(const std::list<DEVICE_OPTION_VALUE> &options, const std::wstring &key,
                                      bool ignoreCase)
{
    for (const auto &o : options)
        if (ignoreCase ? EqualsNoCase(o.oid, key) : o.oid == key)
            return &o;
    return nullptr;
}

// The options with the processor's system appended (a copy per call).
PROC_OPTION_LIST WithSystem(const std::list<DEVICE_OPTION_VALUE> &options, const std::wstring &sysId)
{
    PROC_OPTION_LIST out(options.begin(), options.end());
    DEVICE_OPTION_VALUE system;
    system.oid = L"systemId";
    system.value = sysId;
    out.push_back(std::move(system));
    return out;
}

// A display device whose options go through the sending-box library: a
// cube or sending box whose id begins with "LED"; for reading, any sending
// box as well.
const BASE_CUBE_RESOURCE *LedDevice(const std::shared_ptr<BASE_DEVICE_RESOURCE> &found, bool anySendingBox)
{
    const auto *cube = dynamic_cast<const BASE_CUBE_RESOURCE *>(found.get());
    if (!cube)
        return nullptr;
    const bool ledId = cube->oid.size() >= 3 && EqualsNoCase(cube->oid.substr(0, 3), L"LED");
    return ledId || (anySendingBox && cube->type == RT_SENDBOX) ? cube : nullptr;
}

// True when every option is one the wall keeps in its own record (the
// synchronisation master of an LED wall) and no device needs to be told.
bool OnlyWallRecordOptions(const std::list<DEVICE_OPTION_VALUE> &options)
{
    return !options.empty() && std::all_of(options.begin(), options.end(), [](const DEVICE_OPTION_VALUE &o) {
        return EqualsNoCase(o.oid, L"KXL3_SynchronizeMode");
    });
}

} // namespace

TVKRESULT CWall::GetDeviceOption(const ::DEVICE_OPTION_PARAM &device, const std::list<std::wstring> &keys,
                                 std::list<svc::DEVICE_OPTION_SET> &out, std::list<::OpStatTree> &results)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    std::wstring processor; // the processor to ask, once the wall lock is given back
    svc::DEVICE_OPTION_SET *entry = nullptr;
    {
        std::shared_lock wallLock(m_lock);
        if (device.type == RT_WALL) {
            // The wall's mode preview: no device is asked.
            bool preview = false;
            if (m_record) {
                std::lock_guard systems(m_systemsLock);
                for (const auto &pro : m_record->pro) {
                    auto p = processorSystems.find(pro.oid);
                    if (p == processorSystems.end())
                        continue;
                    auto s = p->second.find(pro.strsysid);
                    preview = preview || (s != p->second.end() && s->second);
                }
            }
            svc::DEVICE_OPTION_SET &e = out.emplace_back();
            e.oid = device.oid;
            e.type = device.type;
            e.option.push_back(OptionValue(L"ModePreview", preview ? L"true" : L"false"));
            return MakeMasterResult(kStatusOk);
        }
        // The wall's brightness is that of its first processor.
        if (std::find(keys.begin(), keys.end(), L"Brightnesspct") != keys.end()) {
            if (!m_record || m_record->pro.empty())
                return MakeMasterResult(kStatusOk);
            const WALL_PROCESSOR &first = m_record->pro.front();
            entry = &out.emplace_back();
            entry->oid = first.oid;
            entry->type = RT_PROCESSOR;
            entry->option.push_back(OptionValue(L"systemId", first.strsysid));
            processor = first.oid;
        } else {
            std::shared_ptr<BASE_DEVICE_RESOURCE> found = GetDisplayDev(device.oid);
            if (!found || !std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(found)) {
                // LED cabinets and sending boxes answer through the
                // sending-box library.
                if (const BASE_CUBE_RESOURCE *led = LedDevice(found, true))
                    return CTAMSISDKDll::GetInstance().GetDeviceOption(Id(), led, keys, out, results);
                return MakeMasterResult(kNotHandled);
            }
            entry = &out.emplace_back();
            entry->oid = found->oid;
            entry->type = RT_PROCESSOR;
            processor = found->oid;
        }
    }
    // A processor may take its time to answer: the wall's lock is not held
    // across the wait, and the wait gate bounds the requests waiting on it.
    return CallProcessorThroughGate(
        processor, [&] { return processors.GetDeviceOption(processor, device.ip, keys, entry->option, results); });
}

TVKRESULT CWall::SetSendBoxOption(std::set<std::wstring> *poweredOff)
{
    if (poweredOff)
        poweredOff->clear();
    return MakeMasterResult(kNotHandled);
}

TVKRESULT CWall::SetDeviceOption(const ::DEVICE_OPTION_PARAM &device, const std::list<DEVICE_OPTION_VALUE> &options,
                                 std::list<::OpStatTree> &results, std::set<std::wstring> *poweredOff)
{
    if (!enabled)
        return MakeMasterResult(kWallDisabled);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    // The driver calls, made once the wall lock is given back: a processor
    // may take its time to answer.
    struct ProcessorCall {
        std::wstring processor;
        PROC_OPTION_LIST options;
    };
    std::list<ProcessorCall> calls;
    bool wholeWall = false;
    std::shared_ptr<WALL_RESOURCE> changedRecord; // stored when the device took the option
    TVKRESULT result = MakeMasterResult(kStatusOk);
    {
        std::shared_lock wallLock(m_lock);
        if (!m_record)
            return MakeMasterResult(kNotOnWall);

        // A brightness named for an LED cabinet is that controller's own
        // (its adjustment dialog's level), not the wall's.
        const bool ledDevice = !device.oid.empty() && LedDevice(GetDisplayDev(device.oid), false);
        if (FindOption(options, L"Brightnesspct", false) && !ledDevice) {
            // The wall's brightness: every processor, each told its own system.
            wholeWall = true;
            for (const auto &entry : m_record->pro)
                calls.push_back({entry.oid, WithSystem(options, entry.strsysid)});
        } else {
            std::wstring id = device.oid;
            if (device.type == RT_CUBE && id.empty() && !m_record->lsp.empty() &&
                ModelContains(m_record->lsp.front().oid, L"LED"))
                id = m_record->lsp.front().oid;
            // An empty id stands for the whole wall only on an LED wall (its
            // first unit); elsewhere it names no device, and the answer says
            // so apart from an unknown device, for the client to show.
            if (id.empty())
                return MakeMasterResult(kNoWholeWallDevice);
            std::wstring sysId;
            std::shared_ptr<BASE_DEVICE_RESOURCE> found = GetDisplayDev(id, &sysId);
            if (!found)
                return MakeMasterResult(kNotOnWall);
            bool noPath = false;
            if (std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(found)) {
                calls.push_back({found->oid, WithSystem(options, sysId)});
            } else if (const BASE_CUBE_RESOURCE *led = LedDevice(found, false)) {
                result = CTAMSISDKDll::GetInstance().SetDeviceOption(Id(), led, options, results);
            } else if (std::dynamic_pointer_cast<BASE_CUBE_RESOURCE>(found) && OnlyWallRecordOptions(options)) {
                // The synchronisation master is kept in the wall record
                // below; no device needs to hear of it.
                result = MakeMasterResult(kStatusOk);
            } else {
                // A cube that is neither an LED cabinet nor a sending box has
                // no option path of its own: nothing reaches a device, so the
                // request is refused rather than answered as done, and its
                // windows stay: no power was switched.
                result = MakeMasterResult(kNotHandled);
                noPath = true;
            }
            if (poweredOff && !noPath) {
                const DEVICE_OPTION_VALUE *power = FindOption(options, L"CubePower", true);
                if (power && EqualsNoCase(power->value, L"OFF"))
                    poweredOff->insert(found->oid);
            }

            // The synchronisation master of an LED wall lives in the wall record.
            const DEVICE_OPTION_VALUE *sync = FindOption(options, L"KXL3_SynchronizeMode", true);
            if (device.type == RT_CUBE && sync) {
                int first = -1, second = -1;
                if (sync->value.empty() || std::swscanf(sync->value.c_str(), L"%d-%d", &first, &second) == 2) {
                    changedRecord = std::make_shared<WALL_RESOURCE>(*m_record);
                    changedRecord->syncStartIndex.x = static_cast<uint32_t>(second);
                    changedRecord->syncStartIndex.y = static_cast<uint32_t>(first);
                }
            }
        }
    }
    if (wholeWall)
        result = MakeDriverResult(0);
    for (auto &c : calls) {
        const TVKRESULT r = CallProcessorThroughGate(
            c.processor, [&] { return processors.SetDeviceOption(c.processor, device.ip, c.options, results); });
        if (!wholeWall || ResultFailed(r))
            result = r;
    }
    if (wholeWall || ResultFailed(result))
        return result;
    // Stored (and announced) once the wall lock is given back: the registry
    // re-reads the wall under that lock.
    if (changedRecord) {
        OPRESULT_LIST changed;
        TVKMSG_LIST messages;
        // The device took it, the wall record did not: the store's answer.
        if (const TVKRESULT stored = Resources().ModifyResource(RT_WALL, {changedRecord}, changed, messages);
            ResultFailed(stored))
            return stored;
        Announce(messages);
    }
    return result;
}

} // namespace qsv
