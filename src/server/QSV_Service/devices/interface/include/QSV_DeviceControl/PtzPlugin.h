// The PTZ plug-in contract: the libraries of PTZControl/ (and those listed in
// ptzList.xml) serve camera models; the master forwards pan, tilt and zoom
// requests of a camera signal to the plug-in of its model.
//
// Exports, bound by name (all required but DllPTZControl_NoChannel):
//   int  DllInitPTZ(int)                      0 = ready
//   void DllUnInitPTZ()                       at shutdown, once per library
//   void DllGetCameraModel(std::list<std::wstring> *models)
//   Result DllPTZControl(const PtzCommand &, const std::shared_ptr<TVK_RESOURCE> &camera,
//                        int channel, const std::list<PtzTarget> &targets)
//   Result DLLUpdateSubPaltform(const std::shared_ptr<TVK_RESOURCE> &signal)
//                                             bound, never called by the master
//   Result DllPTZControl_NoChannel(const PtzRequest &, const std::shared_ptr<TVK_RESOURCE> &camera)
// No exception may leave an export.
#pragma once

#include <QSV_DeviceControl/DeviceController.h>

#include <list>
#include <memory>
#include <string>

namespace devctl {

// One PTZ action: what the client asked for.
struct PtzCommand {
    int action = 0;
    int speed = 0;
    int index = 0;
    bool stop = false;
};

// A camera a PTZ request names; its sub-entries are channels of a device
// (a platform or a recorder) tried when the target itself has no plug-in.
struct PtzTarget {
    int type = 0; // resource type, RT_SIGNAL for cameras
    std::wstring signalId;
    int channel = -1;
    std::list<PtzTarget> subEntries;
};

// The no-channel form: the command for one signal.
struct PtzRequest {
    PtzCommand command;
    std::wstring signalId;
    int output = 0;
};

using DllInitPTZFn = int (*)(int);
using DllUnInitPTZFn = void (*)();
using DllGetCameraModelFn = void (*)(std::list<std::wstring> *models);
using DllPTZControlFn = Result (*)(const PtzCommand &command, const std::shared_ptr<TVK_RESOURCE> &camera, int channel,
                                   const std::list<PtzTarget> &targets);
using DLLUpdateSubPaltformFn = Result (*)(const std::shared_ptr<TVK_RESOURCE> &signal);
using DllPTZControlNoChannelFn = Result (*)(const PtzRequest &request, const std::shared_ptr<TVK_RESOURCE> &camera);

} // namespace devctl
