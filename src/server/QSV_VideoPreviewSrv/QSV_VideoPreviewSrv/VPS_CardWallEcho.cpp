// The in-process card echo of the whole wall (see VPS_CardWallEcho.h).
#include "VPS_CardWallEcho.h"

#include "EchoServer.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <map>
#include <mutex>

namespace vps {

namespace {

struct Instance {
    std::wstring processorId;
    IPluginEvent *sink = nullptr; // one reference, the table's
};

// Guards the handle counter as well as the table.
std::mutex g_lock;
std::map<std::uint32_t, Instance> g_instances;
std::uint32_t g_nextHandle = 1;

int CardInit() { return 0; }

// The table is emptied under the lock and the sinks are released after it. A release may destroy a
// sink, and a teardown that came back to CardDestroyEcho would block on this non-recursive mutex.
void CardUninit()
{
    std::map<std::uint32_t, Instance> left;
    {
        std::lock_guard g(g_lock);
        left.swap(g_instances);
    }
    for (auto &[handle, instance] : left)
        instance.sink->Release();
}

int CardName(std::list<std::wstring> *names)
{
    if (names)
        names->push_back(MORAVIK_ORV600_MODEL);
    return 0;
}

// The handle is written only on success, so a caller must look at the status before using it. The
// index counts from 0 in the order of the wall's sources.
int CardCreateEcho(std::uint32_t *handle, const VPWallEcho *echo, unsigned index, IPluginEvent *sink)
{
    if (!handle || !echo || !sink || index >= echo->sources.size())
        return static_cast<int>(kStatusSourceNotShown);
    auto source = echo->sources.begin();
    std::advance(source, index);
    auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer();
    auto processor = server ? server->EchoProcessor() : nullptr;
    if (!processor || processor->oid != source->oid) {
        LogHelper::GetInstance()->Info(L"CardCreateEcho", __LINE__,
                                       L"the echo card does not show {0} of wall {1}", source->oid, echo->wallId);
        return static_cast<int>(kStatusSourceNotShown);
    }
    // The table's reference is taken before the entry can be found, so DeliverCardPicture never
    // meets an instance whose sink is not held.
    sink->AddRef();
    std::lock_guard g(g_lock);
    *handle = g_nextHandle++;
    g_instances[*handle] = Instance{source->oid, sink};
    return 0;
}

// An unknown handle does nothing, which covers a second destroy and a destroy after CardUninit has
// emptied the table.
void CardDestroyEcho(std::uint32_t handle, IPluginEvent *)
{
    IPluginEvent *sink = nullptr;
    {
        std::lock_guard g(g_lock);
        auto it = g_instances.find(handle);
        if (it == g_instances.end())
            return;
        sink = it->second.sink;
        g_instances.erase(it);
    }
    sink->Release();
}

} // namespace

std::shared_ptr<PreviewPluginApi> CardWallEchoApi()
{
    // Built on the first call; the language makes the initialisation of a local static happen once
    // even when threads race for it.
    static const std::shared_ptr<PreviewPluginApi> api = [] {
        auto a = std::make_shared<PreviewPluginApi>();
        a->init = &CardInit;
        a->uninit = &CardUninit;
        a->name = &CardName;
        a->createEcho = &CardCreateEcho;
        a->destroyEcho = &CardDestroyEcho;
        return a;
    }();
    return api;
}

bool CardWallEchoServes(const std::wstring &model) { return IsOrv600(model.c_str()); }

int DeliverCardPicture(const std::wstring &processorId, const std::vector<std::uint8_t> &jpeg, int width, int height,
                       int number)
{
    // The limits follow from the narrowing below: SetData is given a signed 32-bit length, and the
    // descriptor holds width and height in 16 bits.
    if (jpeg.empty() || jpeg.size() > 0x7FFFFFFFu || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return 0;
    std::vector<IPluginEvent *> sinks;
    {
        std::lock_guard g(g_lock);
        // Each sink gets its extra reference while the lock is held. Without it a CardDestroyEcho
        // on another thread could drop the last one between this loop and the delivery.
        for (auto &[handle, instance] : g_instances)
            if (instance.processorId == processorId) {
                instance.sink->AddRef();
                sinks.push_back(instance.sink);
            }
    }
    if (sinks.empty())
        return 0;
    auto *image = new CTVKVideoImage();
    int reached = 0;
    if (image->SetData(jpeg.data(), static_cast<std::int32_t>(jpeg.size()))) {
        VideoImageDesc &d = *image->GetDescriptor();
        d = VideoImageDesc{};
        d.format = 1;
        d.frameNumber = static_cast<std::uint32_t>(number);
        d.imageWidth = d.pixelWidth = d.totalWidth = static_cast<std::uint16_t>(width);
        d.imageHeight = d.pixelHeight = d.totalHeight = static_cast<std::uint16_t>(height);
        d.keyFrame = 1;
        // One image object serves all the sinks. Only those that answer 0 are counted, so the
        // result can be smaller than the number of matching instances.
        for (IPluginEvent *sink : sinks)
            reached += sink->OnVideoImage(0, image, 0) == 0 ? 1 : 0;
    }
    image->Release();
    for (IPluginEvent *sink : sinks)
        sink->Release();
    return reached;
}

std::size_t CardEchoInstanceCount()
{
    std::lock_guard g(g_lock);
    return g_instances.size();
}

} // namespace vps
