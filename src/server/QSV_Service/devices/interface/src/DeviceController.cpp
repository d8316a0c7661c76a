// The default answers of the device-controller interface (see
// DeviceController.h). The destructor is the key function: the class's type
// information lives here, once, for the master and every plug-in.
//
// A device operation a controller does not override sends nothing, so it
// answers kNoController: a caller must never read an unserved operation as
// done; so does the option listing, which a controller that lists nothing
// does not serve. Batches and notifications succeed by default, since a
// controller that ignores them loses nothing.
#include <QSV_DeviceControl/DeviceController.h>

namespace devctl {

CDeviceController::~CDeviceController() = default;

Result CDeviceController::EnumDeviceOption(const std::wstring &, std::wstring &) { return kNoController; }
bool CDeviceController::IsSupportModel(const std::wstring &) { return true; }
BatchHandle CDeviceController::BeginBatch() { return 0; }
Result CDeviceController::EndBatch(BatchHandle) { return 0; }
Result CDeviceController::OnResourceAdded(const TVK_RESOURCE_LIST &) { return 0; }
Result CDeviceController::OnResourceModified(const TVK_RESOURCE_LIST &) { return 0; }
Result CDeviceController::OnResourceDeleted(const TVK_RESOURCE_LIST &) { return 0; }
Result CDeviceController::GetInputParam(const std::wstring &, const std::wstring &, const std::list<std::wstring> &,
                                        std::list<DEVICE_OPTION_VALUE> &)
{
    return kNoController;
}
Result CDeviceController::SetInputParam(const std::wstring &, const std::wstring &, const std::wstring &,
                                        const std::list<DEVICE_OPTION_VALUE> &)
{
    return kNoController;
}
Result CDeviceController::GetOutputParam(const std::wstring &, const std::wstring &, const std::list<std::wstring> &,
                                         std::list<DEVICE_OPTION_VALUE> &)
{
    return kNoController;
}
Result CDeviceController::SetOutputParam(const std::wstring &, const std::wstring &,
                                         const std::list<DEVICE_OPTION_VALUE> &)
{
    return kNoController;
}
Result CDeviceController::RequestCenterCtrlInterface(const std::wstring &) { return kNoController; }
Result CDeviceController::QueryHardwareInfo(DeviceRequest &) { return kNoController; }
void CDeviceController::CollectSoipClients(std::list<std::wstring> &) {}
bool CDeviceController::FindSoipPort(const std::wstring &, const std::wstring &, std::wstring &, int &)
{
    return false;
}
bool CDeviceController::SoipSendBatch(const std::wstring &, const std::wstring &, int, const ByteBatch &)
{
    return false;
}
bool CDeviceController::DeviceOp28(const std::wstring &, const std::wstring &, void *, void *) { return false; }
bool CDeviceController::SoipSend(const std::wstring &, const std::wstring &, const std::uint8_t *, std::size_t)
{
    return false;
}
void CDeviceController::GetNerkResource(std::shared_ptr<TVK_RESOURCE> &) {}
Result CDeviceController::PtzControl(DeviceRequest &) { return ~Result{0}; }
Result CDeviceController::SwitchAudio(BatchHandle, const MatrixSwitchMap &, const void *, std::uint32_t *,
                                      std::intptr_t)
{
    return kNoController;
}
Result CDeviceController::DeviceOp33(void *, void *, void *, void *) { return kNoController; }
Result CDeviceController::KvmCommand(KVM_DEVICE_COMMAND &) { return kNoController; }
Result CDeviceController::ExecCommand(const std::wstring &, int, KVM_DEVICE_COMMAND &, KVM_DEVICE_COMMAND &)
{
    return kNoController;
}
Result CDeviceController::DeviceOp36(void *) { return kNoController; }
Result CDeviceController::CreateSession(SessionRecord) { return kNoController; }
Result CDeviceController::DestroySession(SessionEndRecord) { return kNoController; }
Result CDeviceController::SetVideoId(VideoIdRecord) { return kNoController; }
std::wstring CDeviceController::TakeFailureReason() { return {}; }
bool CDeviceController::TakeBatchedResult(BatchHandle, Result &, std::wstring &) { return false; }

CErrorController::~CErrorController() = default;

const std::wstring &CErrorController::GetModel()
{
    static const std::wstring empty;
    return empty;
}

Result CErrorController::Update(const ResourceRef &) { return kNoController; }

CDeviceController *CreateErrorController(const ResourceRef &) { return new CErrorController(); }

} // namespace devctl
