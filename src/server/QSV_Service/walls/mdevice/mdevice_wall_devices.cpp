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

#include <algorithm>

namespace qsv {

namespace {

// Road entries that are parts of a processor or a cube wall: the window's
// own open and close drive them.
bool IsDisplayPart(int32_t type)
{
    return type == RT_PROCDISPLAY || type == RT_PROCDISTRIBUTOR || type == RT_CUBEINTERFACE || type == RT_CUBEWND ||
           type == RT_CUBENDECOLLATOR;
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
                           const void *params, CtrlBatch *batch, std::list<OpStatTree> *records)
{
    if (devices.controlled.empty())
        return 0;
    uint32_t delayMs = 0;
    std::list<OpStatTree> each;
    controllers.SwitchDevices(devices.controlled, params, &delayMs, batch, 0, records ? &each : nullptr);
    for (auto &rec : each)
        if (rec.status != devctl::kNoController)
            records->push_back(std::move(rec));
    return CapSwitchWait(delayMs);
}

uint32_t CMDeviceWall::SwitchControlledDevices(const MDeviceRoadDevices &devices, CtrlBatch *batch,
                                               std::list<OpStatTree> &records)
{
    // A failed switch on the window's result undoes the opening like a
    // refusing processor.
    return SwitchRoadDevices(Controllers(), devices, devices.Source(), batch, &records);
}

void CMDeviceWall::SwitchMatrices(const MDeviceRoadDevices &devices, std::list<OpStatTree> &records, CtrlBatch *batch)
{
    if (!devices.matrices.empty())
        Controllers().SwitchMatrix(devices.matrices, records, batch, devices.Source());
    if (!devices.processorMatrix.empty())
        SwitchMatrix(devices.processorMatrix, records, m_registry ? m_registry : &CMultiWall::GetInstance());
}

void CMDeviceWall::ReleaseRoadDevices(const MDeviceRoadDevices &devices, std::list<OpStatTree> &records,
                                      CtrlBatch *batch)
{
    // The controllers take the switch they made back (value 0: release,
    // `extra` the window's source); the items point into `devices`, which
    // outlives the call.
    std::list<DeviceControlItem> release;
    for (const auto &item : devices.controlled)
        release.push_back({item.deviceId, &item.data});
    for (const auto &[id, data] : devices.matrices)
        release.push_back({id, &data});
    if (!release.empty())
        Controllers().ControlDevices(release, 0, batch, reinterpret_cast<std::intptr_t>(devices.Source()));
    if (!devices.processorMatrix.empty())
        ReleaseMatrix(devices.processorMatrix, records, m_registry ? m_registry : &CMultiWall::GetInstance());
}

} // namespace qsv
