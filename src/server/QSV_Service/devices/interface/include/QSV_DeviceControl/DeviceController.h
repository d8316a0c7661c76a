// The device-controller interface shared by the master and the device-control
// plug-ins of DevCtrlPlugins/: one controller object per device, made by a
// plug-in's DllCreateController and owned by the master in a shared_ptr.
//
// The virtual operations keep a fixed order (the slot order both sides are
// built against); new operations go at the end, never between. The class is
// defined in the shared library QSV_DeviceControl (its key function is there),
// so a controller made inside a plug-in has one type identity in the master.
//
// Results are 64-bit {status, module} codes; {0, 0x10001} is success and
// {0x3008, 0x10001} (kNoController) answers an operation no controller
// serves; it is also the default of every device operation (slots 19 to 24
// and 32 to 39) a controller does not override. No exception
// may leave an operation. Controllers are called from several request threads
// at once, never under the manager's locks except through ForEachController
// (which holds its read lock: a slot must not call back into the manager's
// writing operations).
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <platform/export.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace devctl {

using Result = std::uint64_t;

constexpr std::uint32_t kModule = 0x10001;
constexpr Result MakeResult(std::uint32_t status) { return (static_cast<Result>(kModule) << 32) | status; }
constexpr Result kOk = MakeResult(0);
// No controller serves the device, or the operation is not available for it.
constexpr Result kNoController = MakeResult(0x3008);
// A release (Control with value 0) of a device whose protocol has no release
// command: nothing was sent and the output keeps its input until its next
// switch. The master records it in the window's result and the window's
// operation does not fail for it.
constexpr Result kNoReleaseCommand = MakeResult(0x3014);

// A batch handle as BeginBatch returned it; 0 means "no batch".
using BatchHandle = std::uintptr_t;

// Input number -> the outputs it is switched to.
using MatrixSwitchMap = std::map<std::uint32_t, std::set<std::uint32_t>>;

// A request a controller answers with XML (device options, KVM boxes, device
// interfaces, hardware information): the request code, the device, the body
// the client sent and the controller's answer text.
struct DeviceRequest {
    int command = 0;
    std::wstring deviceId;
    std::wstring body;
    std::wstring answer;
};

// A conference session (slot 37) and its end (slot 38).
struct SessionRecord {
    int remoteNum = 0;
    std::wstring sessionId;
    std::wstring audioSignalId;
};
struct SessionEndRecord {
    std::wstring sessionId;
    std::wstring remoteSigOid;
};
// Video ids of a session (slot 39): its parameters by key.
struct VideoIdRecord {
    std::wstring sessionId;
    int remoteNum = 0;
    std::map<std::wstring, std::wstring> signals;
};

using ByteBatch = std::list<std::vector<std::uint8_t>>;

// The source of a window's switch: the signal shown in the window (its
// resource type and identifier). Passed as `params` of Switch (slot 4) and,
// when a switch is given back, as `extra` of Control (slot 5, value 0); null
// where the caller has no window source (COMMAND_SWITCH_MATRIX).
struct SwitchParams {
    int sourceType = 0;
    std::wstring sourceId;
};

// A command of a KVM box host (or a processor's KVM functions): the code and
// the data it works on, whose type the code fixes (the box record, a list to
// fill, an option list, a text). The KVM functions of a wall's processors,
// codes 0xC401 to 0xC410, carry the client's request item as the master read
// it: the record of QSV_ServiceCodecs/KvmSeatRecords.h for the request code
// (0xC403 svc::KVMSEAT_C001, 0xC404 _C002, 0xC406 _C003, 0xC408 _C004,
// 0xC40A _C007, 0xC40B _C008, 0xC40C _C009, 0xC40E _C00A, 0xC410 _C00B;
// 0xC401 one svc::KVMSEAT_WALL_AREA of a 0xC005 item), its wall id already
// the one the processor knows the wall by. Those records are plain data: no
// function of the codec library is needed to read them.
struct KVM_DEVICE_COMMAND {
    std::uint16_t code = 0;
    void *data = nullptr;
};
using ResourceRef = std::shared_ptr<const TVK_RESOURCE>;

class PLEXA_API CDeviceController {
public:
    // 0: the model the controller serves.
    virtual const std::wstring &GetModel() = 0;
    // 1: re-reads the device record after it was created or changed.
    virtual Result Update(const ResourceRef &device) = 0;
    // 2, 3: plug-in specific.
    virtual Result DeviceOp2(void *arg) = 0;
    virtual Result DeviceOp3(void *arg) = 0;
    // 4: switches inputs to outputs, at once or inside the batch. `outValue`
    // (may be null) receives the switching delay the device needs (ms).
    virtual Result Switch(BatchHandle batch, const MatrixSwitchMap &data, const void *params, std::uint32_t *outValue,
                          std::intptr_t extra) = 0;
    // 5: a device operation of a window operation.
    virtual Result Control(BatchHandle batch, const void *data, std::intptr_t value, std::intptr_t extra) = 0;
    // 6, 7: plug-in specific.
    virtual Result DeviceOp6(void *arg) = 0;
    virtual Result DeviceOp7(void *arg) = 0;
    // 8: the xml_ui description of a channel's parameters.
    virtual Result GetChannelParamXmlUi(const std::wstring &deviceId, int channel, const std::wstring &body,
                                        std::wstring &answer) = 0;
    // 9, 10: read and write a channel's parameters.
    virtual Result GetChannelParam(const std::wstring &deviceId, int channel, std::wstring &answer) = 0;
    virtual Result SetChannelParam(const std::wstring &deviceId, const std::wstring &body) = 0;
    // 11: the device's options (COMMAND_ENUM_DEVICE_OPTION).
    virtual Result EnumDeviceOption(const std::wstring &deviceId, std::wstring &answer);
    // 12: destructor.
    virtual ~CDeviceController();
    // 13: whether this controller still serves a device of the model; false
    // makes the manager create a new controller.
    virtual bool IsSupportModel(const std::wstring &model);
    // 14, 15: a batch of this controller: opened at its first use in a batch
    // of the manager, ended with the batch.
    virtual BatchHandle BeginBatch();
    virtual Result EndBatch(BatchHandle batch);
    // 16 to 18: resources (signals) were added, modified or deleted.
    virtual Result OnResourceAdded(const TVK_RESOURCE_LIST &records);
    virtual Result OnResourceModified(const TVK_RESOURCE_LIST &records);
    virtual Result OnResourceDeleted(const TVK_RESOURCE_LIST &records);
    // 19 to 22: the parameters of an input and of an output channel (the
    // "DevParam" of a mode, the device channel parameter requests): read the
    // named ones into `items`, or set the items. An input names the device
    // behind it (`channelDevId`).
    virtual Result GetInputParam(const std::wstring &channel, const std::wstring &channelType,
                                 const std::list<std::wstring> &names, std::list<DEVICE_OPTION_VALUE> &items);
    virtual Result SetInputParam(const std::wstring &channelDevId, const std::wstring &channel,
                                 const std::wstring &channelType, const std::list<DEVICE_OPTION_VALUE> &items);
    virtual Result GetOutputParam(const std::wstring &channel, const std::wstring &channelType,
                                  const std::list<std::wstring> &names, std::list<DEVICE_OPTION_VALUE> &items);
    virtual Result SetOutputParam(const std::wstring &channel, const std::wstring &channelType,
                                  const std::list<DEVICE_OPTION_VALUE> &items);
    // 23: asks the device for its central-control interface (answered by a
    // pushed message of the plug-in); 24: hardware information.
    virtual Result RequestCenterCtrlInterface(const std::wstring &deviceId);
    virtual Result QueryHardwareInfo(DeviceRequest &request);
    // 25: appends the names of the serial-over-IP ports this controller serves.
    virtual void CollectSoipClients(std::list<std::wstring> &names);
    // 26: true when this controller serves the serial port; a non-empty host
    // and a port above 0 name a raw TCP relay to use instead of slots 27/29.
    virtual bool FindSoipPort(const std::wstring &portId, const std::wstring &setting, std::wstring &host, int &port);
    // 27: sends a batch of data to the serial port.
    virtual bool SoipSendBatch(const std::wstring &portId, const std::wstring &setting, int flag,
                               const ByteBatch &batch);
    // 28: plug-in specific.
    virtual bool DeviceOp28(const std::wstring &portId, const std::wstring &setting, void *a, void *b);
    // 29: sends data to the serial port at once.
    virtual bool SoipSend(const std::wstring &portId, const std::wstring &setting, const std::uint8_t *bytes,
                          std::size_t count);
    // 30: a NERK resource the controller presents (left empty when none).
    virtual void GetNerkResource(std::shared_ptr<TVK_RESOURCE> &out);
    // 31: a PTZ command (all bits set: not handled).
    virtual Result PtzControl(DeviceRequest &request);
    // 32: the audio counterpart of Switch.
    virtual Result SwitchAudio(BatchHandle batch, const MatrixSwitchMap &data, const void *params,
                               std::uint32_t *outValue, std::intptr_t extra);
    // 33: plug-in specific.
    virtual Result DeviceOp33(void *a, void *b, void *c, void *d);
    // 34: one command (device options, KVM events, KVM-box options).
    virtual Result KvmCommand(KVM_DEVICE_COMMAND &command);
    // 35: a command with an answer, on the host device (id, type).
    virtual Result ExecCommand(const std::wstring &deviceId, int type, KVM_DEVICE_COMMAND &in, KVM_DEVICE_COMMAND &out);
    // 36: plug-in specific.
    virtual Result DeviceOp36(void *arg);
    // 37 to 39: conference sessions.
    virtual Result CreateSession(SessionRecord session);
    virtual Result DestroySession(SessionEndRecord session);
    virtual Result SetVideoId(VideoIdRecord record);
    // 40: the words of whoever refused the last operation this thread called
    // on the controller (a service or device that answered a failure with a
    // reason, or why no answer came), taken: a second call answers empty.
    // Empty when there are none; the manager puts them into the step's
    // record, so the answer and the user log carry them.
    virtual std::wstring TakeFailureReason();
    // 41: after EndBatch(batch) on this thread, the outcome of the next of
    // the batch's switches (Switch or SwitchAudio, in the order they were
    // called) that answered kOk and were carried out only at the batch's
    // end: its result and the words of a refusal; each call takes one.
    // False when the controller keeps no outcome per switch (then the
    // batch's own answer stands for each of them).
    virtual bool TakeBatchedResult(BatchHandle batch, Result &result, std::wstring &reason);
};

// The controller of every device no plug-in serves: each device operation
// answers kNoController, batches and notifications succeed.
class PLEXA_API CErrorController : public CDeviceController {
public:
    ~CErrorController() override;
    const std::wstring &GetModel() override;
    Result Update(const ResourceRef &device) override;
    // It serves no model: a device whose model changes to one a plug-in
    // serves gets that plug-in's controller instead of keeping this one.
    bool IsSupportModel(const std::wstring &) override { return false; }
    Result DeviceOp2(void *) override { return kNoController; }
    Result DeviceOp3(void *) override { return kNoController; }
    Result Switch(BatchHandle, const MatrixSwitchMap &, const void *, std::uint32_t *, std::intptr_t) override
    {
        return kNoController;
    }
    Result Control(BatchHandle, const void *, std::intptr_t, std::intptr_t) override { return kNoController; }
    Result DeviceOp6(void *) override { return kNoController; }
    Result DeviceOp7(void *) override { return kNoController; }
    Result GetChannelParamXmlUi(const std::wstring &, int, const std::wstring &, std::wstring &) override
    {
        return kNoController;
    }
    Result GetChannelParam(const std::wstring &, int, std::wstring &) override { return kNoController; }
    Result SetChannelParam(const std::wstring &, const std::wstring &) override { return kNoController; }
    // A device no controller serves fails every device operation.
    Result KvmCommand(KVM_DEVICE_COMMAND &) override { return kNoController; }
    Result PtzControl(DeviceRequest &) override { return kNoController; }
    Result ExecCommand(const std::wstring &, int, KVM_DEVICE_COMMAND &, KVM_DEVICE_COMMAND &) override
    {
        return kNoController;
    }
};

// ---- plug-in exports ------------------------------------------------------------
// Bound by name on each library of DevCtrlPlugins/. Required: DllSetHAlvo,
// DllGetDeviceModel, DllCreateController, InitDevCtrlDll, UninitDevCtrlDll.

// The host's report functions (the master exports WarnInfoReport and
// EventInfoReport with these shapes).
using WarnReportFunc = int (*)(const std::wstring *deviceId, std::shared_ptr<STU_WARN_INFO> record);
using EventReportFunc = int (*)(const std::wstring *deviceId, std::shared_ptr<STU_EVENT_INFO> record);

// Appends one model of the type the plug-in serves (EnumDeviceModel).
using EnumModelCallback = void (*)(void *context, int type, const wchar_t *model);

using DllSetHAlvoFn = void (*)(const std::wstring &host, int port);
using DllGetDeviceModelFn = const wchar_t *(*)();
using DllCreateControllerFn = CDeviceController *(*)(const ResourceRef &device);
// (address of the event-report variable, address of the warning-report variable)
using DllSetDevWarnAndEventCallbackFn = void (*)(void *eventReport, void *warnReport);
using DllGetDeviceOnlineStatusFn = void (*)(void *items);
using InitDevCtrlDllFn = bool (*)(int flag);
using UninitDevCtrlDllFn = void (*)();
using DllEnumDeviceModelFn = void (*)(EnumModelCallback callback, void *context);

// The master's own creation function of the fallback controller.
PLEXA_API CDeviceController *CreateErrorController(const ResourceRef &device);

} // namespace devctl
