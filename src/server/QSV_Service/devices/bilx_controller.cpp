// The BILX controller (see bilx_controller.h).
#include "bilx_controller.h"

namespace qsv {

// Keeps the oid of the last device passed to Update, under a mutex; a null device leaves it
// unchanged and still yields kOk. The model name is empty.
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

} // namespace qsv
