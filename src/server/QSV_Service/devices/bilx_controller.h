// The master's own controller of the Noxa3 processors (but the BILX, the 300i
// and the Noxa5000 models): it keeps the processor id and switches nothing.
// A Noxa3 processor on a window's road is switched by its processor driver
// (SwitchMatrix of walls/matrix/wall_matrix.h, one record per channel
// switch), so this controller's Switch answers kNoController, which hands
// the switch to that driver.
#pragma once

#include <QSV_DeviceControl/DeviceController.h>

#include <mutex>
#include <string>

namespace qsv {

class CTavekBILXController : public devctl::CDeviceController {
public:
    const std::wstring &GetModel() override;
    devctl::Result Update(const devctl::ResourceRef &device) override;
    // The plug-in specific slots: this controller has no operation for them.
    devctl::Result DeviceOp2(void *) override { return devctl::kNoController; }
    devctl::Result DeviceOp3(void *) override { return devctl::kNoController; }
    devctl::Result Switch(devctl::BatchHandle, const devctl::MatrixSwitchMap &, const void *, std::uint32_t *,
                          std::intptr_t) override
    {
        return devctl::kNoController;
    }
    devctl::Result Control(devctl::BatchHandle, const void *, std::intptr_t, std::intptr_t) override
    {
        return devctl::kNoController;
    }
    // The plug-in specific slots: this controller has no operation for them.
    devctl::Result DeviceOp6(void *) override { return devctl::kNoController; }
    devctl::Result DeviceOp7(void *) override { return devctl::kNoController; }
    devctl::Result GetChannelParamXmlUi(const std::wstring &, int, const std::wstring &, std::wstring &) override
    {
        return devctl::kNoController;
    }
    devctl::Result GetChannelParam(const std::wstring &, int, std::wstring &) override { return devctl::kNoController; }
    devctl::Result SetChannelParam(const std::wstring &, const std::wstring &) override
    {
        return devctl::kNoController;
    }

    std::wstring DeviceId() const;

private:
    mutable std::mutex m_lock;
    std::wstring m_deviceId;
};

} // namespace qsv
