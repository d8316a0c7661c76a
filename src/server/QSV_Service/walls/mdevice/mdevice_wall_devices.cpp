// The devices a multi-device window's road drives besides the processor
// that shows it: devices with a controller of their own (distributors,
// decoders, extenders ...) switched through the device-controller manager,
// which reports how long they take to switch; matrices switched through
// their controllers with one "SwitchMatrix" record each; processors passed
// on the way, working as matrices, switched through their drivers
// (SwitchMatrix / ReleaseMatrix of wall_matrix.h). Closing releases them.
#include "mdevice_wall.h"
#include "wall_codes_p.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "wall_matrix.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <functional>

namespace qsv {

namespace {

// Road entries that are parts of a processor or a cube wall (a processor's
// decoders among them): the window's own open and close drive them.
bool IsDisplayPart(int32_t type)
{
    return type == RT_PROCDISPLAY || type == RT_PROCDISTRIBUTOR || type == RT_CUBEINTERFACE || type == RT_CUBEWND ||
           type == RT_CUBENDECOLLATOR || type == RT_PROCNDECOLLATOR;
}

// Moves the controllers' answers onto the window's result (spliced: a
// batched switch's record waits on the batch where it is). A device that
// another part drives when no controller serves it keeps its kNoController
// off the result: on a wall's roads a matrix that a processor driver holds
// is switched and given back by that driver (SwitchMatrix / ReleaseMatrix of
// wall_matrix.h, their own records), a self-switching box by itself, and a
// processor's audio input is bound by the processor's own open. A matrix
// none of them switches keeps its kNoController and fails the window. A
// failed answer never waits on a batch, so dropping it leaves nothing behind.
void RecordAnswers(std::list<OpStatTree> &each, std::list<OpStatTree> &records,
                   const std::function<bool(const OpStatTree &)> &drivenElsewhere)
{
    std::erase_if(each, [&](const OpStatTree &r) { return r.status == devctl::kNoController && drivenElsewhere(r); });
    records.splice(records.end(), each);
}

// Whether SwitchMatrix / ReleaseMatrix switch the matrix on a wall's road.
bool DriverSwitches(const std::wstring &device)
{
    return IsSelfSwitchingMatrix(device) || CProcessorMgr::GetInstance().FindProcessor(device) != nullptr;
}

} // namespace

MDeviceRoadDevices CollectRoadDevices(const std::list<WND_SPATH_NODE> &road)
{
    MDeviceRoadDevices out;
    // The processor that shows the window switches nothing as a matrix.
    const std::wstring shows = MDeviceWndProcessor(road);
    std::map<std::wstring, devctl::MatrixSwitchMap> controlled;
    std::map<std::wstring, int32_t> types;
    for (const auto &hop : road)
        for (const auto &r : hop.routing) {
            if (r.oid.empty() || r.inport == kNoPort || r.outport == kNoPort || IsDisplayPart(r.type))
                continue;
            const std::wstring id = GetTavekDevID(r.oid);
            if (r.type == RT_PROCESSOR) {
                if (id != shows)
                    out.processorMatrix[id][r.inport].insert(r.outport);
            } else if (r.type == RT_MATRIX) {
                out.matrices[id][r.inport].insert(r.outport);
            } else {
                controlled[id][r.inport].insert(r.outport);
                types.emplace(id, r.type);
                if (r.inportoutput == kOutAudio)
                    out.processorParts.insert(id);
            }
        }
    for (auto &[id, data] : controlled)
        out.controlled.push_back({id, std::move(data), types[id]});
    if (!road.empty())
        out.source = devctl::SwitchParams{road.front().src.type, road.front().src.oid};
    return out;
}

CDeviceControllerMgr &CMDeviceWall::Controllers() const
{
    return m_controllers ? *m_controllers : CDeviceControllerMgr::GetInstance();
}

uint32_t SwitchRoadDevices(CDeviceControllerMgr &controllers, const MDeviceRoadDevices &devices,
                           const void *params, CtrlBatch *batch, std::list<OpStatTree> &records)
{
    if (devices.controlled.empty())
        return 0;
    uint32_t delayMs = 0;
    std::list<OpStatTree> each;
    controllers.SwitchDevices(devices.controlled, params, &delayMs, batch, 0, &each);
    RecordAnswers(each, records, [&](const OpStatTree &r) { return devices.processorParts.count(r.oid) > 0; });
    return CapSwitchWait(delayMs);
}

void SwitchRoadMatrices(CDeviceControllerMgr &controllers, const MDeviceRoadDevices &devices, CtrlBatch *batch,
                        std::list<OpStatTree> &records, bool driverSwitched)
{
    if (devices.matrices.empty())
        return;
    std::list<OpStatTree> each;
    controllers.SwitchMatrix(devices.matrices, each, batch, devices.Source());
    RecordAnswers(each, records,
                  [driverSwitched](const OpStatTree &r) { return driverSwitched && DriverSwitches(r.oid); });
}

TVKRESULT GiveBackRoadDevices(CDeviceControllerMgr &controllers, const MDeviceRoadDevices &devices,
                              bool controlledGetSource, CtrlBatch *batch, std::list<OpStatTree> *records,
                              bool driverSwitched)
{
    // The items point into `devices`, which outlives the calls; value 0
    // asks each controller to take its switch back.
    const auto source = reinterpret_cast<std::intptr_t>(devices.Source());
    std::list<OpStatTree> each, answers;
    std::list<DeviceControlItem> release;
    for (const auto &item : devices.controlled)
        release.push_back({item.deviceId, &item.data, item.type});
    if (!release.empty())
        controllers.ControlDevices(release, 0, batch, controlledGetSource ? source : 0, &answers);
    RecordAnswers(answers, each, [&](const OpStatTree &r) { return devices.processorParts.count(r.oid) > 0; });
    release.clear();
    for (const auto &[id, data] : devices.matrices)
        release.push_back({id, &data, RT_MATRIX});
    if (!release.empty())
        controllers.ControlDevices(release, 0, batch, source, &answers);
    RecordAnswers(answers, each,
                  [driverSwitched](const OpStatTree &r) { return driverSwitched && DriverSwitches(r.oid); });
    TVKRESULT first = MakeMasterResult(0);
    for (const auto &rec : each)
        if (ResultFailed(rec.status) && rec.status != devctl::kNoReleaseCommand) {
            first = rec.status;
            break;
        }
    if (records)
        records->splice(records->end(), each);
    return first;
}

uint32_t CMDeviceWall::SwitchControlledDevices(const MDeviceRoadDevices &devices, CtrlBatch *batch,
                                               std::list<OpStatTree> &records)
{
    // A failed switch on the window's result undoes the opening like a
    // refusing processor.
    return SwitchRoadDevices(Controllers(), devices, devices.Source(), batch, records);
}

void CMDeviceWall::SwitchMatrices(const MDeviceRoadDevices &devices, std::list<OpStatTree> &records, CtrlBatch *batch)
{
    // Off a wall no processor driver switches a matrix: each one's answer is
    // recorded, kNoController too.
    SwitchRoadMatrices(Controllers(), devices, batch, records, false);
    if (!devices.processorMatrix.empty())
        SwitchMatrix(devices.processorMatrix, records, m_registry ? m_registry : &CMultiWall::GetInstance());
}

void CMDeviceWall::ReleaseRoadDevices(const MDeviceRoadDevices &devices, std::list<OpStatTree> &records,
                                      CtrlBatch *batch)
{
    // The controllers take the switch they made back, every one with the
    // window's source; each answer joins the window's result.
    GiveBackRoadDevices(Controllers(), devices, true, batch, &records, false);
    if (!devices.processorMatrix.empty())
        ReleaseMatrix(devices.processorMatrix, records, m_registry ? m_registry : &CMultiWall::GetInstance());
}

} // namespace qsv
