// The client plug-in manager: candidates from "plugin_load.xml" (or the
// search folders), checked loading through plexa_os, the lifecycle calls and
// the snapshots.
//
// Lines that no caller sees go to the platform layer's log sink at debug
// level, as the program's debug output.
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include "Text_p.h"

#include "Guid_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <plexa_os/Library.h>
#include <plexa_os/Log.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {

void DebugLine(const std::string &line) { plexa::os::Log(plexa::os::LogLevel::Debug, line); }

std::string Utf8(const std::wstring &s) { return shared::UTF16ToUTF8(s); }
using core_text::Wide;

bool EndsWithNoCase(const std::wstring &text, const std::wstring &tail)
{
    return text.size() >= tail.size() && core_text::SameNoCase(text.substr(text.size() - tail.size()), tail);
}

// A "dll" name of plugin_load.xml as a file of plugins/: a bare name; a
// Windows library name means the shared object of the same base name.
bool PluginFileName(const std::wstring &dll, std::wstring &file)
{
    if (!plexa::os::IsPlainFileName(Utf8(dll)) || dll.find(L'\\') != std::wstring::npos)
        return false;
    file = EndsWithNoCase(dll, L".dll") ? Wide(plexa::os::LibraryFileName(Utf8(dll.substr(0, dll.size() - 4))).c_str())
                                        : dll;
    return true;
}

// A search folder: relative, inside the host's folder.
bool PlainRelativeFolder(const std::wstring &part)
{
    if (part.empty() || part.front() == L'/' || part.find(L'\\') != std::wstring::npos ||
        part.find(L'\0') != std::wstring::npos)
        return false;
    for (const auto &component : fs::path(Utf8(part)))
        if (component == "..")
            return false;
    return true;
}

struct PLUGIN_ITEM {
    GUID guid{};
    std::int32_t number1 = 0;
    std::wstring description;
    std::wstring name;
    std::int32_t number2 = 0;
    std::wstring path;
    std::unique_ptr<plexa::os::SharedLibrary> module;
    DllRevertPluginSnapshotFn revertSnapshot = nullptr;
    DllGetPluginSnapshotFn getSnapshot = nullptr;
    DllOnLoadPluginFinishFn onLoadFinish = nullptr;
    DllOnMainWndDestroyFn onMainWndDestroy = nullptr;
    DllOnMainWndCreateFn onMainWndCreate = nullptr;
    DllStopPluginFn stop = nullptr;
    DllGetPluginDataFn getData = nullptr;
    DllStartPluginFn start = nullptr;
};

class CVPluginMgr {
public:
    static CVPluginMgr &Instance()
    {
        static CVPluginMgr mgr;
        return mgr;
    }

    void DefaultVisibleStatus(const wchar_t *hostDir, std::map<std::wstring, bool> &visible)
    {
        visible.clear();
        if (!hostDir)
            return;
        pugi::xml_document doc;
        doc.load_file((Utf8(hostDir) + "plugin_load.xml").c_str());
        const bool admin = core_text::SameNoCase(GetCurUerID(), L"RT_USER.admin");
        for (pugi::xml_node item : doc.document_element().child("Plugin").children("item")) {
            if (!core_text::SameNoCase(Wide(item.attribute("enable").value()), L"true"))
                continue;
            if (!admin && !core_text::SameNoCase(Wide(item.attribute("rights").value()), L"user"))
                continue;
            const std::wstring dll = Wide(item.attribute("dll").value());
            std::wstring file;
            if (!PluginFileName(dll, file)) {
                DebugLine("Load Library is failed. (not a plain file name: " + Utf8(dll) + ")");
                continue;
            }
            candidates_.push_back({file, Wide(item.attribute("value").value())});
        }
        for (const auto &[file, value] : candidates_)
            visible.try_emplace(file, value.empty() || core_text::SameNoCase(value, L"true"));
    }

    int Load(const wchar_t *hostDir, const EXPLORER_HOST_INFO *host, PLUGIN_PROGRESS_CALLBACK progress, void *context,
             std::uint8_t mode)
    {
        if (!hostDir)
            return -1;
        host_ = host ? *host : EXPLORER_HOST_INFO{};
        const std::wstring dir = hostDir;
        std::list<std::wstring> paths;
        // Candidates are bare names: they are looked for in plugins/ only,
        // never through the library search path.
        for (const auto &c : candidates_)
            paths.push_back(dir + L"plugins/" + c.first);
        if (mode != 1)
            for (const std::wstring &folder : SearchFolders(dir))
                for (const std::wstring &file : SharedObjectsIn(folder))
                    if (std::find(paths.begin(), paths.end(), folder + file) == paths.end())
                        paths.push_back(folder + file);
        for (const std::wstring &path : paths)
            LoadOne(path, progress, context);
        return int(plugins_.size());
    }

    void MainWndCreate(QWidget *mainWnd, PLUGIN_PROGRESS_CALLBACK progress, void *context)
    {
        const std::wstring &init = Text(L"IDP_INITPLUGIN");
        const std::wstring &done = Text(L"IDP_ENDINITPLUGIN");
        for (const auto &p : plugins_) {
            if (progress)
                progress((init + p->name).c_str(), context);
            if (p->onMainWndCreate)
                p->onMainWndCreate(mainWnd);
            else
                RaiseTargeted(EVENT_MAIN_WND_CREATED, p->guid);
            if (progress)
                progress((done + p->name).c_str(), context);
        }
    }

    void LoadFinish()
    {
        for (const auto &p : plugins_)
            if (p->onLoadFinish)
                p->onLoadFinish();
    }

    void MainWndDestroy()
    {
        for (const auto &p : plugins_) {
            if (p->onMainWndDestroy)
                p->onMainWndDestroy();
            else
                RaiseTargeted(EVENT_MAIN_WND_DESTROYED, p->guid);
        }
    }

    void Unload()
    {
        while (!plugins_.empty()) {
            std::unique_ptr<PLUGIN_ITEM> p = std::move(plugins_.back());
            plugins_.pop_back();
            try {
                p->stop();
            } catch (...) {
                DebugLine("Unloading plugins: a plug-in's stop failed.\n");
            }
            if (stoppedHook_)
                stoppedHook_(reinterpret_cast<const void *>(p->stop), p->path.c_str());
            p->module.reset();
        }
    }

    void ForgetCandidates() { candidates_.clear(); }
    void SetStoppedHook(PLUGIN_STOPPED_HOOK hook) { stoppedHook_ = hook; }

    void Snapshots(std::map<std::wstring, std::wstring> &out)
    {
        for (const auto &p : plugins_) {
            if (!p->getSnapshot)
                continue;
            std::wstring text;
            p->getSnapshot(&text);
            if (!text.empty())
                out[core_guid::Text(p->guid)] = std::move(text);
        }
    }

    void Revert(const std::map<std::wstring, std::wstring> &snapshots)
    {
        for (const auto &p : plugins_) {
            if (!p->revertSnapshot)
                continue;
            if (auto it = snapshots.find(core_guid::Text(p->guid)); it != snapshots.end())
                p->revertSnapshot(it->second.c_str(), std::int32_t(it->second.size()));
        }
    }

private:
    static const std::wstring &Text(const wchar_t *key) { return getLangDesc(ProgramModuleName(), key); }

    static void RaiseTargeted(const GUID &event, const GUID &target)
    {
        MONITOR_EVENT e;
        e.event = &event;
        e.target = &target;
        InvokeTVKEvent(&e);
    }

    // The folders of "tsSearchPath" (default "plugins"), each under the host's
    // folder with a trailing separator.
    static std::vector<std::wstring> SearchFolders(const std::wstring &dir)
    {
        const fs::path configDir = fs::path(Utf8(dir)) / "tvkexplorer";
        std::error_code ec;
        fs::create_directories(configDir, ec);
        std::wstring searchPath = L"plugins";
        pugi::xml_document doc;
        if (doc.load_file((configDir / "PLUGIN_MGR_CONFIG.xml").c_str()))
            if (pugi::xml_node path = doc.document_element().child("PluginMgr").child("tsSearchPath"))
                searchPath = Wide(path.text().get());
        std::vector<std::wstring> folders;
        std::size_t begin = 0;
        while (begin <= searchPath.size()) {
            std::size_t bar = searchPath.find(L'|', begin);
            if (bar == std::wstring::npos)
                bar = searchPath.size();
            const std::wstring part = searchPath.substr(begin, bar - begin);
            if (!part.empty()) {
                if (PlainRelativeFolder(part))
                    folders.push_back(dir + part + (part.back() == L'/' ? L"" : L"/"));
                else
                    DebugLine("plug-in folder refused (not relative to the program): " + Utf8(part));
            }
            begin = bar + 1;
        }
        return folders;
    }

    // The shared objects of a folder, sorted by name.
    static std::vector<std::wstring> SharedObjectsIn(const std::wstring &folder)
    {
        std::vector<std::wstring> files;
        std::error_code ec;
        const std::wstring suffix = Wide(plexa::os::LibraryFileName("").c_str());
        for (const auto &entry : fs::directory_iterator(Utf8(folder), ec)) {
            const std::wstring name = Wide(entry.path().filename().c_str());
            if (EndsWithNoCase(name, suffix))
                files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    void LoadOne(const std::wstring &path, PLUGIN_PROGRESS_CALLBACK progress, void *context)
    {
        static const char *const required[] = {"dllGetPluginData", "dllStartPlugin", "dllStopPlugin"};
        plexa::os::LoadResult loaded = plexa::os::LoadCheckedLibrary(
            Utf8(path), std::vector<std::string>(std::begin(required), std::end(required)));
        if (!loaded.library) {
            // The loader has logged the refusal (one error line naming the
            // missing function); this is the designed trace beside it.
            if (loaded.refusal == plexa::os::LoadRefusal::MissingSymbol)
                DebugLine("Error, missing function : " + loaded.detail);
            else
                DebugLine("Load Library is failed.");
            return;
        }
        auto item = std::make_unique<PLUGIN_ITEM>();
        item->path = path;
        const plexa::os::SharedLibrary &lib = *loaded.library;
        item->getData = lib.Function<DllGetPluginDataFn>("dllGetPluginData");
        item->start = lib.Function<DllStartPluginFn>("dllStartPlugin");
        item->stop = lib.Function<DllStopPluginFn>("dllStopPlugin");
        // Optional exports may be absent: that is no fault, so one debug line
        // names those a library lacks.
        std::string absent;
        auto optional = [&](auto &slot, const char *name) {
            slot = lib.Function<std::remove_reference_t<decltype(slot)>>(name);
            if (!slot)
                absent += (absent.empty() ? "" : ", ") + std::string(name);
        };
        optional(item->onMainWndCreate, "dllOnMainWndCreate");
        optional(item->onMainWndDestroy, "dllOnMainWndDestroy");
        optional(item->onLoadFinish, "dllOnLoadPluginFinish");
        optional(item->getSnapshot, "dllGetPluginSnapshot");
        optional(item->revertSnapshot, "dllRevertPluginSnapshot");
        if (!absent.empty())
            DebugLine("plug-in " + Utf8(path) + " has no optional " + absent);
        item->module = std::move(loaded.library);
        bool started = false;
        try {
            if (const PLUGIN_DATA *data = item->getData()) {
                item->guid = data->guid;
                item->name = data->name ? data->name : L"";
                item->description = data->description ? data->description : L"";
                item->number1 = data->number1;
                item->number2 = data->number2;
                if (progress)
                    progress((Text(L"IDP_LOADINGPLUGIN") + item->name + L" ...").c_str(), context);
            }
            started = true;
            item->start(&host_);
        } catch (const std::exception &e) {
            DebugLine(e.what());
            StopFailed(*item, started);
            return;
        } catch (...) {
            DebugLine("Loading plugins: Unknown Error!\n");
            StopFailed(*item, started);
            return;
        }
        plugins_.push_back(std::move(item));
    }

    // A plug-in whose start threw may have registered handlers or started
    // threads before it failed: its stop runs before its library goes, so
    // nothing of it is called in unmapped code.
    static void StopFailed(PLUGIN_ITEM &item, bool started)
    {
        if (!started || !item.stop)
            return;
        try {
            item.stop();
        } catch (...) {
            DebugLine("Loading plugins: the plug-in's stop failed too.\n");
        }
    }

    std::list<std::pair<std::wstring, std::wstring>> candidates_;
    std::list<std::unique_ptr<PLUGIN_ITEM>> plugins_;
    PLUGIN_STOPPED_HOOK stoppedHook_ = nullptr;
    EXPLORER_HOST_INFO host_;
};

CVPluginMgr &Mgr() { return CVPluginMgr::Instance(); }

} // namespace

void InitPluginManager() { Mgr(); }
void UnInitPluginManager() { Mgr(); }

void GetPluginDefaultVisibleStatus(const wchar_t *hostDir, std::map<std::wstring, bool> &visible)
{
    Mgr().DefaultVisibleStatus(hostDir, visible);
}

int LoadExplorerPlugins_Ex(const wchar_t *hostDir, const EXPLORER_HOST_INFO *host, PLUGIN_PROGRESS_CALLBACK progress,
                           void *context, std::uint8_t mode)
{
    return Mgr().Load(hostDir, host, progress, context, mode);
}

int LoadExplorerPlugins(const wchar_t *hostDir, const EXPLORER_HOST_INFO *host)
{
    return LoadExplorerPlugins_Ex(hostDir, host, nullptr, nullptr, 0);
}

void OnMainWndCreate(QWidget *mainWnd, PLUGIN_PROGRESS_CALLBACK progress, void *context)
{
    Mgr().MainWndCreate(mainWnd, progress, context);
}

void OnLoadPluginFinish() { Mgr().LoadFinish(); }
void OnMainWndDestroy() { Mgr().MainWndDestroy(); }
void UnLoadExplorerPlugins() { Mgr().Unload(); }
void SetPluginStoppedHook(PLUGIN_STOPPED_HOOK hook) { Mgr().SetStoppedHook(hook); }
void GetPluginSnapshot(std::map<std::wstring, std::wstring> &snapshots) { Mgr().Snapshots(snapshots); }
void RevertPluginSnapshot(const std::map<std::wstring, std::wstring> &snapshots) { Mgr().Revert(snapshots); }
// Qt widgets need no registered window class: every module "has" it.
int myRegisterExternWndClass(void *) { return 1; }

void ResetPluginManagerForTest()
{
    Mgr().Unload();
    Mgr().ForgetCandidates();
}
