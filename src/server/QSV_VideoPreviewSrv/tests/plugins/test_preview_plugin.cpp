// A preview plug-in for the tests, built in several variants (see
// ../CMakeLists.txt): PV_MODELS names the models Dll_Protocal_Name answers
// ('/' between names; none when empty), PV_INIT_FAILS makes
// Dll_Protocal_Init answer 1, PV_NO_CREATE leaves the create and destroy
// entries out, PV_QUERY adds Dll_Protocal_Query.
//
// A preview instance answers the create call with the number in the
// parameter "createResult" of the record's table (0 when missing), keeps the
// sink with a reference, and, when the parameter "autoColour" holds a
// colour "b,g,r", sends a 320 x 180 JPEG of that colour every 100 ms from a
// thread of its own as a picture of its own class, whose bytes it overwrites
// after each call. When the parameter "recordTo" names a file, the table it
// got is appended there ("name:key=value" lines): the end-to-end tests read
// what a plug-in in the service process was given. The test drives the rest through the exports below (it
// opens the same file again, so it reaches this very copy): pictures and
// messages sent from a thread of the plug-in, and every call counted.
#include <QSV_VideoImage/PreviewPluginApi.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define PV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::map<std::string, int> g_calls;
std::map<std::wstring, PreviewParamTable> g_params; // by signal name
int g_queryCount = -1;                              // -1: the number of sources

void Count(const char *what)
{
    std::lock_guard g(g_lock);
    ++g_calls[what];
}

// Pictures of the plug-in's own classes (not frame-backed): a plain
// IVideoImage (its JPEG pictures) and an IIFrameVideoImage (packets, raw).
template <class Base> class OwnImageOf : public Base {
public:
    long AddRef() override { return 1; }
    long Release() override { return 1; }
    VideoImageDesc *GetDescriptor() override { return &desc; }
    std::uint8_t *GetData() override { return bytes.data(); }
    std::int32_t GetDataLength() override { return static_cast<std::int32_t>(bytes.size()); }
    VideoImageDesc desc;
    std::vector<std::uint8_t> bytes;
};
using OwnPlainImage = OwnImageOf<IVideoImage>;
class OwnImage final : public OwnImageOf<IIFrameVideoImage> {
public:
    std::uint8_t *GetFrame() override { return bytes.data(); }
};

struct Instance {
    std::wstring name;
    IPluginEvent *sink = nullptr;
    std::atomic<bool> stop{false};
    std::thread sender;
};

std::map<std::uint32_t, std::shared_ptr<Instance>> g_instances;

std::shared_ptr<Instance> FindByName(const std::wstring &name)
{
    std::lock_guard g(g_lock);
    for (auto &[h, i] : g_instances)
        if (i->name == name)
            return i;
    return nullptr;
}

#ifndef PV_NO_CREATE
std::uint32_t g_nextHandle = 1;

// Echo instances: their sink (one reference held) and index.
struct EchoInstance {
    IPluginEvent *sink = nullptr;
    unsigned index = 0;
    std::wstring wallId;
};
std::map<std::uint32_t, EchoInstance> g_echoes;
std::list<int> g_echoResults;  // answers of the next create calls (0 after)
std::vector<int> g_echoIndexes; // the index of every create call

int ParamNumber(const PreviewParamTable &t, const wchar_t *key)
{
    auto it = t.find(key);
    return it == t.end() ? 0 : std::stoi(it->second);
}

void SendColour(Instance &instance, cv::Scalar colour)
{
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(180, 320, CV_8UC3, colour), jpeg);
    OwnPlainImage image;
    image.desc.format = 1;
    image.desc.imageWidth = 320;
    image.desc.imageHeight = 180;
    for (std::uint32_t n = 1; !instance.stop.load(); ++n) {
        image.desc.frameNumber = n;
        image.bytes = jpeg;
        instance.sink->OnVideoImage(0, &image, 0);
        // The picture was only lent for the call: its bytes are reused.
        std::fill(image.bytes.begin(), image.bytes.end(), 0);
        for (int i = 0; i < 10 && !instance.stop.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
#endif

} // namespace

PV_EXPORT int Dll_Protocal_Init()
{
    Count("init");
#ifdef PV_INIT_FAILS
    return 1;
#else
    return 0;
#endif
}

PV_EXPORT void Dll_Protocal_Uninit() { Count("uninit"); }

PV_EXPORT int Dll_Protocal_Name(std::list<std::wstring> *names)
{
    Count("name");
    const std::wstring models = PV_MODELS;
    std::size_t start = 0;
    while (start < models.size()) {
        const std::size_t end = models.find(L'/', start);
        const std::wstring one = models.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!one.empty())
            names->push_back(one);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return 0;
}

#ifndef PV_NO_CREATE
PV_EXPORT int Dll_Protocal_CreatePreviewInstance(std::uint32_t *handle, const PREVIEW_SIGNAL_RECORD *record,
                                                 IPluginEvent *sink)
{
    Count("createPreview");
    const PreviewParamTable &params = record->Params();
    {
        std::lock_guard g(g_lock);
        g_params[record->name] = params;
    }
    if (auto it = params.find(L"recordTo"); it != params.end()) {
        std::string path(it->second.begin(), it->second.end()); // ASCII test paths
        if (std::FILE *f = std::fopen(path.c_str(), "a")) {
            for (const auto &[key, value] : params)
                std::fprintf(f, "%ls:%ls=%ls\n", record->name.c_str(), key.c_str(), value.c_str());
            std::fclose(f);
        }
    }
    const int result = ParamNumber(params, L"createResult");
    if (result != 0)
        return result;
    auto instance = std::make_shared<Instance>();
    instance->name = record->name;
    instance->sink = sink;
    sink->AddRef();
    if (auto it = params.find(L"autoColour"); it != params.end()) {
        int b = 0, g = 0, r = 0;
        std::swscanf(it->second.c_str(), L"%d,%d,%d", &b, &g, &r);
        instance->sender = std::thread([instance, b, g, r] { SendColour(*instance, cv::Scalar(b, g, r)); });
    }
    std::lock_guard g(g_lock);
    *handle = g_nextHandle++;
    g_instances[*handle] = instance;
    return 0;
}

PV_EXPORT void Dll_Protocal_DestroyPreview(std::uint32_t handle)
{
    Count("destroyPreview");
    std::shared_ptr<Instance> instance;
    {
        std::lock_guard g(g_lock);
        auto it = g_instances.find(handle);
        if (it == g_instances.end())
            return;
        instance = it->second;
        g_instances.erase(it);
    }
    instance->stop = true;
    if (instance->sender.joinable())
        instance->sender.join();
    instance->sink->Release();
}

PV_EXPORT int Dll_Protocal_CreateEchoInstance(std::uint32_t *handle, const VPWallEcho *echo, unsigned index,
                                              IPluginEvent *sink)
{
    Count("createEcho");
    std::lock_guard g(g_lock);
    int result = 0;
    if (!g_echoResults.empty()) {
        result = g_echoResults.front();
        g_echoResults.pop_front();
    }
    g_echoIndexes.push_back(static_cast<int>(index));
    *handle = g_nextHandle++;
    sink->AddRef();
    g_echoes[*handle] = EchoInstance{sink, index, echo ? echo->wallId : std::wstring()};
    return result;
}

PV_EXPORT void Dll_Protocal_DestroyEcho(std::uint32_t handle, IPluginEvent *)
{
    Count("destroyEcho");
    IPluginEvent *sink = nullptr;
    {
        std::lock_guard g(g_lock);
        auto it = g_echoes.find(handle);
        if (it == g_echoes.end())
            return;
        sink = it->second.sink;
        g_echoes.erase(it);
    }
    sink->Release();
}
#endif

#ifdef PV_QUERY
PV_EXPORT int Dll_Protocal_Query(const VPWallEcho *echo, unsigned *count)
{
    Count("query");
    std::lock_guard g(g_lock);
    *count = g_queryCount >= 0 ? static_cast<unsigned>(g_queryCount)
                               : static_cast<unsigned>(echo ? echo->sources.size() : 0);
    return 0;
}
#endif

// ---- test exports ----------------------------------------------------------------

PV_EXPORT int PreviewTest_Calls(const char *what)
{
    std::lock_guard g(g_lock);
    auto it = g_calls.find(what);
    return it == g_calls.end() ? 0 : it->second;
}

PV_EXPORT void PreviewTest_Reset()
{
    std::lock_guard g(g_lock);
    g_calls.clear();
    g_params.clear();
    g_queryCount = -1;
#ifndef PV_NO_CREATE
    g_echoResults.clear();
    g_echoIndexes.clear();
#endif
}

// The parameter table the last create call of the signal got.
PV_EXPORT void PreviewTest_Params(const wchar_t *name, PreviewParamTable *out)
{
    std::lock_guard g(g_lock);
    auto it = g_params.find(name);
    *out = it == g_params.end() ? PreviewParamTable{} : it->second;
}

// Sends one picture to the signal's sink from a thread of the plug-in: an
// IIFrameVideoImage of the format with these bytes (format 0 H.264, 8/9 raw),
// or, for format 1, a picture of the plug-in's own plain class. The sink's
// answer, or -2 without an instance of that name.
PV_EXPORT int PreviewTest_Send(const wchar_t *name, int kind, int header, int format, const std::uint8_t *data,
                               int length, int width, int height)
{
    std::shared_ptr<Instance> instance = FindByName(name);
    if (!instance)
        return -2;
    int answer = 0;
    const auto deliver = [&](auto &image) {
        image.desc.format = static_cast<std::uint32_t>(format);
        image.desc.imageWidth = static_cast<std::uint16_t>(width);
        image.desc.imageHeight = static_cast<std::uint16_t>(height);
        image.bytes.assign(data, data + length);
        answer = instance->sink->OnVideoImage(kind, &image, header);
        std::fill(image.bytes.begin(), image.bytes.end(), 0xEE); // reused after the call
    };
    std::thread([&] {
        if (format == 1) {
            OwnPlainImage image;
            deliver(image);
        } else {
            OwnImage image;
            deliver(image);
        }
    }).join();
    return answer;
}

// Sends a message to the signal's sink from a thread of the plug-in; false
// without an instance of that name.
PV_EXPORT bool PreviewTest_Message(const wchar_t *name, int kind, int a, int b, void *data, int extra)
{
    std::shared_ptr<Instance> instance = FindByName(name);
    if (!instance)
        return false;
    std::thread([&] { instance->sink->OnMessage(kind, a, b, data, extra); }).join();
    return true;
}

// ---- echo test exports -------------------------------------------------------------

// The count Dll_Protocal_Query answers (-1: the number of sources).
PV_EXPORT void PreviewTest_SetQueryCount(int count)
{
    std::lock_guard g(g_lock);
    g_queryCount = count;
}

#ifndef PV_NO_CREATE
// The answers of the next echo create calls, in order.
PV_EXPORT void PreviewTest_SetEchoResults(const int *results, int n)
{
    std::lock_guard g(g_lock);
    g_echoResults.assign(results, results + n);
}

// The indexes the echo create calls got, written to `out` (at most max);
// the number of calls.
PV_EXPORT int PreviewTest_EchoIndexes(int *out, int max)
{
    std::lock_guard g(g_lock);
    for (int i = 0; i < max && i < static_cast<int>(g_echoIndexes.size()); ++i)
        out[i] = g_echoIndexes[static_cast<std::size_t>(i)];
    return static_cast<int>(g_echoIndexes.size());
}

// Sends a picture of the plug-in's own class (descriptor and bytes as
// given, reused after the call) to the newest echo instance of the wall
// and index from a thread of the plug-in. The sink's answer, -2 without one.
PV_EXPORT int PreviewTest_EchoSend(const wchar_t *wallId, unsigned index, const VideoImageDesc *desc,
                                   const std::uint8_t *data, int length)
{
    IPluginEvent *sink = nullptr;
    {
        std::lock_guard g(g_lock);
        for (auto &[h, e] : g_echoes)
            if (e.index == index && e.wallId == wallId)
                sink = e.sink;
        if (sink)
            sink->AddRef();
    }
    if (!sink)
        return -2;
    int answer = 0;
    std::thread([&] {
        OwnPlainImage image;
        image.desc = *desc;
        image.bytes.assign(data, data + length);
        answer = sink->OnVideoImage(0, &image, 0);
        std::fill(image.bytes.begin(), image.bytes.end(), 0xEE);
    }).join();
    sink->Release();
    return answer;
}
#endif
