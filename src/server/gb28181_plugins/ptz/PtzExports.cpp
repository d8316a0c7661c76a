// The exports of the GB28181 PTZ plug-in: each binds to the manager and lets
// no exception out.
#include "PtzMgr.h"

// C linkage keeps the exported names unmangled, so a host can look them up as spelled here;
// default visibility exports them even in a build that hides symbols.
#define GB_EXPORT extern "C" __attribute__((visibility("default")))

GB_EXPORT int DllInitPTZ(int)
{
    try {
        return gbptz::CGB28181PtzMgr::Instance().Init();
    } catch (...) {
        return -1;
    }
}

GB_EXPORT void DllUnInitPTZ()
{
    try {
        gbptz::CGB28181PtzMgr::Instance().Uninit();
    } catch (...) {
    }
}

// The models are appended to what the list already holds, and a null list is ignored.
GB_EXPORT void DllGetCameraModel(std::list<std::wstring> *models)
{
    if (!models)
        return;
    try {
        gbptz::CGB28181PtzMgr::Instance().CameraModels(*models);
    } catch (...) {
    }
}

GB_EXPORT devctl::Result DllPTZControl(const devctl::PtzCommand &command, const std::shared_ptr<TVK_RESOURCE> &camera,
                                       int /*channel*/, const std::list<devctl::PtzTarget> & /*targets*/)
{
    try {
        return gbptz::CGB28181PtzMgr::Instance().Control(command, camera, true);
    } catch (...) {
        // Marks an exception only: a camera that is not a signal gets 0 from Control.
        return gblink::kAnswerUnreadable;
    }
}

GB_EXPORT devctl::Result DllPTZControl_NoChannel(const devctl::PtzRequest &request,
                                                 const std::shared_ptr<TVK_RESOURCE> &camera)
{
    try {
        // Without the fallbacks, the identifiers parsed from the signal's oid are not completed
        // from its extra values.
        return gbptz::CGB28181PtzMgr::Instance().Control(request.command, camera, false);
    } catch (...) {
        return gblink::kAnswerUnreadable;
    }
}

GB_EXPORT devctl::Result DLLUpdateSubPaltform(const std::shared_ptr<TVK_RESOURCE> &signal)
{
    try {
        return gbptz::CGB28181PtzMgr::Instance().UpdateSubPlatform(signal);
    } catch (...) {
        // The same value UpdateSubPlatform returns for a resource that is not a signal.
        return ~devctl::Result(0);
    }
}
