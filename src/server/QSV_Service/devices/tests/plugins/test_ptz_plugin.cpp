// A PTZ plug-in for the tests: PTZ_MODELS lists the camera models it serves
// ('/' between them); PTZ_NO_CHANNEL adds DllPTZControl_NoChannel. Every
// call is logged for the test (TestPtzLog, reached by opening the same file).
#include <QSV_DeviceControl/PtzPlugin.h>

#include <platform/export.h>

#include <mutex>
#include <string>
#include <vector>

using namespace devctl;

namespace {
// Guards g_log and g_uninit. It is not recursive, so code that already holds it must not call Log,
// which locks it again.
std::mutex g_lock;
std::vector<std::wstring> g_log;
int g_uninit = 0;

void Log(std::wstring line)
{
    std::lock_guard guard(g_lock);
    g_log.push_back(std::move(line));
}
} // namespace

PLEXA_EXTERN_C int DllInitPTZ(int) { return 0; }
PLEXA_EXTERN_C void DllUnInitPTZ()
{
    std::lock_guard guard(g_lock);
    ++g_uninit;
}

PLEXA_EXTERN_C void DllGetCameraModel(std::list<std::wstring> *models)
{
    const std::wstring all = PTZ_MODELS;
    std::size_t start = 0;
    while (start <= all.size()) {
        // With no further slash, find returns npos and min turns it into the length, so the last
        // name is still taken. For "A//B" the slashes are at 1 and 2: the empty piece between them
        // is skipped, B ends at 4, and start becomes 5, past the length, which ends the loop.
        const std::size_t slash = std::min(all.find(L'/', start), all.size());
        if (slash > start)
            models->push_back(all.substr(start, slash - start));
        start = slash + 1;
    }
}

PLEXA_EXTERN_C Result DllPTZControl(const PtzCommand &command, const std::shared_ptr<TVK_RESOURCE> &camera, int channel,
                                    const std::list<PtzTarget> &)
{
    // Name, camera id, channel and action, as in "a:A:-1:7"; a null camera leaves the id empty.
    // The tests compare these lines literally.
    Log(std::wstring(PTZ_NAME) + L":" + (camera ? camera->oid : L"") + L":" + std::to_wstring(channel) + L":" +
        std::to_wstring(command.action));
    return MakeResult(0);
}

PLEXA_EXTERN_C void DLLUpdateSubPaltform() {}

#ifdef PTZ_NO_CHANNEL
PLEXA_EXTERN_C Result DllPTZControl_NoChannel(const PtzRequest &request, const std::shared_ptr<TVK_RESOURCE> &camera)
{
    // The word "nochannel" stands where the camera id would be, so a test can tell which of the
    // two exports was called.
    Log(std::wstring(PTZ_NAME) + L":nochannel:" + (camera ? camera->oid : L"") + L":" +
        std::to_wstring(request.command.action));
    return MakeResult(0);
}
#endif

PLEXA_EXTERN_C void TestPtzLog(std::vector<std::wstring> *out)
{
    std::lock_guard guard(g_lock);
    *out = g_log;
}

PLEXA_EXTERN_C int TestPtzUninits()
{
    std::lock_guard guard(g_lock);
    return g_uninit;
}
