// The BILX controller (see bilx_controller.h).
#include "bilx_controller.h"

#include <QSV_Processors/ProcessorMgr.h>

namespace qsv {

const std::wstring &CTavekBILXController::GetModel()
{
    static const std::wstring empty;
    return empty;
}

devctl::Result CTavekBILXController::Update(const devctl::ResourceRef &device)
{
    if (device) {
        std::lock_guard guard(m_lock);
        m_deviceId = device->oid;
    }
    return devctl::kOk;
}

std::wstring CTavekBILXController::DeviceId() const
{
    std::lock_guard guard(m_lock);
    return m_deviceId;
}

devctl::Result CTavekBILXController::SwitchChannels(const devctl::MatrixSwitchMap &channels, void *, void *)
{
    const std::wstring id = DeviceId();
    for (const auto &[input, outputs] : channels) {
        OpStatTree detail;
        PROC_OPTION_LIST scratch;
        CProcessorMgr::GetInstance().SwitchChannel(id, input, outputs, detail, scratch);
    }
    return devctl::kOk;
}

} // namespace qsv
