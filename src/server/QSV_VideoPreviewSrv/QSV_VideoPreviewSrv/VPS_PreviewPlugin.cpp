// The preview plug-in host (see VPS_PreviewPlugin.h).
#include "VPS_PreviewPlugin.h"

#include <QCL_CommonHelper/StringUtil.h>

namespace vps {

namespace {

bool PathHas(const std::filesystem::path &path, const wchar_t *text)
{
    return path.wstring().find(text) != std::wstring::npos;
}

} // namespace

CPreviewPlugin::~CPreviewPlugin()
{
    std::map<std::wstring, std::shared_ptr<CPluginPreviewAgent>> previews;
    {
        std::lock_guard g(m_previewLock);
        previews.swap(m_previews);
    }
    previews.clear();
    m_api.reset(); // frees the library once no agent hook holds it
}

bool CPreviewPlugin::Load(const std::filesystem::path &path, std::list<std::wstring> &names)
{
    plexa::os::LoadResult loaded =
        plexa::os::LoadCheckedLibrary(path, {previewapi::kInit, previewapi::kUninit, previewapi::kName});
    if (!loaded.library)
        return false; // the loader logged why
    auto api = std::make_shared<PreviewPluginApi>();
    const plexa::os::SharedLibrary &lib = *loaded.library;
    api->init = lib.Function<Dll_Protocal_Init_t>(previewapi::kInit);
    api->uninit = lib.Function<Dll_Protocal_Uninit_t>(previewapi::kUninit);
    api->name = lib.Function<Dll_Protocal_Name_t>(previewapi::kName);
    api->createEcho = lib.Function<Dll_Protocal_CreateEchoInstance_t>(previewapi::kCreateEcho);
    api->destroyEcho = lib.Function<Dll_Protocal_DestroyEcho_t>(previewapi::kDestroyEcho);
    api->createPreview = lib.Function<Dll_Protocal_CreatePreviewInstance_t>(previewapi::kCreatePreview);
    api->destroyPreview = lib.Function<Dll_Protocal_DestroyPreview_t>(previewapi::kDestroyPreview);
    api->zoom = lib.Function<Dll_Protocal_Zoom_t>(previewapi::kZoom);
    api->query = lib.Function<Dll_Protocal_Query_t>(previewapi::kQuery);
    api->module = std::move(loaded.library);
    if (api->init() != 0)
        return false;
    std::list<std::wstring> served;
    api->name(&served);
    if (served.empty() && !PathHas(path, kNoxaPlugin) && !PathHas(path, kNoxaOldEchoPlugin))
        return false;
    names.splice(names.end(), served);
    m_api = std::move(api);
    m_uninitDone = false;
    return true;
}

int CPreviewPlugin::CreatePreview(const PREVIEW_SIGNAL_RECORD &record, std::shared_ptr<IVideoImageReceiver> receiver)
{
    if (!m_api || !m_api->createPreview)
        return static_cast<int>(kStatusNoPreviewEntry);
    std::lock_guard g(m_previewLock);
    std::shared_ptr<CPluginPreviewAgent> &entry = m_previews[record.name];
    if (entry) {
        entry->AddReceiver(std::move(receiver));
        return 0;
    }
    // The host's reference: its release hook ends the plug-in's instance,
    // then gives the reference back. The hook keeps the library loaded.
    std::shared_ptr<PreviewPluginApi> api = m_api;
    std::shared_ptr<CPluginPreviewAgent> agent(new CPluginPreviewAgent(), [api](CPluginPreviewAgent *a) {
        if (api->destroyPreview)
            api->destroyPreview(a->handle);
        a->Release();
    });
    agent->AddReceiver(std::move(receiver));
    agent->moduleNumber = m_moduleNumber.load();
    const int result = m_api->createPreview(&agent->handle, &record, agent.get());
    if (result == 0)
        entry = std::move(agent);
    else
        m_previews.erase(record.name); // a later request tries again
    return result;
}

void CPreviewPlugin::Unload()
{
    std::map<std::wstring, std::shared_ptr<CPluginPreviewAgent>> previews;
    {
        std::lock_guard g(m_previewLock);
        previews.swap(m_previews);
    }
    previews.clear(); // the release hooks run here, outside the lock
    if (m_api && m_api->uninit && !m_uninitDone.exchange(true))
        m_api->uninit();
}

std::size_t CPreviewPlugin::PreviewCount() const
{
    std::lock_guard g(m_previewLock);
    return m_previews.size();
}

std::shared_ptr<CPluginPreviewAgent> CPreviewPlugin::PreviewAgent(const std::wstring &name) const
{
    std::lock_guard g(m_previewLock);
    auto it = m_previews.find(name);
    return it == m_previews.end() ? nullptr : it->second;
}

} // namespace vps
